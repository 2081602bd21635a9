#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/reader.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_module.h"
#include "runtime/book_files.h"
#include "runtime/host.h"
#include "runtime/machine.h"
#include "sources/source_options.h"

namespace {

// Exit code when the screenshot cannot be written.
constexpr int kCannotCreate = 73;

}  // namespace

int main(int argc, char** argv) {
    using namespace ctecka;
    ReaderOptions options;
    if (const int code = ParseReaderOptions(argc, argv, options); code >= 0) return code;

    const sources::OpenedBook book =
        sources::OpenBookSource(options.source.Request(options.bookDirectory));
    sources::ReportSource("ctecka", options.bookDirectory, book);
    if (!book.error.empty()) return kNoInput;
    if (options.watch && book.unpacked) {
        std::cerr << "ctecka: --watch needs a book folder: " << options.bookDirectory
                  << " is unpacked into a copy of its own, which nobody edits\n";
        return kUsageError;
    }
    if (!OpenBookRoot(book.folder)) {
        std::cerr << "ctecka: cannot open the book folder " << options.bookDirectory << ": "
                  << std::strerror(errno) << "\n";
        return kNoInput;
    }

    machine.Live.active = options.watch;
    std::unique_ptr<Host> host;
    HeadlessHost* headless = nullptr;
    if (options.headless) {
        auto owned = std::make_unique<HeadlessHost>(machine, options.keys, options.screenshotPath);
        headless   = owned.get();
        host       = std::move(owned);
    } else {
        host = LoadWindowHost(machine, options.bookDirectory);
    }
    machine.ActiveHost = host.get();
    const int code     = RunReaderToExitCode();
    machine.ActiveHost = nullptr;
    if (headless != nullptr && !headless->ScreenshotError().empty()) {
        std::cerr << "ctecka: cannot write the screenshot: " << headless->ScreenshotError() << "\n";
        return kCannotCreate;
    }
    return code;
}
