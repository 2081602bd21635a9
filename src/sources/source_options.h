#pragma once

// The command-line options of every program that opens a book: --book and the unpacking
// limits, and how each program reports a book it cannot open or entries it left out.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "l10n/translate.h"
#include "sources/book_source.h"

namespace ctecka::sources {

// Adds the options; `bookOption` is the name that chooses the book inside an archive.
inline void AddSourceOptions(CLI::App& app, SourceOptions& options,
                             const std::string& bookOption = "--book") {
    app.add_option(
        bookOption, options.inside,
        Translated("In an archive or disk image: the folder inside it that is the book"));
    constexpr std::uint64_t kMostMiB = 1024 * 1024;  // a tebibyte
    app.add_option(
           "--unpack-file-limit", options.fileMiB,
           Translated("The most one file of an archive or disk image may unpack to, in MiB"))
        ->check(CLI::Range(std::uint64_t{1}, kMostMiB))
        ->capture_default_str();
    app.add_option(
           "--unpack-limit", options.bookMiB,
           Translated("The most a whole book from an archive or disk image may unpack to, in MiB"))
        ->check(CLI::Range(std::uint64_t{1}, kMostMiB))
        ->capture_default_str();
}

// Writes "PROGRAM: PATH: ..." for each entry left out and for the error, if any.
inline void ReportSource(const std::string& program, const std::string& path,
                         const OpenedBook& book) {
    for (const std::string& entry : book.skipped) {
        std::cerr << program << ": " << path << ": "
                  << Filled(Translated("not unpacked: %s"), entry.c_str()) << "\n";
    }
    if (!book.error.empty()) std::cerr << program << ": " << path << ": " << book.error << "\n";
}

// Opens the book a tool of ctecka-kit is given, reporting as `program`. Sets `exitCode` when
// there is none: kPastUnpackLimit past a limit, else `cannotRead`.
inline OpenedBook OpenToolBook(const std::string& program, const std::string& path,
                               const SourceOptions& options, int cannotRead, int& exitCode) {
    OpenedBook book = OpenBookSource(options.Request(path));
    ReportSource(program, path, book);
    if (!book.error.empty()) exitCode = book.overLimit ? kPastUnpackLimit : cannotRead;
    return book;
}

}  // namespace ctecka::sources
