// The search of the book's pages: drawn with the reader's own code on a machine of its own, in
// link order from the start page, leaving the machine being read as it was.

#include "reader/page_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/page.h"
#include "runtime/machine.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

using Pages = std::vector<std::string>;

class PageSearchTest : public testing::BookTest {
  protected:
    void SetUp() override {
        WriteStartUpFiles();
        // Link order: the start page, then P2 and P1 (links 1 and 2), then P3 from P1. P4 is
        // reached by no link.
        WriteFile("MENU.BRT", "Vitejte#t2P1##t1P2#");
        WriteFile("TEXTY/P1", testing::Cp852("Řeka teče#t1P3##t2P1#"));
        WriteFile("TEXTY/P2", testing::Cp852("Most přes řeku#t0MENU.BRT#"));
        // "řeka" split by the end of a full row of 39 cells, then a line end before "most".
        WriteFile("TEXTY/P3", testing::Cp852(std::string(37, '.') + "Řeka#eMost#t3chybí#"));
        WriteFile("TEXTY/P4", "reka");
    }
};

TEST_F(PageSearchTest, FindsThePagesInLinkOrderAsDrawn) {
    EXPECT_EQ(FindPages("REK"), (Pages{"P2", "P1", "P3"}));
    // "řeku" is no "reka"; on P3 "Řeka" is drawn across the end of a row.
    EXPECT_EQ(FindPages("reka"), (Pages{"P1", "P3"}));
    EXPECT_EQ(FindPages("most reku"), (Pages{"P2"}));
    EXPECT_EQ(FindPages("vitej"), (Pages{"..\\menu.brt"}));
    EXPECT_EQ(FindPages("teče"), (Pages{"P1"}));
    EXPECT_EQ(FindPages("eka"), Pages{});
    EXPECT_EQ(FindPages("   "), Pages{});
}

TEST_F(PageSearchTest, LeavesTheMachineBeingReadAsItWas) {
    ShowPage("TEXTY\\P1");
    const auto frame = machine.FrameWindow;
    const auto links = machine.LinkTable;
    machine.KeyQueue.push_back('5');
    Host* const shownOn = wiring.host;
    EXPECT_EQ(FindPages("most"), (Pages{"P2", "P3"}));
    EXPECT_EQ(machine.FrameWindow, frame);
    EXPECT_EQ(machine.LinkTable[1].target.View(), links[1].target.View());
    EXPECT_EQ(machine.KeyQueue.size(), 1U);
    EXPECT_EQ(wiring.host, shownOn);
    EXPECT_EQ(wiring.pageObserver, nullptr);
    // The book is read as before.
    ShowPage("TEXTY\\P2");
    EXPECT_EQ(machine.LinkTable[0].target.View(), "MENU.BRT");
}

// The text of the page shown, as the window copies it: a line for each row, a full row of 39
// cells going on in the next, blanks at the ends of rows and before the first row left out.
TEST_F(PageSearchTest, ShownPageTextHasALineForEachRowDrawn) {
    struct Case {
        const char* what;
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"line ends, an empty row between; CR LF is none", "A b  #e#eC\r\nd", "A b\n\nCd\n"},
        {"a full row goes on in the next", std::string(39, 'x') + "yz",
         std::string(39, 'x') + "\nyz\n"},
        {"control bytes show as blanks",
         "a\x01\x1B"
         "b",
         "a  b\n"},
        {"blank rows before the first text", "  #e #eText", "Text\n"},
        {"a link draws nothing", "#t1P1#Go", "Go\n"},
        {"nothing drawn", "", ""},
    };
    for (const Case& c : cases) {
        WriteFile("TEXTY/SHOWN", testing::Cp852(c.page));
        machine.History = {{BoundedString("TEXTY\\SHOWN")}, 0};
        EXPECT_EQ(ShownPageText(), c.text) << c.what;
    }
    WriteFile("TEXTY/SHOWN", testing::Cp852("Řeka"));
    EXPECT_EQ(ShownPageText(), testing::Cp852("Řeka\n"));
    // Before the key loop has shown a page there is none.
    machine.History = {};
    EXPECT_EQ(ShownPageText(), "");
    EXPECT_EQ(wiring.pageObserver, nullptr);
}

}  // namespace
}  // namespace ctecka
