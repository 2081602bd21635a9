// Pages of many megabytes: read to their end like any other, with the cursor, the links and the
// directive texts where the rules put them.

#include <algorithm>
#include <array>
#include <string>

#include "display/font.h"
#include "pages/page.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;
// A byte without a glyph: it takes a cell and draws nothing.
constexpr char kGlyphless   = '\x01';
constexpr std::uint8_t kInk = 9;

class LargePageTest : public BookTest {
  protected:
    LargePageTest() {
        for (auto& column : machine.FontAtlas) column.fill(kInk);  // every glyph a solid block
    }

    // The picture memory after a cleared screen and one solid capital letter (vertical offset
    // 0) in cell (column, row), placed by the address rule.
    static std::array<std::uint8_t, kFrameWindowSize> ScreenWithLetterAt(unsigned column,
                                                                         unsigned row) {
        std::array<std::uint8_t, kFrameWindowSize> frame{};
        const unsigned x = column * 8;
        const unsigned y = (row * 14) % 65536;
        for (unsigned dy = 0; dy < 15; ++dy) {
            for (unsigned dx = 0; dx < 9; ++dx) frame[((y + dy) * 320 + x + dx) % 65536] = kInk;
        }
        return frame;
    }
};

TEST_F(LargePageTest, ManyMegabytesOfCellsAndLineEndsKeepTheCursorExact) {
    struct Case {
        std::string page;
        unsigned column;
        unsigned row;  // the cursor row, which wraps after 255
    };
    const std::size_t cells    = 6 * kMegabyte + 5;
    const std::size_t lineEnds = 3 * kMegabyte + 7;
    std::string manyLineEnds;
    manyLineEnds.reserve(lineEnds * 2);
    for (std::size_t i = 0; i < lineEnds; ++i) manyLineEnds += "#e";
    const Case cases[] = {
        {std::string(cells, kGlyphless), cells % 39, (cells / 39) % 256},
        {manyLineEnds, 0, lineEnds % 256},
    };
    for (const Case& c : cases) {
        WriteFile("MENU.BRT", c.page + "#t7END#Z");
        ShowPage("menu.brt");
        EXPECT_TRUE(machine.FrameWindow == ScreenWithLetterAt(c.column, c.row))
            << "Z expected in cell (" << c.column << ", " << c.row << ")";
        // A link far past row 13 is still defined.
        EXPECT_EQ(machine.LinkTable[7].defined, 1);
        EXPECT_EQ(machine.LinkTable[7].target.View(), "END");
        EXPECT_EQ(OpenStreamCount(), 0);
    }
}

TEST_F(LargePageTest, HugeDirectiveTextsKeepTheirFirst255Bytes) {
    std::string target(5 * kMegabyte, 'x');
    target[0] = 'a';
    WriteFile("MENU.BRT", "#t3" + target + "#Z");
    ShowPage("menu.brt");
    EXPECT_EQ(machine.LinkTable[3].defined, 1);
    EXPECT_EQ(machine.LinkTable[3].target.View(), "a" + std::string(254, 'x'));
    EXPECT_TRUE(machine.FrameWindow == ScreenWithLetterAt(0, 0));
}

TEST_F(LargePageTest, HugeDirectivesCutOffByTheEndOfTheFileTakeNoEffect) {
    const std::string huge(5 * kMegabyte, 'y');
    // Neither a missing picture nor a link is acted on: the page simply ends.
    for (const std::string& page :
         {"Z#oNOPE" + huge, "Z#oNOPE#" + huge, "Z#oNOPE#1#" + huge, "Z#t4" + huge}) {
        WriteFile("MENU.BRT", page);
        ShowPage("menu.brt");
        EXPECT_TRUE(machine.FrameWindow == ScreenWithLetterAt(0, 0));
        EXPECT_EQ(machine.LinkTable[4].defined, 0);
        EXPECT_TRUE(host.EventsStartingWith("open OBRAZKY").empty());
        EXPECT_TRUE(host.EventsStartingWith("open-failed OBRAZKY").empty());
    }
}

}  // namespace
}  // namespace ctecka::testing
