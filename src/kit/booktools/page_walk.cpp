#include "kit/booktools/page_walk.h"

#include <array>
#include <deque>
#include <set>

#include "runtime/bounded_string.h"

namespace ctecka::kit {

std::string BookPath(std::string_view name) {
    return FileOpenedBy(name).path;
}

PageVisit ShowWatchedPage(WatchedRun& run, const std::string& name) {
    PageVisit visit;
    visit.name            = name;
    const BookFile opened = FileOpenedBy(name);
    visit.path            = opened.path;
    visit.file            = opened.id;
    run.events.clear();
    run.pictures.clear();
    visit.stop     = RunCatchingEnd(run, [&] { ShowPage(BoundedString(name)); });
    visit.events   = std::move(run.events);
    visit.pictures = std::move(run.pictures);
    run.events.clear();
    run.pictures.clear();
    return visit;
}

std::vector<PageLink> LinksOf(const PageVisit& page) {
    std::array<const WatchedEvent*, 10> last{};
    for (const WatchedEvent& event : page.events) {
        if (event.kind == PageEvent::Kind::Link) last[event.code] = &event;
    }
    std::vector<PageLink> links;
    for (std::uint8_t digit = 0; digit < last.size(); ++digit) {
        if (last[digit] == nullptr) continue;
        const BoundedString pageName = Join("TEXTY\\", BoundedString(last[digit]->text));
        const BookFile opened        = FileOpenedBy(pageName.View());
        links.push_back({.digit      = digit,
                         .target     = last[digit]->text,
                         .pageName   = std::string(pageName.View()),
                         .path       = opened.path,
                         .file       = opened.id,
                         .definition = last[digit]});
    }
    return links;
}

namespace {

// Two names that open one file are one page; a name that opens none stands alone.
std::string PageKey(const std::string& name) {
    const BookFile opened = FileOpenedBy(name);
    if (opened.path.empty()) return "?" + name;
    return std::to_string(opened.id.device) + ":" + std::to_string(opened.id.inode);
}

}  // namespace

std::vector<PageVisit> WalkBook(WatchedRun& run, Progress& progress,
                                const std::function<void(const PageVisit&)>& onPage) {
    std::vector<PageVisit> visits;
    std::set<std::string> known{PageKey(kStartPage)};
    std::deque<std::string> waiting{kStartPage};
    while (!waiting.empty()) {
        progress.Show("pages shown: " + std::to_string(visits.size()) +
                      ", waiting: " + std::to_string(waiting.size()));
        visits.push_back(ShowWatchedPage(run, waiting.front()));
        waiting.pop_front();
        if (onPage) onPage(visits.back());
        for (const PageLink& link : LinksOf(visits.back())) {
            if (known.insert(PageKey(link.pageName)).second) {
                waiting.push_back(link.pageName);
            }
        }
    }
    progress.Finish();
    return visits;
}

}  // namespace ctecka::kit
