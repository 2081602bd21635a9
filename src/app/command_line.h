#pragma once

#include <string>
#include <vector>

#include "hosts/headless/key_script.h"
#include "sources/book_source.h"

namespace ctecka {

inline constexpr const char* kVersion = "1.0.0";

// What the user asked for on the command line.
struct ReaderOptions {
    bool headless = false;
    bool watch    = false;  // the window draws the page shown again when its files change
    std::vector<ScriptKey> keys;
    std::string screenshotPath;
    std::string bookDirectory = ".";  // a folder, an archive or a disk image
    sources::SourceOptions source{};
};

// Exit code of a usage error.
inline constexpr int kUsageError = 64;
// Exit code when an input named on the command line (the book, the key file) cannot be read,
// and when a book passes an unpacking limit.
inline constexpr int kNoInput = 66;

// Parses the arguments. Returns an exit code when the program should end at once (after
// --help, --version or a usage error, each already reported), or -1 to run the reader.
int ParseReaderOptions(int argc, char** argv, ReaderOptions& options);

}  // namespace ctecka
