#include "kit/booktools/page_screen.h"

#include <cerrno>
#include <cstring>

#include "kit/booktools/page_walk.h"
#include "kit/booktools/watched_run.h"
#include "reader/startup.h"
#include "runtime/cp852.h"

namespace ctecka::kit {

PageScreen ShowPageScreen(const std::string& bookPath, const std::string& name) {
    WatchedRun run;
    if (!WatchedRun::OpenBook(bookPath)) {
        return {nullptr, "cannot open the book folder " + bookPath + ": " + std::strerror(errno)};
    }
    if (const auto stop = RunCatchingEnd(run, [] { StartUp(); })) {
        return {nullptr, "the reader cannot start this book: " + stop->Summary()};
    }
    const PageVisit visit = ShowWatchedPage(run, name);
    if (!visit.Opened()) return {nullptr, "cannot open the page " + Cp852ToUtf8(name)};
    PageScreen screen{std::make_unique<RgbFrame>(), {}};
    ConvertFrameToRgb(machine, *screen.rgb);
    if (visit.stop) screen.error = "the reader ends on this page: " + visit.stop->Summary();
    return screen;
}

}  // namespace ctecka::kit
