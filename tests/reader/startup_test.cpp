/*
 * Checks the start-up as the host sees it: the order of files, pauses, messages and mode switches,
 * and the exit code when something is missing. Each test writes a full set of start-up files,
 * spoils one condition if it needs to, runs the reader and compares the recorded events. A missing
 * file ends the run with code 1 before any mode switch, a missing graphics mode with code 2 after
 * all files are read.
 */
#include "reader/startup.h"

#include <gtest/gtest.h>

#include "reader/reader.h"
#include "resources/palette.h"
#include "runtime/machine.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

using testing::ExitCodeOf;

class StartUpTest : public testing::BookTest {
  protected:
    // The events of the start-up, without the title line.
    std::vector<std::string> Events() const {
        // Works on a copy, so the title line can still be checked in host.events.
        std::vector<std::string> events = host.events;
        events.erase(events.begin());
        return events;
    }
};

// The pauses add up to 333 + 4 * 111 + 99 + 77 = 953. The start page is opened twice, first as a
// check and then, after the switch to graphics, to be shown.
TEST_F(StartUpTest, RunsInExactlyThisOrderWithItsPauses) {
    WriteStartUpFiles();
    host.SetKeys("esc");
    EXPECT_EQ(RunReaderToExitCode(), 0);
    const std::vector<std::string> expected = {
        "pause 333",
        "open MENU.BRT",
        "pause 111",
        "close",
        "open FONT.PAL",
        "pause 111",
        "close",
        "open GRAFIKA.PAL",
        "pause 111",
        "close",
        "open FONTY.OBR",
        "pause 111",
        "console Inicializuji ...\n",
        "pause 99",
        "close",
        "pause 77",
        "graphics",
        "open menu.brt",
        "close",
        "text",
    };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(host.totalPause, 953u);
    EXPECT_EQ(host.events.front(), "console " + std::string(kTitleLine) + "\n");
}

// Entry 24 has a red value and entry 25 a green one, so an entry stored one place off at that
// border would show.
TEST_F(StartUpTest, ProgramsEveryColourRegisterFromBothPaletteFiles) {
    WriteStartUpFiles();
    EXPECT_EQ(RunReaderToExitCode(), 0);
    EXPECT_EQ(machine.DacRegisters[10], (DacRegister{25, 0, 0}));   // 100 / 4
    EXPECT_EQ(machine.DacRegisters[24], (DacRegister{60, 0, 0}));   // 240 / 4
    EXPECT_EQ(machine.DacRegisters[25], (DacRegister{0, 6, 0}));    // 25 / 4 rounds to 6
    EXPECT_EQ(machine.DacRegisters[255], (DacRegister{0, 64, 0}));  // 255 gives 64
}

struct MissingCase {
    const char* file;
    std::vector<std::string> opened;  // the files opened before the failure
    bool initialising;                // whether "Inicializuji ..." was written
};

// The files are opened in a fixed order, so the opens recorded before the failure show where it
// stopped; the missing file itself is not among them.
TEST_F(StartUpTest, AMissingStartUpFileEndsItThereWithExitCodeOne) {
    const MissingCase cases[] = {
        {"MENU.BRT", {}, false},
        {"FONT.PAL", {"open MENU.BRT"}, false},
        {"GRAFIKA.PAL", {"open MENU.BRT", "open FONT.PAL"}, false},
        {"FONTY.OBR", {"open MENU.BRT", "open FONT.PAL", "open GRAFIKA.PAL"}, false},
    };
    for (const auto& c : cases) {
        host.events.clear();
        // Puts back the file removed for the case before, so that exactly one is missing.
        WriteStartUpFiles();
        std::filesystem::remove(root / c.file);
        EXPECT_EQ(RunReaderToExitCode(), 1) << c.file;
        EXPECT_EQ(host.EventsStartingWith("open "), c.opened) << c.file;
        EXPECT_EQ(host.ConsoleOutput(),
                  std::string(kTitleLine) + "\nCHYBA! Nenalezen soubor " + c.file + "!\n");
        EXPECT_TRUE(host.EventsStartingWith("graphics").empty());
        EXPECT_TRUE(host.EventsStartingWith("text").empty()) << "no mode switch";
    }
}

// The lower-case "open m" matches the opening of the page, not the earlier check under the name in
// capitals.
TEST_F(StartUpTest, StartPageIsFoundInAnyLetterCase) {
    WriteStartUpFiles();
    std::filesystem::rename(root / "MENU.BRT", root / "mEnU.bRt");
    WriteFile("mEnU.bRt", "#t1X#");
    EXPECT_EQ(RunReaderToExitCode(), 0);
    EXPECT_EQ(host.EventsStartingWith("open m").size(), 1u);
}

// Four opens are the start-up files alone: the start page is never shown. The message is the last
// event, so it comes after any return to text mode.
TEST_F(StartUpTest, WithoutAGraphicsModeEndsWithExitCodeTwoInTextMode) {
    WriteStartUpFiles();
    host.graphicsAvailable = false;
    EXPECT_EQ(RunReaderToExitCode(), 2);
    EXPECT_EQ(host.EventsStartingWith("open ").size(), 4u);
    EXPECT_EQ(host.ConsoleOutput(),
              std::string(kTitleLine) +
                  "\nInicializuji ...\nCHYBA! Nelze inicializovat videomod VESA 320x200x256!\n");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(host.events.back(),
              "console CHYBA! Nelze inicializovat videomod VESA 320x200x256!\n");
}

}  // namespace
}  // namespace ctecka
