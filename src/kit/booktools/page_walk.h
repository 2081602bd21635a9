#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/booktools/book_entries.h"
#include "kit/booktools/progress.h"
#include "kit/booktools/watched_run.h"

namespace ctecka::kit {

// One page as the reader shows it, with everything that happened while it was read.
struct PageVisit {
    std::string name{};  // as the reader names it: "menu.brt", "TEXTY\P2"
    std::string path{};  // the file in the book it opens ("tExTy/p2"); empty for none
    FileId file{};       // which file that is
    std::vector<WatchedEvent> events{};
    std::vector<WatchedPicture> pictures{};  // drawn while it was shown, in order
    std::optional<ReaderStop> stop{};        // set when the reader ended while showing it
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

// Shows one page with the reader's ShowPage, recording its events and the pictures it draws;
// an end of the reader on the way (a file that cannot be opened, a read error) is caught and
// kept in `stop`.
PageVisit ShowWatchedPage(WatchedRun& run, const std::string& name);

// The links a page leaves defined, in digit order.
std::vector<PageLink> LinksOf(const PageVisit& page);

// Shows the start page and every page reachable from it by links, each once, breadth first.
// `onPage` runs right after each page has been shown, while FrameWindow holds its screen.
std::vector<PageVisit> WalkBook(WatchedRun& run, Progress& progress,
                                const std::function<void(const PageVisit&)>& onPage = {});

inline constexpr const char* kStartPage = "menu.brt";

}  // namespace ctecka::kit
