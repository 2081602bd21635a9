// Which entry a name from a book opens among the names a copy of the book may have: the bytes
// DOS wrote, their UTF-8 form, the UTF-8 form of the same bytes read as code page 437, each in
// any letter case as DOS folds it.

#include "runtime/name_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/cp852.h"
#include "support/book_fixture.h"

namespace ctecka {

// Shown in failures; found by argument-dependent lookup, so beside NameMatch.
void PrintTo(const NameMatch& match, std::ostream* out) {
    static constexpr const char* kRenderings[] = {"same bytes", "UTF-8", "UTF-8 of 437"};
    static constexpr const char* kCases[]      = {"exact", "ASCII case", "Czech case"};
    *out << "#" << match.entry << " " << kRenderings[static_cast<int>(match.rendering)] << " "
         << kCases[static_cast<int>(match.letterCase)];
}

namespace {

using testing::Cp852;

TEST(Cp852Upper, FoldsTheCzechLettersAndLeavesEverythingElse) {
    for (const auto& [small, capital] :
         std::vector<std::pair<std::string, std::string>>{{"áčďéěíňóřšťúůýž", "ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"},
                                                          {"äöüłąęśźż", "ÄÖÜŁĄĘŚŹŻ"},
                                                          {"menu.brt", "MENU.BRT"}}) {
        EXPECT_EQ(Cp852Upper(Cp852(small)), Cp852(capital)) << small;
        EXPECT_EQ(Cp852Upper(Cp852(capital)), Cp852(capital)) << capital;
    }
    // Nothing without a capital of its own in the code page changes: ß, signs, box drawing.
    for (const std::string_view same : {"ß", "§÷¤°", "░▒▓│┤", "0-9_~"}) {
        EXPECT_EQ(Cp852Upper(Cp852(same)), Cp852(same)) << same;
    }
    // Folding twice is folding once.
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint8_t upper = Cp852Upper(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(Cp852Upper(upper), upper) << byte;
    }
}

TEST(Cp437, EveryByteHasACharacterOfItsOwnAndReadsAsLinuxShowsDosNames) {
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte) << byte;
    }
    EXPECT_EQ(UnicodeToCp437(U'Ř'), std::nullopt);
    // ŘEKA and ŠÍPY as DOS wrote them in code page 852, shown through code page 437.
    std::string shown;
    for (const char c : Cp852("ŘEKA ŠÍPY")) {
        AppendUtf8(shown, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
    EXPECT_EQ(shown, "ⁿEKA µ╓PY");
}

TEST(MatchEntryName, FindsEachRenderingInEachLetterCase) {
    using enum NameRendering;
    using enum NameCase;
    struct Case {
        std::string wanted;  // code page 852 bytes
        std::string entry;
        std::optional<NameMatch> expected;
    };
    const std::string reka        = Cp852("ŘEKA.BRT");
    const std::vector<Case> cases = {
        {reka, reka, NameMatch{.rendering = SameBytes, .letterCase = Exact}},
        {Cp852("řeka.brt"), reka, NameMatch{.rendering = SameBytes, .letterCase = Czech}},
        {Cp852("Řeka.brt"), reka, NameMatch{.rendering = SameBytes, .letterCase = Ascii}},
        {Cp852("řeka.brt"), "řeka.brt", NameMatch{.rendering = Utf8, .letterCase = Exact}},
        {Cp852("řeka.brt"), "ŘEKA.BRT", NameMatch{.rendering = Utf8, .letterCase = Czech}},
        {reka, "Řeka.brt", NameMatch{.rendering = Utf8, .letterCase = Ascii}},
        {reka, "ⁿEKA.BRT", NameMatch{.rendering = Utf8OfCp437, .letterCase = Exact}},
        {Cp852("řeka.brt"), "ⁿEKA.BRT", NameMatch{.rendering = Utf8OfCp437, .letterCase = Czech}},
        {Cp852("ČÁP"), "¼╡P", NameMatch{.rendering = Utf8OfCp437, .letterCase = Exact}},
        {Cp852("čáp"), "¼╡P", NameMatch{.rendering = Utf8OfCp437, .letterCase = Czech}},
        // ü is one byte in both code pages: the earlier rendering is the one it matched in.
        {Cp852("müll"), "MÜLL", NameMatch{.rendering = Utf8, .letterCase = Czech}},
        {"menu.brt", "MENU.BRT", NameMatch{.rendering = SameBytes, .letterCase = Ascii}},
        // Other letters, other lengths, and names that render nothing.
        {Cp852("řeka.brt"), "ěEKA.BRT", std::nullopt},
        {Cp852("řeka.brt"), Cp852("ěEKA.BRT"), std::nullopt},
        {Cp852("řeka.brt"), "REKA.BRT", std::nullopt},
        {reka, "ŘEKA.BRT ", std::nullopt},
        {reka, "ŘEKA.BR", std::nullopt},
        {reka,
         "\xC5\x98"
         "EKA.BR\xC5",
         std::nullopt},
        {Cp852("ß"), "SS", std::nullopt},
        {Cp852("ß"), "ẞ", std::nullopt},
        {"EUR", "€UR", std::nullopt},
        {"", "", NameMatch{.rendering = SameBytes, .letterCase = Exact}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchEntryName(c.wanted, c.entry), c.expected)
            << Cp852ToUtf8(c.wanted) << " for the entry " << c.entry;
    }
}

TEST(MatchingEntries, PreferTheBytesThenUtf8ThenCp437AndTheExactSpellingInEach) {
    const std::vector<std::string> preferred = {
        Cp852("řeka.brt"),  // the very bytes, spelt exactly
        Cp852("ŘEKA.BRT"),  // the very bytes in other case, in byte order of the names
        Cp852("ŘEka.brt"), Cp852("Řeka.brt"), Cp852("řEKA.BRT"),
        "řeka.brt",  // UTF-8, spelt exactly
        "ŘEKA.BRT",  // UTF-8 in other case
        "řEKA.brt",
        "²eka.brt",  // code page 437 (² is the byte of ř), spelt exactly
        "ⁿEKA.BRT",  // code page 437 in other case (ⁿ is the byte of Ř)
    };
    std::vector<std::string> listing = preferred;
    listing.insert(listing.end(), {"REKA.BRT", "reka.brt", "ŘEKA.BRT.BAK", "x"});
    std::mt19937 shuffle(852);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(listing.begin(), listing.end(), shuffle);
        std::vector<std::string> found;
        for (const NameMatch& match : MatchingEntries(Cp852("řeka.brt"), listing)) {
            found.push_back(listing[match.entry]);
        }
        ASSERT_EQ(found, preferred);
        EXPECT_EQ(listing[MatchName(Cp852("řeka.brt"), listing)->entry], preferred.front());
    }
    EXPECT_EQ(MatchName(Cp852("řeka.brt"), std::vector<std::string>{"REKA.BRT"}), std::nullopt);
}

}  // namespace
}  // namespace ctecka
