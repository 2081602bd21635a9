#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/key_script.h"
#include "runtime/exit_codes.h"
#include "sources/book_source.h"

namespace ctecka {

// What the user asked for on the command line.
struct ReaderOptions {
    bool headless = false;
    bool watch    = false;  // the window draws the page shown again when its files change
    std::vector<ScriptKey> keys;
    std::string screenshotPath;
    std::string bookDirectory = ".";  // a folder, an archive or a disk image
    sources::SourceOptions source{};
    // --page: the page to show after the start page, named as a link names it, in code page
    // 852.
    std::optional<std::string> startPage;
    // --from-start: the window opens the book on its start page, not where it was left.
    bool fromStart = false;
};

// Parses the arguments. Returns an exit code when the program should end at once (after
// --help, --version or a usage error, each already reported), or -1 to run the reader.
int ParseReaderOptions(int argc, char** argv, ReaderOptions& options);

}  // namespace ctecka
