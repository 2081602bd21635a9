/*
 * Rewrites one status line in place, starting each write with a carriage return. The widest line
 * so far is remembered, so that Finish can blank all of it; after that, or with nothing shown,
 * Finish writes nothing.
 */
#include "kit/booktools/progress.h"

#include <unistd.h>

#include <algorithm>

namespace ctecka::kit {

Progress::Progress() : Progress(isatty(STDERR_FILENO) == 1, stderr) {}

Progress::Progress(bool shownOnTerminal, std::FILE* stream) : shown(shownOnTerminal), out(stream) {}

Progress::~Progress() {
    Finish();
}

void Progress::Show(const std::string& line) {
    if (!shown) return;
    // Blanks cover the rest of a longer line shown before.
    const std::string blanks(width > line.size() ? width - line.size() : 0, ' ');
    std::fprintf(out, "\r%s%s", line.c_str(), blanks.c_str());
    std::fflush(out);
    width = std::max(width, line.size());
}

void Progress::Finish() {
    if (!shown || width == 0) return;
    std::fprintf(out, "\r%s\r", std::string(width, ' ').c_str());
    std::fflush(out);
    width = 0;
}

}  // namespace ctecka::kit
