#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/booktools/book_entries.h"
#include "kit/booktools/progress.h"
#include "kit/booktools/watched_run.h"
#include "runtime/book_layout.h"

namespace ctecka::kit {

// One page as the reader shows it: where it is, the links it leaves and how it ended. Its
// events went to a PageWatcher as they happened and are not kept.
struct PageVisit {
    std::string name{};  // as the reader names it: "menu.brt", "TEXTY\P2"
    std::string path{};  // the file in the book it opens ("tExTy/p2"); empty for none
    FileId file{};       // which file that is
    // The last definition of each link digit on the page, the one that can be followed, in
    // digit order: only the digits defined, so that a walk of a large book keeps little of each.
    std::vector<WatchedEvent> lastLinks{};
    std::optional<ReaderStop> stop{};  // set when the reader ended while showing it
    // False when the page file itself could not be opened.
    [[nodiscard]] bool Opened() const { return !stop || stop->failedOpen != name; }
};

// A link as the reader can follow it: the last definition of its digit on the page.
struct PageLink {
    std::uint8_t digit = 0;
    std::string target{};    // as written in the page
    std::string pageName{};  // what following it opens: "TEXTY\" and the target, bounded
    std::string path{};      // the file that opens; empty for none
    FileId file{};           // which file that is
    const WatchedEvent* definition = nullptr;
};

// The path of the file in the book that the reader opens for `name`, as FileOpenedBy gives it
// ("TEXTY\..\menu.brt" is "Menu.BRT"); empty for none.
std::string BookPath(std::string_view name);

// Shows one page with the reader's ShowPage, telling `watcher` (if any) of its events and the
// pictures it draws as they happen; an end of the reader on the way (a file that cannot be
// opened, a read error) is caught and kept in `stop`.
PageVisit ShowWatchedPage(WatchedRun& run, const std::string& name, PageWatcher* watcher = nullptr);

// The links a page leaves defined, in digit order.
std::vector<PageLink> LinksOf(const PageVisit& page);
// The same as the page writes them, without looking up what each opens: `path` and `file`
// are left empty, and no other file of the book is touched.
std::vector<PageLink> DefinedLinks(const PageVisit& page);

// Shows the start page and every page reachable from it by links, each once, breadth first,
// each with `watcher` watching it.
std::vector<PageVisit> WalkBook(WatchedRun& run, Progress& progress,
                                PageWatcher* watcher = nullptr);

using book::kStartPage;

}  // namespace ctecka::kit
