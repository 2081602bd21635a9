// The search line of the window's title and the matches it steps through.

#include "hosts/window/search_line.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

TEST(SearchLine, TypingErasingWholeCharactersAndTakingTheQuery) {
    SearchLine line;
    EXPECT_FALSE(line.IsOpen());
    line.Open();
    EXPECT_TRUE(line.IsOpen());
    EXPECT_EQ(line.Title(), "Search: ");
    line.Type(
        "\xC5\x99"
        "eka");           // řeka
    line.Type("\t\x1B");  // control characters are left out
    EXPECT_EQ(line.Title(),
              "Search: \xC5\x99"
              "eka");
    line.Erase();
    line.Erase();
    line.Erase();
    EXPECT_EQ(line.Title(), "Search: \xC5\x99");
    line.Erase();  // both bytes of ř
    EXPECT_EQ(line.Title(), "Search: ");
    line.Erase();  // nothing left: nothing happens
    line.Type("most");
    EXPECT_EQ(line.Take(), "most");
    EXPECT_FALSE(line.IsOpen());
    // Opened again, it starts empty; closed, it forgets what was typed.
    line.Open();
    EXPECT_EQ(line.Title(), "Search: ");
    line.Type("x");
    line.Close();
    EXPECT_FALSE(line.IsOpen());
    line.Open();
    EXPECT_EQ(line.Take(), "");
}

TEST(SearchMatches, StepsThroughThePagesFoundAndWrapsAround) {
    SearchMatches matches;
    EXPECT_FALSE(matches.Searched());
    matches.Found("reka", {"P2", "P1", "P3"});
    EXPECT_TRUE(matches.Searched());
    EXPECT_EQ(matches.Next(), "P2");
    EXPECT_EQ(matches.Notice(), "1 / 3");
    EXPECT_EQ(matches.Next(), "P1");
    EXPECT_EQ(matches.Next(), "P3");
    EXPECT_EQ(matches.Notice(), "3 / 3");
    EXPECT_EQ(matches.Next(), "P2");
    EXPECT_EQ(matches.Notice(), "1 / 3");
    // A new search starts from its first page.
    matches.Found("most", {"P4"});
    EXPECT_EQ(matches.Next(), "P4");
    EXPECT_EQ(matches.Next(), "P4");
    EXPECT_EQ(matches.Notice(), "1 / 1");
    matches.Found("nic", {});
    EXPECT_EQ(matches.Next(), std::nullopt);
    EXPECT_EQ(matches.Notice(), "No match for: nic");
}

}  // namespace
}  // namespace ctecka
