#include "runtime/machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pages/page.h"
#include "runtime/book_files.h"
#include "runtime/navigation.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

using testing::BookTest;

void CountPageEvent(const PageEvent& /*event*/, void* count) {
    ++*static_cast<int*>(count);
}

// A reset is a power-on of the machine alone: every table as it starts, and the machine still
// connected to its host, its book and its watchers, so the next run needs no setting up.
TEST_F(BookTest, AResetClearsEveryTableAndKeepsTheWiring) {
    WriteFile("MENU.BRT", "ab#");
    int pageEvents = 0;
    SetPageObserver(CountPageEvent, &pageEvents);
    wiring.live.active           = true;
    machine.FrameWindow[7]       = 9;
    machine.DacRegisters[3]      = {1, 2, 3};
    machine.CurrentVideoMode     = VideoMode::Graphics;
    machine.LinkTable[4].defined = 1;
    machine.Palette[200].red     = 5;
    machine.FontAtlas[1][2]      = 6;
    machine.KeyQueue.push_back('1');
    RequestHistoryStep(machine, -1);
    machine.History.pages.emplace_back("menu.brt");
    ASSERT_TRUE(machine.SharedStream.Open(BoundedString("MENU.BRT")));
    ASSERT_EQ(machine.OpenStreams, 1);
    const int bookFd = BookRootFd();

    ResetMachine();

    EXPECT_EQ(machine.FrameWindow[7], 0);
    EXPECT_EQ(machine.DacRegisters[3], DacRegister{});
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(machine.LinkTable[4].defined, 0);
    EXPECT_EQ(machine.Palette[200], PaletteEntry{});
    EXPECT_EQ(machine.FontAtlas[1][2], 0);
    EXPECT_TRUE(machine.KeyQueue.empty());
    EXPECT_FALSE(PageRequestPending(machine));
    EXPECT_TRUE(machine.History.pages.empty());
    EXPECT_EQ(machine.OpenStreams, 0) << "the old shared stream is closed";

    EXPECT_EQ(wiring.host, &host);
    EXPECT_TRUE(wiring.live.active);
    EXPECT_EQ(BookRootFd(), bookFd);
    ShowPage(BoundedString("menu.brt"));
    EXPECT_GT(pageEvents, 0) << "the page observer still watches";
    EXPECT_FALSE(host.EventsStartingWith("open menu.brt").empty()) << "the stream observer too";
}

// Whether a folder holds a start page is asked of that folder itself: the machine's book stays
// the one it reads.
TEST_F(BookTest, AFolderIsSearchedWithoutTouchingTheMachinesBook) {
    WriteFile("MENU.BRT", "#");
    WriteFile("other/menu.brt", "#");
    const int bookFd = BookRootFd();
    BookFolder other;
    other.SetRoot(open((root / "other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int page = OpenBookFile(other, "MENU.BRT");
    EXPECT_GE(page, 0);
    if (page >= 0) close(page);
    EXPECT_LT(OpenBookFile(other, "other\\MENU.BRT"), 0) << "names resolve in that folder";
    EXPECT_EQ(BookRootFd(), bookFd);
}

}  // namespace
}  // namespace ctecka
