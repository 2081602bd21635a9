#pragma once

// The pieces that the parts of the check share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/booktools/book_check.h"
#include "kit/booktools/watched_run.h"

namespace ctecka::kit {

// A finding about a whole file, with no place in it.
Finding InFile(std::string kind, std::string file, std::string message);

// A byte of a book for a message: its value in hex, and the character or its control name.
std::string ByteName(std::uint8_t code);

// A file that the reader opened while the check watched it, and what for.
struct ReaderOpen {
    enum class Use : std::uint8_t {
        StartUpCheck,  // opened at start-up only to see that it is there
        StartUpLoad,   // read at start-up
        Page,          // shown as a page
        Picture,       // drawn as a picture
    };
    Use use = Use::Page;
    std::string name{};  // as the reader named it
};

// Loads the four start-up files with the reader's own code in `run`, as StartUp does, and
// checks them; each file the reader opens is added to `opens`. False when the start page is
// missing, so that nothing of the book can be shown.
bool CheckStartUpFiles(WatchedRun& run, std::vector<ReaderOpen>& opens, std::vector<Finding>& out);

// For each of `names` (those the reader opened, and those links lead to), how the folders of the
// book answer it: a note where a part opens only by a rule for names copied off DOS (UTF-8,
// code page 437, Czech letters in other case), a warning where another file answers it too.
void CheckNameMatches(const std::vector<std::string>& names, std::vector<Finding>& out);

}  // namespace ctecka::kit
