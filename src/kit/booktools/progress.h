#pragma once

#include <cstdio>
#include <string>

namespace ctecka::kit {

// One line on standard error that a long run keeps rewriting, shown only on a terminal so
// that logs and pipes stay clean.
class Progress {
  public:
    // Shown when standard error is a terminal.
    Progress();
    Progress(bool shown, std::FILE* out);
    ~Progress();
    Progress(const Progress&)            = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(const std::string& line);
    // Clears the line.
    void Finish();

  private:
    bool shown;
    std::FILE* out;
    std::size_t width = 0;  // of the widest line shown: what is on the terminal's row
};

}  // namespace ctecka::kit
