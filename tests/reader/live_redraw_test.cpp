// A book redrawn while it is edited: the page, its palettes and its font read again, and a
// page that no longer draws leaving the screen it had.

#include "reader/live_redraw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "reader/reader.h"
#include "runtime/book_files.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"
#include "runtime/text_stream.h"
#include "support/page_fixture.h"

namespace ctecka {
namespace {

class LiveRedrawTest : public testing::PageTest {
  protected:
    using Step = std::function<void()>;

    void SetUp() override {
        WriteStartUpFiles();
        WriteMarkerFont();
        WriteFile("MENU.BRT", "M#t1P1#");
        WriteFile("TEXTY/P1", "one#t1P2#");
        WriteFile("TEXTY/P2", "two");
        wiring.live.active = true;
    }

    // Runs the reader; each step runs at a wait for a key, the last one's end ends the run.
    int RunSteps(std::vector<Step> steps) {
        std::size_t next = 0;
        host.onKeyWait   = [&] {
            if (next == steps.size()) return false;
            steps[next++]();
            return true;
        };
        host.SetKeys("");
        return RunReaderToExitCode();
    }
    Step Edit(const std::string& path, const std::string& contents) {
        return [this, path, contents] { WriteFile(path, contents); };
    }
    Step Remove(const std::string& path) {
        return [this, path] { std::filesystem::remove(root / path); };
    }
    static Step Redraw() {
        return [] { RequestRedraw(machine); };
    }
    static Step Key(char digit) {
        return [digit] { PostCharacterKey(machine, static_cast<std::uint8_t>(digit)); };
    }
    // Runs `check` at this point of the run.
    static Step Then(std::function<void()> check) { return check; }
};

TEST_F(LiveRedrawTest, AnEditedPageIsDrawnAgainWithItsPalettesAndFontWithoutPauses) {
    unsigned pausesOfStartUp = 0;
    const int code           = RunSteps({
                  Key('1'),
                  Then([&] { pausesOfStartUp = host.totalPause; }),
                  Edit("TEXTY/P1", "changed#t1P2#"),
                  Edit("FONT.PAL", "0 0 0\r\n200 100 40"),
                  Redraw(),
                  Then([&] {
            EXPECT_EQ(RowText(0), "changed");
            EXPECT_EQ(machine.Palette[1], (PaletteEntry{200, 100, 40}));
            EXPECT_EQ(machine.DacRegisters[1], (DacRegister{50, 25, 10}));
            EXPECT_EQ(wiring.live.failure, "");
            EXPECT_EQ(host.totalPause, pausesOfStartUp) << "a redraw does not pause";
        }),
                  Key('1'),
                  Then([] { EXPECT_EQ(RowText(0), "two") << "the edited page's links are followed"; }),
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.EventsStartingWith("open FONT.PAL").size(), 2u);
    EXPECT_EQ(host.EventsStartingWith("open FONTY.OBR").size(), 2u);
}

// Whatever keeps the page from being drawn, the screen, its colours and its links stay as they
// were, the graphics mode stays, and the reason is kept for the host to show; once mended, the
// page is drawn again.
TEST_F(LiveRedrawTest, APageThatNoLongerDrawsKeepsTheScreenItHad) {
    struct Case {
        std::string name;
        Step breakIt;
        Step mendIt;
        std::string failure;
    };
    const Case cases[] = {
        {"page removed", Remove("TEXTY/P1"), Edit("TEXTY/P1", "one#t1P2#"),
         "CHYBA! Textovy soubor TEXTY\\P1 nelze otevrit!"},
        {"picture missing", Edit("TEXTY/P1", "one#oNONE#0#0#"), Edit("TEXTY/P1", "one#t1P2#"),
         "CHYBA! Soubor OBRAZKY\\NONE nelze otevrit!"},
        {"palette removed", Remove("GRAFIKA.PAL"), Edit("GRAFIKA.PAL", "1 2 3"),
         "CHYBA! Nenalezen soubor GRAFIKA.PAL!"},
        {"font removed", Remove("FONTY.OBR"), [this] { WriteMarkerFont(); },
         "CHYBA! Nenalezen soubor FONTY.OBR!"},
    };
    const FontImage markerFont = machine.FontAtlas;  // what WriteMarkerFont writes
    bool first                 = true;
    for (const Case& c : cases) {
        if (!std::exchange(first, false)) {
            machine           = Machine{};
            wiring            = Wiring{};
            machine.FontAtlas = markerFont;
            host.Attach();
            ASSERT_TRUE(OpenBookRoot(root.string()));
            host.events.clear();
            SetUp();
        }
        decltype(machine.FrameWindow) shown{};
        const int code = RunSteps({
            Key('1'),
            Then([&] { shown = machine.FrameWindow; }),
            c.breakIt,
            Edit("FONT.PAL", "0 0 0\r\n9 9 9"),
            Redraw(),
            Then([&] {
                EXPECT_EQ(wiring.live.failure, c.failure) << c.name;
                EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Graphics) << c.name;
                EXPECT_TRUE(machine.FrameWindow == shown) << c.name;
                EXPECT_NE(machine.DacRegisters[1], (DacRegister{2, 2, 2}))
                    << c.name << ": the colours shown stay";
                EXPECT_EQ(machine.LinkTable[1].defined, 1) << c.name;
            }),
            c.mendIt,
            Redraw(),
            Then([&] {
                EXPECT_EQ(wiring.live.failure, "") << c.name;
                EXPECT_EQ(RowText(0), "one") << c.name;
            }),
        });
        EXPECT_EQ(code, 0) << c.name << ": " << host.ConsoleOutput();
    }
}

// A link to a page not written yet, or a step back to one removed since, leaves the page shown
// and the history as they were, and says why; once the page is there, it is followed.
TEST_F(LiveRedrawTest, APageLedToThatCannotBeDrawnLeavesThePageShown) {
    decltype(machine.FrameWindow) shown{};
    const auto staysOnP1 = [&](const std::string& failure) {
        return Then([&, failure] {
            EXPECT_EQ(wiring.live.failure, failure);
            EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Graphics);
            EXPECT_TRUE(machine.FrameWindow == shown);
            EXPECT_EQ(machine.LinkTable[2].defined, 1) << "the links shown stay";
            EXPECT_EQ(machine.History.pages.size(), 2u);
            EXPECT_EQ(machine.History.shown, 1u);
        });
    };
    const int code = RunSteps({
        Key('1'),
        Edit("TEXTY/P1", "one#t1P2##t2NEW#"),
        Redraw(),
        Then([&] { shown = machine.FrameWindow; }),
        Key('2'),
        staysOnP1("CHYBA! Textovy soubor TEXTY\\NEW nelze otevrit!"),
        Remove("MENU.BRT"),
        [] { RequestHistoryStep(machine, -1); },
        staysOnP1("CHYBA! Textovy soubor menu.brt nelze otevrit!"),
        Edit("TEXTY/NEW", "new page"),
        Key('2'),
        Then([] {
            EXPECT_EQ(RowText(0), "new page");
            EXPECT_EQ(wiring.live.failure, "");
            EXPECT_EQ(machine.History.pages.size(), 3u);
        }),
    });
    EXPECT_EQ(code, 0) << host.ConsoleOutput();
}

// Outside --watch, the same link ends the run as the book's readers know it.
TEST_F(LiveRedrawTest, WithoutALiveBookALinkToAMissingPageEndsTheRun) {
    wiring.live.active = false;
    WriteFile("TEXTY/P1", "one#t2NEW#");
    EXPECT_EQ(RunSteps({Key('1'), Key('2'), Then([] { ADD_FAILURE() << "the run goes on"; })}), 1);
    EXPECT_NE(host.ConsoleOutput().find("CHYBA! Textovy soubor TEXTY\\NEW nelze otevrit!"),
              std::string::npos)
        << host.ConsoleOutput();
}

// A page edited again while its redraw reads it: that redraw stops at its next file operation,
// before the rest of the page (a picture at its end), and the latest edit is drawn.
TEST_F(LiveRedrawTest, ARedrawGivesWayToTheNextEdit) {
    wiring.hostPollInterval = {};
    const std::string longPage =
        "old" + std::string(4 * TextStream::kBufferSize, ' ') + "#oSTARA#0#0#";
    bool editedAgain = false;
    const int code   = RunSteps({
          Key('1'),
          Edit("TEXTY/P1", longPage),
          Then([&] {
            host.onPoll = [&] {
                // Once the redraw reads the long page: the author saves again.
                if (editedAgain || !wiring.live.redrawing ||
                    host.EventsStartingWith("open TEXTY\\P1").size() < 2) {
                    return;
                }
                editedAgain = true;
                // Saved as editors save: a new file in the old one's place, which the redraw
                // could go on reading to its end.
                WriteFile("TEXTY/P1.NEW", "latest#t1P2#");
                std::filesystem::rename(root / "TEXTY/P1.NEW", root / "TEXTY/P1");
                RequestRedraw(machine);
            };
        }),
          Redraw(),
          Then([&] {
            EXPECT_TRUE(editedAgain);
            EXPECT_EQ(RowText(0), "latest");
            EXPECT_EQ(wiring.live.failure, "");
            EXPECT_EQ(host.EventsStartingWith("open-failed OBRAZKY").size(), 0u)
                << "the redraw given way to went on to the end of the page";
            EXPECT_EQ(host.EventsStartingWith("open TEXTY\\P1").size(), 3u);
        }),
          Key('1'),
          Then([] { EXPECT_EQ(RowText(0), "two"); }),
    });
    EXPECT_EQ(code, 0) << host.ConsoleOutput();
}

TEST_F(LiveRedrawTest, ABreakDuringARedrawStillEndsTheRun) {
    wiring.hostPollInterval = {};
    const int code          = RunSteps({
                 Key('1'),
                 Then([this] { host.onPoll = [] { NoteBreak(machine); }; }),
                 Redraw(),
    });
    EXPECT_EQ(code, 255);
}

TEST_F(LiveRedrawTest, WithoutALiveBookARedrawShowsThePageOnly) {
    wiring.live.active = false;
    EXPECT_EQ(RunSteps({Key('1'), Edit("FONT.PAL", "0 0 0\r\n200 100 40"), Redraw()}), 0);
    EXPECT_EQ(host.EventsStartingWith("open FONT.PAL").size(), 1u);
    EXPECT_EQ(host.EventsStartingWith("open TEXTY\\P1").size(), 2u);
}

}  // namespace
}  // namespace ctecka
