#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_module.h"
#include "l10n/localisation.h"
#include "l10n/translate.h"
#include "reader/page_search.h"
#include "reader/reader.h"
#include "runtime/book_files.h"
#include "runtime/book_layout.h"
#include "runtime/cp852.h"
#include "runtime/host.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"
#include "sources/book_source.h"
#include "sources/source_options.h"

namespace {

// Makes `folder` the book every name resolves in; says why not, naming the book as `shownName`.
bool OpenBook(const std::string& folder, const std::string& shownName) {
    if (ctecka::OpenBookRoot(folder)) return true;
    std::cerr << "ctecka: " << ctecka::Translated("cannot open the book folder ") << shownName
              << ": " << std::strerror(errno) << "\n";
    return false;
}

// Books in files dropped on the window: each is opened (unpacked) when it is dropped, so that
// one that holds no book is refused while the book shown stays, and kept for the next run.
struct DroppedBookFiles {
    ctecka::sources::SourceOptions options;
    std::string path;
    ctecka::sources::OpenedBook book;

    // A close or a break stops the unpacking; the window stays live meanwhile.
    static bool Open(void* context, const char* path) {
        auto& files                            = *static_cast<DroppedBookFiles*>(context);
        ctecka::sources::SourceRequest request = files.options.Request(path);
        request.interrupted                    = ctecka::HostAsksToStop;
        ctecka::sources::OpenedBook opened     = ctecka::sources::OpenBookSource(request);
        if (!opened.error.empty()) return false;
        files.path = path;
        files.book = std::move(opened);
        return true;
    }
};

// The reader's pages for the window module, which has none of the reader's code: the search
// and whether a link would show a page.
struct ReaderPages {
    static void Search(void* /*context*/, const char* query, ctecka::FoundPage found, void* list) {
        for (const std::string& target : ctecka::FindPages(query)) {
            found(list, target.data(), target.size());
        }
    }
    static bool Opens(void* /*context*/, const char* target, std::size_t size) {
        const ctecka::BoundedString name = ctecka::Join(
            ctecka::book::kPagePrefix, ctecka::BoundedString(std::string_view(target, size)));
        return !ctecka::ResolveBookName(name.View()).empty();
    }
    static void ShownText(void* /*context*/, ctecka::TakeText take, void* taker) {
        const std::string text = ctecka::Cp852ToUtf8(ctecka::ShownPageText());
        take(taker, text.data(), text.size());
    }
};

// Runs the book, then each book the host is asked for after it, each from its start on a
// machine as on power-on, connected as before. `current` holds the book run now while it runs.
int RunBooks(ctecka::Host& host, DroppedBookFiles& dropped, ctecka::sources::OpenedBook current) {
    using namespace ctecka;
    int code = RunReaderToExitCode();
    for (std::string next = host.TakeNextBook(); !next.empty(); next = host.TakeNextBook()) {
        ResetMachine();
        if (next == dropped.path) {
            current = std::exchange(dropped.book, {});
            dropped.path.clear();
            next = current.folder;
        }
        if (!OpenBook(next, next)) return kNoInput;
        code = RunReaderToExitCode();
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ctecka;
    StartLocalisation();
    ReaderOptions options;
    if (const int code = ParseReaderOptions(argc, argv, options); code >= 0) return code;

    sources::OpenedBook book =
        sources::OpenBookSource(options.source.Request(options.bookDirectory));
    sources::ReportSource("ctecka", options.bookDirectory, book);
    if (!book.error.empty()) return kNoInput;
    if (options.watch && book.unpacked) {
        std::cerr << "ctecka: "
                  << Filled(Translated("--watch needs a book folder: %s is unpacked into a copy of "
                                       "its own, which nobody edits"),
                            options.bookDirectory.c_str())
                  << "\n";
        return kUsageError;
    }
    if (!OpenBook(book.folder, options.bookDirectory)) return kNoInput;
    if (options.startPage) RequestPage(machine, *options.startPage);

    wiring.live.active = options.watch;
    DroppedBookFiles dropped{options.source, {}, {}};
    std::unique_ptr<Host> host;
    HeadlessHost* headless = nullptr;
    if (options.headless) {
        auto owned = std::make_unique<HeadlessHost>(machine, options.keys, options.screenshotPath);
        headless   = owned.get();
        host       = std::move(owned);
    } else {
        // Headless runs are reference runs: they never resume where a window was left.
        host = LoadWindowHost(machine, wiring, options.bookDirectory,
                              {.bookFiles = {&DroppedBookFiles::Open, &dropped},
                               .bookPages = {.search    = &ReaderPages::Search,
                                             .opens     = &ReaderPages::Opens,
                                             .shownText = &ReaderPages::ShownText},
                               .resume    = !options.startPage && !options.fromStart});
    }
    wiring.host    = host.get();
    const int code = RunBooks(*host, dropped, std::move(book));
    wiring.host    = nullptr;
    if (headless != nullptr && !headless->ScreenshotError().empty()) {
        std::cerr << "ctecka: " << Translated("cannot write the screenshot: ")
                  << headless->ScreenshotError() << "\n";
        return kCannotCreate;
    }
    return code;
}
