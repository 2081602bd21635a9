#include "runtime/text_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ctecka {
namespace {

// Page text in code page 852: "Příliš žluťoučký kůň úpěl ďábelské ódy. ČERVENÝ Ťuk-ťuk."
const std::string kPage =
    "P\xFD"
    "\xA1"
    "li\xE7"
    " \xA7"
    "lu\x9C"
    "ou\x9F"
    "k\xEC"
    " k\x85"
    "\xE5"
    " \xA3"
    "p\xD8"
    "l \xD4"
    "\xA0"
    "belsk\x82"
    " \xA2"
    "dy. \xAC"
    "ERVEN\xED"
    " \x9B"
    "uk-\x9C"
    "uk.";

struct QueryCase {
    const char* query;
    bool matches;
};

class TextMatchesQueryCase : public ::testing::TestWithParam<QueryCase> {};

TEST_P(TextMatchesQueryCase, FoldsCaseAndDiacriticsAndMatchesWordStarts) {
    EXPECT_EQ(TextMatchesQuery(kPage, GetParam().query), GetParam().matches)
        << "query \"" << GetParam().query << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Queries, TextMatchesQueryCase,
    ::testing::Values(
        // Without the diacritics of the page, and with them.
        QueryCase{"prilis", true}, QueryCase{"kun", true}, QueryCase{"Příliš", true},
        QueryCase{"ďábelské", true},
        // Diacritics the page lacks are folded too: "dabelske" typed with other marks.
        QueryCase{"dàbélskè", true},
        // Case both ways.
        QueryCase{"cerveny", true}, QueryCase{"ČeRvEnÝ", true}, QueryCase{"ZLUTOUCKY", true},
        // Word starts only: a prefix matches, the inside or end of a word does not.
        QueryCase{"zlut", true}, QueryCase{"utoucky", false}, QueryCase{"ky", false},
        QueryCase{"p", true}, QueryCase{"prilisx", false},
        // Non-letters part words, on the page and in the query.
        QueryCase{"tuk", true}, QueryCase{"uk", false}, QueryCase{"ody.", true},
        QueryCase{"dy", false},
        // Several words: every one must start some word, in any order.
        QueryCase{"kun upel", true}, QueryCase{"upel  KUN", true}, QueryCase{"kun pes", false},
        // A query without a word answers nothing.
        QueryCase{"", false}, QueryCase{" .- ", false}));

// Draws `text` into the cells of `row` from `column` on.
void Draw(DrawnText& drawn, std::uint8_t row, std::uint8_t column, std::string_view text) {
    for (const char c : text) drawn.Cell(column++, row, static_cast<std::uint8_t>(c));
}

TEST(DrawnText, AFullRowContinuesTheWordOnTheNextRowAndALineEndPartsIt) {
    DrawnText text;
    // "pro" ends a full row of 39 cells, "utek" begins the next: one word as seen.
    Draw(text, 0, 0, std::string(36, '.') + "pro");
    Draw(text, 1, 0, "utek");
    // "#e" after "auto", then "mat" on the next row: two words.
    Draw(text, 1, 5, "auto");
    text.LineEnd();
    Draw(text, 2, 0, "mat");
    EXPECT_TRUE(TextMatchesQuery(text.Text(), "proutek"));
    EXPECT_FALSE(TextMatchesQuery(text.Text(), "utek"));
    EXPECT_TRUE(TextMatchesQuery(text.Text(), "auto mat"));
    EXPECT_FALSE(TextMatchesQuery(text.Text(), "automat"));
}

TEST(DrawnText, ARowNotFilledToItsEndPartsWordsAndControlBytesDrawNothing) {
    DrawnText text;
    text.Cell(0, 0, 'a');
    text.Cell(1, 0, 'b');
    text.Cell(0, 1, 'c');  // the row below, reached without a full row: a new line
    text.Cell(1, 1, 7);    // a control byte: a blank cell
    text.Cell(2, 1, 'd');
    EXPECT_EQ(text.Text(), "ab c d");
}

}  // namespace
}  // namespace ctecka
