// The page observer sees every element of a page with its byte offset and cell, and watching
// changes nothing of what the page draws or defines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/font.h"
#include "pages/page.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

struct Seen {
    PageEvent::Kind kind;
    std::uint64_t offset;
    int column;
    int row;
    int code;
    bool pastEnd;
    std::string text;
    int x;
    int y;
    friend bool operator==(const Seen&, const Seen&) = default;
};

void Keep(const PageEvent& event, void* context) {
    static_cast<std::vector<Seen>*>(context)->push_back(
        {event.kind, event.offset, event.column, event.row, event.code, event.pastEnd,
         std::string(event.text), event.x, event.y});
}

class PageObserverTest : public BookTest {
  protected:
    std::vector<Seen> Watch(const std::string& page) {
        WriteFile("MENU.BRT", page);
        std::vector<Seen> seen;
        SetPageObserver(Keep, &seen);
        ShowPage("menu.brt");
        SetPageObserver(nullptr, nullptr);
        return seen;
    }
};

using Kind = PageEvent::Kind;

TEST_F(PageObserverTest, ReportsEachElementWithItsOffsetAndCell) {
    WriteFile("OBRAZKY/PIC", PictureFile(1, 1, {9}));
    const auto seen                  = Watch("A#e#t3P2#B#oPIC#-1#7##tXy#Z\r\n");
    const std::vector<Seen> expected = {
        {Kind::Character, 0, 0, 0, 'A', false, "", 0, 0},
        {Kind::LineEnd, 1, 1, 0, 0, false, "", 0, 0},
        {Kind::Link, 3, 0, 1, 3, false, "P2", 0, 0},
        {Kind::Character, 9, 0, 1, 'B', false, "", 0, 0},
        {Kind::Picture, 10, 1, 1, 0, false, "PIC", 65535, 7},
        {Kind::LinkWithoutDigit, 21, 1, 1, 'X', false, "", 0, 0},
        // What follows the byte that is no digit is page text; "#Z" is drawn as two cells.
        {Kind::Character, 24, 1, 1, 'y', false, "", 0, 0},
        {Kind::Character, 25, 2, 1, '#', false, "", 0, 0},
        {Kind::Character, 26, 3, 1, 'Z', false, "", 0, 0},
        // The line break at the end leaves the end-of-file value to be drawn, past the file.
        {Kind::Character, 29, 4, 1, 26, true, "", 0, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(PageObserverTest, ReportsDirectivesCutOffByTheEndOfTheFile) {
    EXPECT_EQ(Watch("#t1P2"), (std::vector<Seen>{{Kind::CutOff, 0, 0, 0, 't', false, "", 0, 0}}));
    EXPECT_EQ(Watch("AB#oPIC#1#"),
              (std::vector<Seen>{{Kind::Character, 0, 0, 0, 'A', false, "", 0, 0},
                                 {Kind::Character, 1, 1, 0, 'B', false, "", 0, 0},
                                 {Kind::CutOff, 2, 2, 0, 'o', false, "", 0, 0}}));
}

TEST_F(PageObserverTest, OffsetsCountOnAcrossRefillsOfTheStreamBuffer) {
    // Rows of 39 cells wrap; the row counter goes round after 255 rows.
    const std::string page(TextStream::kBufferSize + 100, 'q');
    const auto seen = Watch(page);
    ASSERT_EQ(seen.size(), page.size());
    const std::uint64_t last = page.size() - 1;
    EXPECT_EQ(seen.back().offset, last);
    EXPECT_EQ(seen.back().column, static_cast<int>(last % 39));
    EXPECT_EQ(seen.back().row, static_cast<int>((last / 39) % 256));
}

TEST_F(PageObserverTest, WatchingLeavesScreenAndLinksAsWithout) {
    WriteFile("OBRAZKY/PIC", PictureFile(2, 2, {5, 0, 7, 8}));
    const std::string page = "Ahoj#e#t1P1##oPIC#10#20##t1P2#\r\n";
    for (auto& column : machine.FontAtlas) column.fill(3);
    WriteFile("MENU.BRT", page);
    ShowPage("menu.brt");
    const auto unwatched = machine.FrameWindow;
    const auto links     = machine.LinkTable;
    machine.FrameWindow.fill(0);
    machine.LinkTable = {};
    Watch(page);
    EXPECT_EQ(machine.FrameWindow, unwatched);
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(machine.LinkTable[i].defined, links[i].defined);
        EXPECT_EQ(machine.LinkTable[i].target, links[i].target);
    }
}

}  // namespace
}  // namespace ctecka::testing
