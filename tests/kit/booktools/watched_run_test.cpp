#include "kit/booktools/watched_run.h"

#include <gtest/gtest.h>

#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "support/book_fixture.h"

namespace ctecka::kit {
namespace {

class WatchedRunTest : public testing::BookTest {};

// A run of the reader inside a tool has a machine of its own: whatever was there before, the
// book, the tables and the host, comes back when it ends.
TEST_F(WatchedRunTest, GivesBackTheMachineFromBefore) {
    WriteFile("TEXTY/P", "x");
    machine.LinkTable[4].defined = 1;
    const int bookRoot           = wiring.book.Fd();
    {
        WatchedRun run;
        EXPECT_EQ(wiring.host, &run.host);
        EXPECT_EQ(machine.LinkTable[4].defined, 0);
        EXPECT_EQ(wiring.book.Fd(), -1);
        ASSERT_TRUE(WatchedRun::OpenBook(root.string()));
    }
    EXPECT_EQ(wiring.host, &host);
    EXPECT_EQ(wiring.book.Fd(), bookRoot);
    EXPECT_EQ(ResolveBookName("texty\\p"), "TEXTY/P");
    EXPECT_EQ(machine.LinkTable[4].defined, 1);
}

}  // namespace
}  // namespace ctecka::kit
