// What the preview decides without processes: when a burst of saves is built, which changes of
// the source count, and the line of a failed build that the window's title shows.

#include "kit/authoring/preview_build.h"

#include <gtest/gtest.h>

namespace ctecka::kit {
namespace {

using std::chrono::milliseconds;
using Clock = SaveBurst::Clock;

TEST(SaveBurst, BuildsOnceTheSourceIsQuietOrTheBurstHasLastedLongEnough) {
    const Clock::time_point t0{};
    const struct {
        const char* name;
        std::vector<int> changes;  // ms after t0
        int due;                   // ms after t0
    } cases[] = {
        {"one save", {0}, 25},
        {"a save and its backup", {0, 3, 4}, 29},
        {"a burst that goes on", {0, 20, 40, 60, 80, 100, 120, 140}, 150},
    };
    for (const auto& c : cases) {
        SaveBurst burst(milliseconds(25), milliseconds(150));
        EXPECT_FALSE(burst.Due()) << c.name;
        for (const int at : c.changes) burst.Changed(t0 + milliseconds(at));
        ASSERT_TRUE(burst.Due()) << c.name;
        EXPECT_EQ(*burst.Due(), t0 + milliseconds(c.due)) << c.name;
        EXPECT_FALSE(burst.Take(t0 + milliseconds(c.due - 1))) << c.name;
        EXPECT_TRUE(burst.Take(t0 + milliseconds(c.due))) << c.name;
        EXPECT_FALSE(burst.Due()) << c.name << ": built";
        EXPECT_FALSE(burst.Take(t0 + milliseconds(c.due + 500))) << c.name;
        // The next save starts a burst of its own.
        burst.Changed(t0 + milliseconds(1000));
        EXPECT_EQ(*burst.Due(), t0 + milliseconds(1025)) << c.name;
    }
}

TEST(ChangesTheBook, LeavesOutWhatBuildLeavesOut) {
    const struct {
        const char* key;
        bool changes;
    } cases[] = {
        {"MENU.BRT", true},
        {"TEXTY/PRVNI.BRT", true},
        {"OBRAZKY/NEW", true},  // a folder made
        {"TEXTY/.PRVNI.BRT.SWP", false},
        {"TEXTY/PRVNI.BRT~", false},
        {".GIT/INDEX", true},  // a file in it, named plainly: build's own walk decides
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangesTheBook(c.key), c.changes) << c.key;
}

TEST(BuildFailureLine, TakesTheFirstErrorWithoutTheProgramsName) {
    const struct {
        const char* messages;
        const char* line;
    } cases[] = {
        {"ctecka-kit build: warning: a.png: no reachable page draws this picture\n"
         "ctecka-kit build: error: src/MENU.BRT:3:5: link 2 leads to \"TEXTY\\X\"\n"
         "ctecka-kit build: error: src/TEXTY/P:1:1: another\n"
         "ctecka-kit build: nothing was written: 2 errors\n",
         "src/MENU.BRT:3:5: link 2 leads to \"TEXTY\\X\""},
        {"ctecka-kit build: name the BOOK to build: src/ctecka-kit.ini has no setting book\r\n",
         "name the BOOK to build: src/ctecka-kit.ini has no setting book"},
        {"\nsomething else went wrong", "something else went wrong"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFailureLine(c.messages), c.line) << c.messages;
}

}  // namespace
}  // namespace ctecka::kit
