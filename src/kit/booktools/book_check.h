#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/booktools/progress.h"

namespace ctecka::kit {

class WatchedRun;

// How much a finding matters: a problem of the book, a warning of what may not be what its
// author meant, a note for an archivist of what works only on a copy.
enum class Severity : std::uint8_t { Problem, Warning, Note };

// One problem found in a book, with the place it is at.
struct Finding {
    std::string kind{};  // a short fixed name, such as "page-missing", for scripts
    std::string file{};  // the file in the book it is in ("tExTy/p2"); empty for the book itself
    std::optional<std::uint64_t> offset{};  // byte offset in that file
    std::optional<int> row{};               // the screen cell, counted from 0
    std::optional<int> column{};
    std::string message{};  // UTF-8
    Severity severity = Severity::Problem;
};

struct CheckResult {
    // False when the folder cannot be read or has no start page, so that nothing of the book
    // can be read the way the reader reads it, or when the system failed a read of one of its
    // files (a "read-error" finding), so that the check is incomplete.
    bool readable = true;
    std::vector<Finding> findings{};
    std::size_t pagesSeen    = 0;
    std::size_t picturesSeen = 0;
};

// Reads the book in `bookPath` as the reader would: its start-up files, then the start page
// and every page reachable from it by links, each shown with the reader's own code.
CheckResult CheckBook(const std::string& bookPath, Progress& progress);
// The same in a run the caller made: for watching the files as the check reads them.
CheckResult CheckBook(WatchedRun& run, const std::string& bookPath, Progress& progress);

// Checks the start-up files of the book in `bookPath` and then each of `pageNames` (named as
// the reader names them: "menu.brt", "TEXTY\\P2"), whether a link reaches it or not, as
// CheckBook checks the pages it reaches: a link to a page outside `pageNames` is a
// "page-missing". Files nothing reaches are not looked for.
CheckResult CheckPages(const std::string& bookPath, const std::vector<std::string>& pageNames);

// The kit's one rule: 0 when the book is clean or has only warnings and notes, 1 with
// problems (with `strict`, with warnings too), 2 when it cannot be read at all.
int CheckExitCode(const CheckResult& result, bool strict = false);

// One line per finding, "FILE: byte N, row R, column C: MESSAGE [kind]" ("warning: " or
// "note: " before the message of those), then a summary line.
std::string FormatCheckText(const CheckResult& result);
// The same as one JSON object: book, readable, pages_seen, pictures_seen and findings, each
// finding with kind, severity ("problem", "warning", "note"), file, offset, row, column (null
// where there is no such place) and message.
std::string FormatCheckJson(const CheckResult& result, const std::string& bookPath);

}  // namespace ctecka::kit
