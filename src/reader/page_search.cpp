#include "reader/page_search.h"

#include <fcntl.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "pages/page.h"
#include "runtime/book_files.h"
#include "runtime/book_layout.h"
#include "runtime/exit.h"
#include "runtime/host.h"
#include "runtime/machine.h"
#include "runtime/silent_host.h"
#include "runtime/text_search.h"

namespace ctecka {
namespace {

// What one page drew: its text and the last definition of each link digit.
struct DrawnPage {
    DrawnText text;
    std::array<std::optional<std::string>, 10> links{};
};

void GatherPageEvent(const PageEvent& event, void* context) {
    auto& page = *static_cast<DrawnPage*>(context);
    switch (event.kind) {
        case PageEvent::Kind::Character:
            if (!event.pastEnd) page.text.Cell(event.column, event.row, event.code);
            break;
        case PageEvent::Kind::LineEnd:
            page.text.LineEnd();
            break;
        case PageEvent::Kind::Link:
            page.links[event.code] = std::string(event.text);
            break;
        default:
            break;
    }
}

// Draws the page named `name`; a page that ends the reader (it cannot be opened, a picture of
// it cannot be read) counts with what it drew up to there.
DrawnPage DrawPage(const std::string& name) {
    DrawnPage page;
    SetPageObserver(GatherPageEvent, &page);
    try {
        ShowPage(BoundedString(name));
    } catch (const ProgramExit&) {
        machine.SharedStream.Abandon();
    }
    SetPageObserver(nullptr, nullptr);
    return page;
}

// The cells of a page's text as drawn, row by row.
using DrawnRows = std::map<std::uint8_t, std::string>;

void GatherCell(const PageEvent& event, void* context) {
    if (event.kind != PageEvent::Kind::Character || event.pastEnd) return;
    std::string& row = (*static_cast<DrawnRows*>(context))[event.row];
    if (row.size() <= event.column) row.resize(event.column + std::size_t{1}, ' ');
    row[event.column] = static_cast<char>(event.code < 32 || event.code == 127 ? ' ' : event.code);
}

// Runs `draw` on a machine and a wiring of its own, with a duplicate of the book root and a
// silent host; false when the book root cannot be duplicated.
template <typename Draw>
bool DrawDetached(Draw&& draw) {
    const int root = fcntl(BookRootFd(), F_DUPFD_CLOEXEC, 0);
    if (root < 0) return false;
    DetachedMachine detached;
    SilentHost host;
    wiring.host = &host;
    SetBookRoot(root);
    wiring.book.keepListings = true;  // the book does not change while it is drawn
    draw();
    return true;
}

std::string LinkTargetOf(const std::string& name) {
    if (name == book::kStartPage) return std::string("..\\") + book::kStartPage;
    return name.substr(std::string_view(book::kPagePrefix).size());
}

}  // namespace

std::vector<std::string> FindPages(std::string_view query) {
    if (!QueryHasWords(query)) return {};
    std::vector<std::string> found;
    DrawDetached([&] {
        std::set<std::string> known{ResolveBookName(book::kStartPage)};
        std::deque<std::string> waiting{book::kStartPage};
        for (; !waiting.empty(); waiting.pop_front()) {
            const DrawnPage page = DrawPage(waiting.front());
            if (TextMatchesQuery(page.text.Text(), query))
                found.push_back(LinkTargetOf(waiting.front()));
            for (const std::optional<std::string>& target : page.links) {
                if (!target) continue;
                const std::string name =
                    std::string(Join(book::kPagePrefix, BoundedString(*target)).View());
                const std::string path = ResolveBookName(name);
                if (!path.empty() && known.insert(path).second) waiting.push_back(name);
            }
        }
    });
    return found;
}

std::string ShownPageText() {
    const PageHistory& history = machine.History;
    if (history.shown >= history.pages.size()) return {};
    const BoundedString name = history.pages[history.shown];
    DrawnRows rows;
    DrawDetached([&] {
        SetPageObserver(GatherCell, &rows);
        try {
            ShowPage(name);
        } catch (const ProgramExit&) {
            machine.SharedStream.Abandon();
        }
        SetPageObserver(nullptr, nullptr);
    });
    std::string text;
    std::optional<int> lastRow;
    for (auto& [row, cells] : rows) {
        cells.erase(cells.find_last_not_of(' ') + 1);
        if (cells.empty()) continue;
        // Rows between two rows of text are empty lines.
        if (lastRow) text.append(static_cast<std::size_t>(row - *lastRow - 1), '\n');
        text += cells + "\n";
        lastRow = row;
    }
    return text;
}

}  // namespace ctecka
