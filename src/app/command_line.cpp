#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace ctecka {
namespace {

int ReportUsageError(const std::string& message) {
    std::cerr << "ctecka: " << message << "\n"
              << "usage: ctecka [--headless] [--keys SCRIPT] [--screenshot FILE] [BOOK_DIR]\n";
    return kUsageError;
}

}  // namespace

int ParseReaderOptions(int argc, char** argv, ReaderOptions& options) {
    CLI::App app{"ctecka: reader of illustrated Czech hypertext books", "ctecka"};
    std::string keyScript;
    app.set_version_flag("--version", std::string("ctecka ") + kVersion);
    app.add_flag("--headless", options.headless,
                 "No window: render in memory, pauses do not wait, keys from --keys");
    app.add_option("--keys", keyScript,
                   "Keystrokes, whitespace-separated: 3 esc enter f1 alt-b break 0x1B ...");
    app.add_option("--screenshot", options.screenshotPath,
                   "Headless: write the screen as a 320x200 PNG when the run ends in graphics");
    app.add_option("BOOK_DIR", options.bookDirectory, "The book's folder (default: .)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(e.what());
    }
    if (!options.headless && (!keyScript.empty() || !options.screenshotPath.empty())) {
        return ReportUsageError("--keys and --screenshot need --headless");
    }
    KeyScript script = ParseKeyScript(keyScript);
    if (!script.error.empty()) return ReportUsageError("--keys: " + script.error);
    options.keys = std::move(script.keys);
    return -1;
}

}  // namespace ctecka
