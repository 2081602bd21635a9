/*
 * Opens a book, starts the reader in it and draws one page, then turns the machine's screen into
 * an RGB frame. Failing to open the book, start the reader or open the page returns a null frame
 * with a message. A reader that ends on an opened page still yields its frame, with the reason
 * beside it.
 */
#include "kit/booktools/page_screen.h"

#include <cerrno>
#include <cstring>

#include "kit/booktools/page_walk.h"
#include "kit/booktools/watched_run.h"
#include "l10n/translate.h"
#include "reader/startup.h"
#include "runtime/cp852.h"

namespace ctecka::kit {

PageScreen ShowPageScreen(const std::string& bookPath, const std::string& name) {
    WatchedRun run;
    if (!WatchedRun::OpenBook(bookPath)) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        return {nullptr, Filled(Translated("cannot open the book folder %s: %s"), bookPath.c_str(),
                                std::strerror(error))};
    }
    if (const auto stop = RunCatchingEnd(run, [] { StartUp(); })) {
        return {nullptr, Filled(Translated("the reader cannot start this book: %s"),
                                stop->Summary().c_str())};
    }
    const PageVisit visit = ShowWatchedPage(run, name);
    if (!visit.Opened()) {
        return {nullptr, Filled(Translated("cannot open the page %s"), Cp852ToUtf8(name).c_str())};
    }
    PageScreen screen{std::make_unique<RgbFrame>(), {}};
    ConvertFrameToRgb(machine, *screen.rgb);
    if (visit.stop) {
        screen.error =
            Filled(Translated("the reader ends on this page: %s"), visit.stop->Summary().c_str());
    }
    return screen;
}

}  // namespace ctecka::kit
