#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "kit/booktools/site_folder.h"

namespace ctecka::kit {

// The screens of an export as PNG files, encoded on threads of their own while the walk goes
// on, as many at a time as the machine has cores; each file is written into the site on the
// caller's thread, in the order the screens were given. At most that many screens wait in
// memory at once.
class ScreenEncoder {
  public:
    // `threads`: how many screens are encoded at once; 0 for as many as the machine has cores.
    explicit ScreenEncoder(SiteFolder& site, unsigned threads = 0);
    ~ScreenEncoder();
    ScreenEncoder(const ScreenEncoder&)            = delete;
    ScreenEncoder& operator=(const ScreenEncoder&) = delete;

    // Takes the screen the machine shows now, for the file `name`. Returns the error of an
    // earlier screen's file, if writing one failed; empty otherwise.
    std::string Add(const std::string& name);
    // Writes every screen still waiting; the first error, empty when all were written.
    std::string Finish();

  private:
    struct Encoded {
        std::vector<std::uint8_t> png;
        std::string error;
    };
    struct Waiting {
        std::string name;
        std::future<Encoded> encoded;
    };
    std::string WriteOldest();

    SiteFolder& site;
    std::deque<Waiting> waiting;
    std::size_t most = 1;
};

}  // namespace ctecka::kit
