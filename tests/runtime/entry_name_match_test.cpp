// MatchEntryName: the one rule that picks the entry of a listing that a part of a name opens,
// whether the listing is a folder of the book or a folder of an unpacked archive.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/book_files.h"

namespace ctecka {
namespace {

TEST(MatchEntryName, ExactSpellingFirstThenTheFirstOtherCaseInByteOrder) {
    struct Case {
        std::string wanted;
        std::vector<std::string> listing;
        std::optional<std::string> match;
    };
    const std::vector<Case> cases = {
        {"MENU.BRT", {"menu.brt", "MENU.BRT", "Menu.Brt"}, "MENU.BRT"},
        {"menu.brt", {"menu.BRT", "Menu.brt", "MENU.BRT"}, "MENU.BRT"},
        {"p2", {"P1", "p2x", "P2"}, "P2"},
        {"P2", {"P1", "P22", "p"}, std::nullopt},
        {"x", {}, std::nullopt},
        // Only ASCII letters fold: a code page 852 letter is its own byte.
        {"\xFC"
         "EKA",
         {"\xFD"
          "EKA",
          "\xFD"
          "eka"},
         std::nullopt},
        {"\xFC"
         "eka",
         {"\xFC"
          "EKA"},
         "\xFC"
         "EKA"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(MatchEntryName(each.wanted, each.listing), each.match) << each.wanted;
    }
}

}  // namespace
}  // namespace ctecka
