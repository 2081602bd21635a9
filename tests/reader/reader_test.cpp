/*
 * Runs the whole reader against a fake host and checks, from the host's recorded events and the
 * machine's state, which pages were opened and how the run ended. Each test writes small pages,
 * feeds keys as a script or posts them to the queue, and lets the key loop run to its exit code.
 * The second fixture posts page requests and history steps at the moments the reader waits for a
 * key, so they interleave with drawing as a window's events would. Machine and host are shared by
 * the test body and the reader, so whatever must be queued has to be posted before the run starts.
 */
#include "reader/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pages/page.h"
#include "reader/startup.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"
#include "runtime/text_stream.h"
#include "support/page_fixture.h"

namespace ctecka {
namespace {

class KeyLoopTest : public testing::PageTest {
  protected:
    // Link 3 of the menu has an empty target on purpose; P1 has just link 1 and P2 just link 0, so
    // a digit's effect depends on the page shown.
    void SetUp() override {
        WriteStartUpFiles();
        WriteMarkerFont();
        WriteFile("MENU.BRT", "M#t1P1##t2P2##t3#");
        WriteFile("TEXTY/P1", "1#t1P2#");
        WriteFile("TEXTY/P2", "2#t0P1#");
    }
    // Runs the reader with the keys given; the font marks each glyph (see PageTest).
    int Run(const std::string& keys) {
        host.SetKeys(keys);
        const int code = RunReaderToExitCode();
        return code;
    }
    // Tells pages from other files by name. The start-up check records "open MENU.BRT" in capitals
    // and the page itself "open menu.brt", so the exact comparison counts the start page once.
    std::vector<std::string> PagesOpened() const {
        std::vector<std::string> pages;
        for (const auto& event : host.EventsStartingWith("open ")) {
            if (event.find("TEXTY") != std::string::npos || event == "open menu.brt") {
                pages.push_back(event.substr(5));
            }
        }
        return pages;
    }
};

// On P1 the 5 has no link, and x, enter and F1 are no digits, so the last 1 is still read on P1
// and leads to P2.
TEST_F(KeyLoopTest, DigitsFollowDefinedLinksAndEverythingElseIsIgnored) {
    EXPECT_EQ(Run("1 5 x enter f1 1"), 0);
    EXPECT_EQ(PagesOpened(), (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2"}));
    EXPECT_EQ(RowText(0), "2");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Graphics) << "the script ran out, not Esc";
}

// The 2 after Esc is never acted on: the menu and P1 are the two pages opened.
TEST_F(KeyLoopTest, EscSwitchesToTextModeAndEndsSilently) {
    EXPECT_EQ(Run("1 esc 2"), 0);
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(host.ConsoleOutput(), std::string(kTitleLine) + "\nInicializuji ...\n");
    EXPECT_EQ(PagesOpened().size(), 2u);
}

TEST_F(KeyLoopTest, ScanCodesActLikeTheBytesTheyAre) {
    // Alt+Q is 0, 0x10 (ignored); F1 is 0, 0x3B (ignored); Alt+B is 0, 0x30: the digit 0.
    EXPECT_EQ(Run("1 1 alt-q f1 alt-b"), 0);
    // The digit 0 from Alt+B follows P2's link 0, which gives the second P1.
    EXPECT_EQ(PagesOpened(),
              (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2", "TEXTY\\P1"}));
    // A 0 followed by 27 ends the program as Esc does.
    EXPECT_EQ(Run("0x00 0x1B 1"), 0);
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
}

// The menu and then P1 three times make four opens; a reader that skipped a link to the page
// already shown would give two.
TEST_F(KeyLoopTest, AFollowedLinkRedrawsEvenTheSamePage) {
    WriteFile("TEXTY/P1", "1#t1P1#");
    EXPECT_EQ(Run("1 1 1"), 0);
    EXPECT_EQ(PagesOpened().size(), 4u);
}

// The second 1 must wait for P1: used on the menu it would lead to P1 again, not to P2.
TEST_F(KeyLoopTest, KeysQueuedDuringAPageApplyToThePagesInTurn) {
    // Both keys are in the queue before the first page is drawn.
    PostCharacterKey(machine, '1');
    PostCharacterKey(machine, '1');
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(PagesOpened(), (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2"}));
}

TEST_F(KeyLoopTest, AnEmptyTargetAsksForTheFolderItselfAndFails) {
    EXPECT_EQ(Run("3"), 1);
    EXPECT_EQ(host.ConsoleOutput(), std::string(kTitleLine) +
                                        "\nInicializuji ...\n\nCHYBA! Textovy soubor TEXTY\\ "
                                        "nelze otevrit!\n");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
}

// "TEXTY\" takes 6 of the 255 bytes, so 249 of the target's 250 fit and the last one is cut off.
TEST_F(KeyLoopTest, ALongTargetGivesANameOf255Bytes) {
    const std::string target(250, 'T');
    WriteFile("MENU.BRT", "#t1" + target + "#");
    EXPECT_EQ(Run("1"), 1);
    const std::string name = "TEXTY\\" + target.substr(0, 249);
    EXPECT_EQ(host.EventsStartingWith("open-failed"),
              (std::vector<std::string>{"open-failed " + name}));
}

// The 1 after the break is dropped with the queue, so P2 is not opened. Unlike Esc, a break leaves
// the graphics mode set.
TEST_F(KeyLoopTest, BreakDropsTheQueueWritesCaretCAndLeavesTheModeAlone) {
    EXPECT_EQ(Run("1 break 1"), 255);
    EXPECT_EQ(host.ConsoleOutput(), std::string(kTitleLine) + "\nInicializuji ...\n^C\n");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Graphics);
    EXPECT_TRUE(machine.KeyQueue.empty());
    EXPECT_EQ(PagesOpened().size(), 2u);
}

// A control byte is written as ^ and the character 64 above it: 27 gives ^[, 13 gives ^M and 10
// gives ^J. The escape sequence in the name thus reaches the console as plain text.
TEST_F(KeyLoopTest, ControlBytesOfANameShowInCaretNotation) {
    WriteFile("MENU.BRT", "#t1A\x1B[31m\r\n#");
    EXPECT_EQ(Run("1"), 1);
    EXPECT_NE(host.ConsoleOutput().find("TEXTY\\A^[[31m^M^J nelze"), std::string::npos);
}

// The scripts end in different ways: keys run out, a page cannot be opened, a break, Esc. None may
// leave a stream open, even when the run is cut short.
TEST_F(KeyLoopTest, EveryFileIsClosedWhenTheRunEnds) {
    for (const char* keys : {"", "1 2", "3", "break", "esc"}) {
        Run(keys);
        EXPECT_EQ(OpenStreamCount(), 0) << keys;
    }
}

// A host's requests, posted at its waits for a key as a window posts them from its events. Each
// step is a request or "key:K" for a key of the script; the pages opened tell what was shown.
class PageRequestTest : public KeyLoopTest {
  protected:
    using Step = std::function<void()>;
    // The target is captured by value because the step runs later, inside the reader's wait, when
    // the parameter is gone.
    static Step Link(std::string target) {
        return [target] { RequestPage(machine, target); };
    }
    static Step Back() {
        return [] { RequestHistoryStep(machine, -1); };
    }
    static Step Forward() {
        return [] { RequestHistoryStep(machine, +1); };
    }
    static Step Redraw() {
        return [] { RequestRedraw(machine); };
    }
    // Several requests posted at one wait, as a window posts what came during a slow page.
    static Step AtOneWait(std::vector<Step> steps) {
        return [steps] {
            for (const Step& step : steps) step();
        };
    }
    static Step Key(char digit) {
        return [digit] { PostCharacterKey(machine, static_cast<std::uint8_t>(digit)); };
    }
    // Performs one step at each wait for a key; returning false once the steps are used up ends
    // the run with code 0. The callback refers to the local steps and next, so it may be called
    // only while this method runs.
    std::vector<std::string> RunSteps(std::vector<Step> steps) {
        std::size_t next = 0;
        host.onKeyWait   = [&] {
            if (next == steps.size()) return false;  // the script's end ends the run
            steps[next++]();
            return true;
        };
        EXPECT_EQ(Run(""), 0);
        EXPECT_TRUE(machine.KeyQueue.empty()) << "no request leaves a key behind";
        return PagesOpened();
    }
};

// Nine steps give six opens after the start page: the third Back at the menu and the last two
// Forwards at P2 have nowhere to go and draw nothing.
TEST_F(PageRequestTest, BackAndForwardShowThePagesShownInTurnAndStopAtEitherEnd) {
    EXPECT_EQ(RunSteps({Key('1'), Key('1'), Back(), Back(), Back(), Forward(), Forward(), Forward(),
                        Forward()}),
              (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2", "TEXTY\\P1",
                                        "menu.brt", "TEXTY\\P1", "TEXTY\\P2"}));
    EXPECT_EQ(RowText(0), "2");
    EXPECT_EQ(machine.LinkTable[0].defined, 1) << "the page's own links, as a link would leave";
}

// Following link 2 from the menu replaces P1 and P2 as the later pages, so Forward does nothing
// and Back returns to the menu.
TEST_F(PageRequestTest, ALinkAfterGoingBackLeavesTheLaterPagesBehind) {
    EXPECT_EQ(RunSteps({Key('1'), Key('1'), Back(), Back(), Key('2'), Forward(), Back()}),
              (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2", "TEXTY\\P1",
                                        "menu.brt", "TEXTY\\P2", "menu.brt"}));
}

TEST_F(PageRequestTest, ARequestedPageIsShownAsALinkToItAndJoinsTheHistory) {
    EXPECT_EQ(
        RunSteps({Link("P2"), Key('0'), Back(), Back()}),
        (std::vector<std::string>{"menu.brt", "TEXTY\\P2", "TEXTY\\P1", "TEXTY\\P2", "menu.brt"}));
}

// Had the redraw joined the history, Back would show P1 a third time instead of the menu.
TEST_F(PageRequestTest, RedrawShowsThePageAgainWithoutAStep) {
    EXPECT_EQ(RunSteps({Key('1'), Redraw(), Back()}),
              (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P1", "menu.brt"}));
}

// The key is read on P1, where 1 leads to P2. Read on the menu it would have led to P1.
TEST_F(PageRequestTest, ARequestBeforeTheRunComesRightAfterTheStartPageAndBeforeQueuedKeys) {
    RequestPage(machine, "P1");
    PostCharacterKey(machine, '1');
    EXPECT_EQ(RunSteps({}), (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2"}));
}

// The two Backs are not merged into one jump: P1 is drawn on the way from P2 to the menu.
TEST_F(PageRequestTest, RequestsMadeTogetherAreEachActedOnInTheOrderMade) {
    EXPECT_EQ(RunSteps({Key('1'), Key('1'), AtOneWait({Back(), Back()}), AtOneWait({Forward()})}),
              (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "TEXTY\\P2", "TEXTY\\P1",
                                        "menu.brt", "TEXTY\\P1"}));
}

// Both requests wait for the start page. Acted on any earlier, the step back would have no page to
// return to.
TEST_F(PageRequestTest, ABackStepDuringTheStartUpComesAfterTheRequestedStartPage) {
    RequestPage(machine, "P1");
    RequestHistoryStep(machine, -1);
    EXPECT_EQ(RunSteps({}), (std::vector<std::string>{"menu.brt", "TEXTY\\P1", "menu.brt"}));
}

// The 2 stands for the menu and P1; of the redraws posted together, the five beyond the bound open
// nothing.
TEST_F(PageRequestTest, RequestsPastTheBoundAreDropped) {
    std::vector<Step> redraws(kMostPageRequests + 5, Redraw());
    const std::vector<std::string> opened = RunSteps({Key('1'), AtOneWait(redraws)});
    EXPECT_EQ(opened.size(), 2 + kMostPageRequests);
}

TEST_F(PageRequestTest, ARequestedPageThatIsMissingEndsTheRunAsALinkWould) {
    RequestPage(machine, "NONE");
    EXPECT_EQ(Run(""), 1);
    EXPECT_NE(host.ConsoleOutput().find("TEXTY\\NONE nelze otevrit"), std::string::npos);
}

// The first 0 falls on P1, which has no link 0, and is ignored. The other keys alternate between
// P2 and P1, so with the start page ten more pages are shown than the history holds, and the ten
// oldest must go.
TEST_F(PageRequestTest, TheHistoryKeepsTheNewestPagesOnly) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < kHistoryLength + 10; ++i) steps.push_back(Key(i % 2 ? '0' : '1'));
    RunSteps(steps);
    EXPECT_EQ(machine.History.pages.size(), kHistoryLength);
    EXPECT_EQ(machine.History.shown, kHistoryLength - 1);
}

}  // namespace
}  // namespace ctecka
