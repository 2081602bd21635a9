/*
 * Turns the command line into ReaderOptions, or into an exit code when the program should not go
 * on. ParseReaderOptions declares the options, lets CLI11 fill the fields and a few locals, then
 * checks what the library does not: the page name in code page bytes, options that do not go
 * together, and the key script. Problems are reported on standard error before their code is
 * returned, so the caller has nothing left to print. The key file is read only after the option
 * combinations have passed.
 */
#include "app/command_line.h"

#include "runtime/book_location.h"
#include "runtime/bounded_string.h"
#include "runtime/cp852.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "l10n/cli_labels.h"
#include "l10n/translate.h"
#include "sources/source_options.h"
#include "version/version.h"

namespace ctecka {
namespace {

// Returns the exit code as well as printing, so that a caller can report and leave in one
// statement.
int ReportUsageError(const std::string& message) {
    std::cerr << "ctecka: " << message << "\n"
              << Translated("usage:")
              << " ctecka [--watch | --headless [--keys SCRIPT | --keys-file FILE] [--screenshot "
                 "FILE]] [--page NAME] [--from-start] [--book PATH] [--unpack-limit MIB] "
                 "[--unpack-file-limit MIB] [BOOK_DIR | BOOK_DIR/MENU.BRT]\n";
    return kUsageError;
}

// What --help and --version wrote reaches standard output only when it is flushed: a full disk
// or a closed pipe shows there.
int FinishStandardOutput() {
    // The C++ stream is flushed first because it may hand its text to the C stream, which is
    // flushed next. The ferror test also catches a write that failed earlier, when the last flush
    // had nothing left to do.
    std::cout.flush();
    if (std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return kExitNormal;
    }
    std::cerr << "ctecka: " << Translated("cannot write the output: ") << std::strerror(errno)
              << "\n";
    return kOutputError;
}

// The whole text of the file at `path`, standard input for "-"; nullopt with errno set when it
// cannot be read.
std::optional<std::string> ReadKeyFile(const std::string& path) {
    const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[65536];
    ssize_t got = 0;
    // A read may return less than a full chunk, so the loop runs until 0, the end of the input. A
    // read interrupted by a signal is tried again; another error leaves the loop with `got`
    // negative.
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    // close may change errno, so the value from the failed read or open is kept across it.
    // Standard input was not opened here and is left open.
    const int error = errno;
    if (fd != STDIN_FILENO) close(fd);
    // After a normal end `got` is 0, even for an empty file, which gives an empty text. After an
    // error the part already read is dropped.
    if (got < 0) {
        errno = error;
        return std::nullopt;
    }
    return text;
}

// A page name as typed: UTF-8 in a terminal, turned into the code page's bytes that the book's
// links hold. A name that is not UTF-8, or has a character the code page lacks, is kept as
// the bytes given.
std::string PageNameBytes(const std::string& typed) {
    std::string bytes;
    std::size_t at = 0;
    while (at < typed.size()) {
        // DecodeUtf8 moves `at` past the character it read, which is what makes the loop advance.
        // For example, the two UTF-8 bytes 0xC4 0x8F (ď) become the single byte 0xD4.
        const auto character = DecodeUtf8(typed, at);
        const auto byte      = character ? UnicodeToCp852(*character) : std::nullopt;
        // One character that cannot be converted gives back the whole name as typed, so the result
        // never mixes the two encodings.
        if (!byte) return typed;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace

// Fields of `options` are filled while parsing goes on, so they may already be changed when an
// exit code is returned; they are complete only with -1.
int ParseReaderOptions(int argc, char** argv, ReaderOptions& options) {
    CLI::App app{Translated("ctecka: reader of illustrated Czech hypertext books"), "ctecka"};
    TranslateCommandLine(app);
    // CLI11 keeps references to these strings and writes to them in parse, so they must live at
    // least until then.
    std::string keyScript;
    std::string keyFile;
    app.set_version_flag("--version", std::string("ctecka ") + kVersion,
                         Translated("Display program version information and exit"));
    app.add_flag(
        "--headless", options.headless,
        Translated(
            "No window: render in memory, pauses do not wait, keys from --keys or --keys-file"));
    CLI::Option* keys =
        app.add_option("--keys", keyScript,
                       Translated("Keystrokes, whitespace-separated: 3 esc enter f1 alt-b break "
                                  "0x1B ..."));
    CLI::Option* keysFile = app.add_option(
        "--keys-file", keyFile,
        Translated(
            "The keystrokes of --keys read from FILE (- for standard input), for long scripts"));
    // Giving both is a parse error, so at most one source of keys is left to handle below.
    keys->excludes(keysFile);
    app.add_option("--screenshot", options.screenshotPath,
                   Translated("Headless: write the screen as a 320x200 PNG when the run ends in "
                              "graphics"));
    app.add_flag("--watch", options.watch,
                 Translated("For authors, in the window: when a file of the page shown changes "
                            "(the page, its pictures, the palettes, the font), the page is drawn "
                            "again"));
    // Held in a local so that options.startPage stays empty unless --page was given; main decides
    // from that whether the window may resume.
    std::string startPage;
    CLI::Option* page = app.add_option(
        "--page", startPage,
        Translated(
            "Shows the page NAME after the start page, as a link to NAME would (TEXTY\\NAME)"));
    app.add_flag("--from-start", options.fromStart,
                 Translated("In the window: the book opens on its start page, not on the page it "
                            "was left on"));
    app.add_option("BOOK_DIR", options.bookDirectory,
                   Translated("The book: its folder or its MENU.BRT, or an archive or a FAT "
                              "disk image holding it (default: .)"));
    sources::AddSourceOptions(app, options.source);
    try {
        // The help and version exceptions are themselves kinds of ParseError, so their handlers
        // must stand before the general one, or --help would be reported as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        app.exit(e);
        return FinishStandardOutput();
    } catch (const CLI::CallForVersion& e) {
        app.exit(e);
        return FinishStandardOutput();
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(e.what());
    }
    // The count tells a missing --page from one given an empty name, which is refused. The length
    // is measured after conversion, since an accented letter can take two bytes in UTF-8 but one
    // in the code page.
    if (page->count() > 0) {
        startPage = PageNameBytes(startPage);
        if (startPage.empty() || startPage.size() > BoundedString::kCapacity) {
            return ReportUsageError(
                "--page: " +
                Filled(Translated("a page name has 1 to %zu bytes"), BoundedString::kCapacity));
        }
        options.startPage = startPage;
    }
    // The start file stands for its book.
    if (const auto folder = BookFolderOf(options.bookDirectory)) options.bookDirectory = *folder;
    // Asks whether the option was given, not whether there is text: an empty key file is still a
    // key file.
    const bool fromFile = keysFile->count() > 0;
    if (options.watch && options.headless) {
        return ReportUsageError(Translated("--watch needs the window, not --headless"));
    }
    if (!options.headless && (!keyScript.empty() || fromFile || !options.screenshotPath.empty())) {
        return ReportUsageError(Translated("--keys, --keys-file and --screenshot need --headless"));
    }
    // Standard input or the file is not touched until the options are known to fit together.
    if (fromFile) {
        const std::optional<std::string> text = ReadKeyFile(keyFile);
        if (!text) {
            std::cerr << "ctecka: " << Translated("cannot read the key file ") << keyFile << ": "
                      << std::strerror(errno) << "\n";
            return kNoInput;
        }
        keyScript = *text;
    }
    // Only a script typed on the command line gets the kMostLinkedKeys limit; one from a file is
    // parsed without passing it.
    KeyScript script =
        fromFile ? ParseKeyScript(keyScript) : ParseKeyScript(keyScript, kMostLinkedKeys);
    // Tested before the general error, because only this message goes on to suggest --keys-file.
    if (script.tooLong) {
        return ReportUsageError("--keys: " + script.error + "; " +
                                Translated("a longer script goes in a file: --keys-file FILE"));
    }
    if (!script.error.empty()) {
        return ReportUsageError((fromFile ? "--keys-file: " : "--keys: ") + script.error);
    }
    options.keys = std::move(script.keys);
    return -1;
}

}  // namespace ctecka
