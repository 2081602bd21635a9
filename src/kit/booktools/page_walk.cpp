/*
 * Shows book pages with the reader's own ShowPage and keeps, for each page, the link definitions
 * that hold at its end. ShowWatchedPage puts a LinkKeeper between the run and the caller's watcher
 * for the length of one page. DefinedLinks turns what was kept into links, and LinksOf also looks
 * up the file each one opens. WalkBook uses those files, not the names, to tell which pages it has
 * already queued.
 */
#include "kit/booktools/page_walk.h"

#include <algorithm>
#include <deque>
#include <set>

#include "runtime/bounded_string.h"

namespace ctecka::kit {

std::string BookPath(std::string_view name) {
    return FileOpenedBy(name).path;
}

namespace {

// Keeps the links of the page in its visit and passes every event on.
class LinkKeeper final : public PageWatcher {
  public:
    LinkKeeper(PageVisit& page, PageWatcher* next) : visit(page), watcher(next) {}

    void Event(const WatchedEvent& event) override {
        if (event.kind == PageEvent::Kind::Link) KeepLast(event);
        if (watcher != nullptr) watcher->Event(event);
    }
    void Picture(const WatchedPicture& picture) override {
        if (watcher != nullptr) watcher->Picture(picture);
    }

  private:
    // Keeps the list sorted by digit with one entry for each: a digit defined again overwrites its
    // entry. Links defined as 3, 1, 3 leave two entries, 1 and the second 3.
    void KeepLast(const WatchedEvent& link) {
        std::vector<WatchedEvent>& links = visit.lastLinks;
        const auto before                = [](const WatchedEvent& kept, std::uint8_t digit) {
            return kept.code < digit;
        };
        const auto at = std::lower_bound(links.begin(), links.end(), link.code, before);
        if (at != links.end() && at->code == link.code) {
            *at = link;
        } else {
            links.insert(at, link);
        }
    }

    PageVisit& visit;
    PageWatcher* watcher;
};

}  // namespace

PageVisit ShowWatchedPage(WatchedRun& run, const std::string& name, PageWatcher* watcher) {
    PageVisit visit;
    visit.name            = name;
    const BookFile opened = FileOpenedBy(name);
    visit.path            = opened.path;
    visit.file            = opened.id;
    // The watcher already sees the name, path and file here; the links and `stop` are complete
    // only at PageEnds.
    if (watcher != nullptr) watcher->PageBegins(visit);
    LinkKeeper keeper(visit, watcher);
    // The keeper lives on this stack frame, so the run must let go of it before the function
    // returns. An end of the reader is caught in RunCatchingEnd, so the reset below is reached
    // then too.
    run.pageWatcher = &keeper;
    visit.stop      = RunCatchingEnd(run, [&] { ShowPage(BoundedString(name)); });
    run.pageWatcher = nullptr;
    if (watcher != nullptr) watcher->PageEnds(visit);
    return visit;
}

// Each `definition` points into `page.lastLinks`, so the links are good only while that visit
// lives and its list is unchanged.
std::vector<PageLink> DefinedLinks(const PageVisit& page) {
    std::vector<PageLink> links;
    for (const WatchedEvent& last : page.lastLinks) {
        links.push_back({.digit    = last.code,
                         .target   = last.text,
                         .pageName = std::string(Join("TEXTY\\", BoundedString(last.text)).View()),
                         .definition = &last});
    }
    return links;
}

std::vector<PageLink> LinksOf(const PageVisit& page) {
    std::vector<PageLink> links = DefinedLinks(page);
    for (PageLink& link : links) {
        const BookFile opened = FileOpenedBy(link.pageName);
        link.path             = opened.path;
        link.file             = opened.id;
    }
    return links;
}

namespace {

// Two names that open one file are one page; a name that opens none stands alone.
std::string PageKey(const std::string& name, const BookFile& opened) {
    // The "?" keeps such a key apart from the others, which start with a device number.
    if (opened.path.empty()) return "?" + name;
    return std::to_string(opened.id.device) + ":" + std::to_string(opened.id.inode);
}

}  // namespace

std::vector<PageVisit> WalkBook(WatchedRun& run, Progress& progress, PageWatcher* watcher) {
    std::vector<PageVisit> visits;
    // The start page counts as known from the outset, so a link back to it does not queue it
    // again.
    std::set<std::string> known{PageKey(kStartPage, FileOpenedBy(kStartPage))};
    std::deque<std::string> waiting{kStartPage};
    while (!waiting.empty()) {
        progress.Show("pages shown: " + std::to_string(visits.size()) +
                      ", waiting: " + std::to_string(waiting.size()));
        // The name goes in by reference, so it leaves the queue only after the page has been
        // shown.
        visits.push_back(ShowWatchedPage(run, waiting.front(), watcher));
        waiting.pop_front();
        for (const PageLink& link : LinksOf(visits.back())) {
            // A page is marked when it is queued, not when it is shown; otherwise two pages
            // linking to it before its turn would queue it twice.
            if (known.insert(PageKey(link.pageName, {link.path, link.file})).second) {
                waiting.push_back(link.pageName);
            }
        }
    }
    progress.Finish();
    return visits;
}

}  // namespace ctecka::kit
