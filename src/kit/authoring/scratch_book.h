#pragma once

// A book folder of build's own under $TMPDIR, where a book is checked before any file of it is
// written in its place. Removed with everything in it when it goes.

#include <cstdint>
#include <span>
#include <string>

namespace ctecka::kit {

class ScratchBook {
  public:
    ScratchBook() = default;
    ~ScratchBook();
    ScratchBook(const ScratchBook&)            = delete;
    ScratchBook& operator=(const ScratchBook&) = delete;

    // Makes the folder; an error text, empty on success.
    std::string Open();
    // Writes the file `name` ("TEXTY/P2"), its folders made; an error text, empty on success.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes);
    [[nodiscard]] const std::string& Path() const { return path; }

  private:
    std::string path{};
};

}  // namespace ctecka::kit
