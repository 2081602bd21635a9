#include "kit/booktools/page_walk.h"

#include <array>
#include <deque>
#include <filesystem>
#include <set>

#include "runtime/book_files.h"
#include "runtime/bounded_string.h"

namespace ctecka::kit {

std::string BookPath(std::string_view name) {
    const std::string path = ResolveBookName(name);
    return path.empty() ? path : std::filesystem::path(path).lexically_normal().generic_string();
}

PageVisit ShowWatchedPage(WatchedRun& run, const std::string& name) {
    PageVisit visit;
    visit.name = name;
    visit.path = BookPath(name);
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
        links.push_back({.digit      = digit,
                         .target     = last[digit]->text,
                         .pageName   = std::string(pageName.View()),
                         .path       = BookPath(pageName.View()),
                         .definition = last[digit]});
    }
    return links;
}

namespace {

// Two names that resolve to one file are one page; a name that resolves to none stands alone.
std::string PageKey(const std::string& name) {
    const std::string path = BookPath(name);
    return path.empty() ? "?" + name : path;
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
