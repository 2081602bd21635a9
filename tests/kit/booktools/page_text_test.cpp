// ctecka-kit text: a page's text laid out as its screen shows it, and its links.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/booktools/page_text.h"
#include "support/book_fixture.h"
#include "support/locked_pages.h"

namespace ctecka::testing {
namespace {

// Checks two readings of a page: the text or link list that kit::ShowPageText returns, and the
// search words that kit::SearchWords gathers from drawing events. The layout cases write a page
// into a book on disk and read it back through TextOf, while the word cases need no book, since
// Cells makes the events by hand and WordsOf feeds them in. The remaining tests cover what
// surrounds the text: links, a picture or page that cannot be opened, finding the book from a
// path, and pages that are locked.
class PageTextTest : public BookTest {
  protected:
    // Asks for the page in lower case although the file is written in capitals, so each test that
    // goes through here also relies on names matching regardless of case.
    kit::TextOutcome TextOf(const std::string& page, bool links = false) {
        WriteStartUpFiles();
        WriteFile("MENU.BRT", page);
        return kit::ShowPageText({.page = "menu.brt", .book = root.string(), .links = links});
    }
};

struct TextCase {
    const char* name;
    // The bytes as they stand in the file, in code page 852; the expected text below is UTF-8.
    std::string page;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failure would not be labelled by the case's name.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class PageTextLayout : public PageTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PageTextLayout, FollowsTheScreen) {
    const kit::TextOutcome outcome = TextOf(GetParam().page);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, GetParam().text);
}

// Exactly one full screen row: the 40th character is the first to land on the next row.
const std::string k39(39, 'x');

// A full row has already moved the position to the next one, so a #e right after it ends that
// still empty row: 39 x's, "#e" and "C" give the x's, an empty row, then "C". The case names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageTextLayout,
    ::testing::Values(
        TextCase{"line_end", "AB#eC", "AB\nC\n"},
        TextCase{"wraps_after_39_cells", k39 + "yz", k39 + "\nyz\n"},
        TextCase{"line_end_after_a_full_row_leaves_an_empty_row", k39 + "#eC", k39 + "\n\nC\n"},
        TextCase{"empty_rows_at_the_top_stay", "#e#eX", "\n\nX\n"},
        // The file's own line breaks take no cell; the second CR of an empty line takes one.
        TextCase{"line_breaks_of_the_file", "Ahoj\r\nsvete\r\n\r\nB\r\n", "Ahojsvete B\n"},
        TextCase{"code_page_852_as_utf8", "\xA0\xD8\x9F\xD4 \x85", "áěčď ů\n"},
        TextCase{"links_take_no_cell", "A#t1P2#B", "AB\n"},
        TextCase{"other_hash_pairs_are_text", "##a#E", "##a#E\n"},
        TextCase{"blanks_at_row_ends_go", "A   #eB  \r\n", "A\nB\n"},
        TextCase{"empty_page", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& c) { return c.param.name; });

// Cell events drawing `text` on `row` from `column` on.
std::vector<kit::WatchedEvent> Cells(std::uint8_t row, std::uint8_t column, std::string_view text,
                                     bool pastEnd = false) {
    // The row never changes here and nothing wraps at column 39; a text that runs on to the next
    // row needs a second call. The cast keeps bytes above 0x7F, such as 0xA0, from turning
    // negative where char is signed.
    std::vector<kit::WatchedEvent> events;
    for (const char c : text) {
        events.push_back({.kind    = PageEvent::Kind::Character,
                          .column  = column++,
                          .row     = row,
                          .code    = static_cast<std::uint8_t>(c),
                          .pastEnd = pastEnd});
    }
    return events;
}

const kit::WatchedEvent kLineEnd{.kind = PageEvent::Kind::LineEnd};

// The parts are fed one after another into a single collector, so where one part ends means
// nothing by itself: only the events' positions and kinds can split a word.
std::vector<std::string> WordsOf(const std::vector<std::vector<kit::WatchedEvent>>& parts) {
    kit::SearchWords words;
    for (const auto& part : parts) {
        for (const kit::WatchedEvent& event : part) words.Add(event);
    }
    return words.Finish();
}

struct WordsCase {
    const char* name;
    std::vector<std::vector<kit::WatchedEvent>> events;
    std::vector<std::string> words;
};

void PrintTo(const WordsCase& c, std::ostream* out) {
    *out << c.name;
}

// Shares its name with the class under test, which therefore has to be written kit::SearchWords
// throughout.
class SearchWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(SearchWords, PartsAndFoldsAsTheSearchDoes) {
    EXPECT_EQ(WordsOf(GetParam().events), GetParam().words);
}

// 36 dots and "pro" fill columns 0 to 38, so "utek" at the start of row 1 continues the word. In
// the past-the-end case "cd" directly follows "ab", so drawing it would give "abcd". Literals are
// split after \x07 and \xA0 because a hex escape would swallow the letters behind it that are hex
// digits.
INSTANTIATE_TEST_SUITE_P(
    Pages, SearchWords,
    ::testing::Values(
        WordsCase{"a_full_row_continues_the_word",
                  {Cells(0, 0, std::string(36, '.') + "pro"), Cells(1, 0, "utek")},
                  {"proutek"}},
        WordsCase{"a_line_end_after_a_full_row_parts_it",
                  {Cells(0, 0, std::string(35, '.') + "auto"), {kLineEnd}, Cells(1, 0, "mat")},
                  {"auto", "mat"}},
        WordsCase{"a_row_not_filled_parts", {Cells(0, 0, "ab"), Cells(1, 0, "cd")}, {"ab", "cd"}},
        WordsCase{"a_gap_in_the_row_parts", {Cells(0, 0, "ab"), Cells(0, 3, "cd")}, {"ab", "cd"}},
        WordsCase{"a_control_byte_parts",
                  {Cells(0, 0,
                         "ab\x07"
                         "cd")},
                  {"ab", "cd"}},
        WordsCase{"folded_sorted_each_once",
                  {Cells(0, 0,
                         "K\x85\xE5 kun, \xA6\xA0"
                         "ba KUN")},
                  {"kun", "zaba"}},
        WordsCase{"cells_past_the_end_are_not_drawn",
                  {Cells(0, 0, "ab"), Cells(0, 2, "cd", true)},
                  {"ab"}},
        WordsCase{"an_empty_page", {}, {}}),
    [](const ::testing::TestParamInfo<WordsCase>& c) { return c.param.name; });

TEST(SearchWordsBounds, AWordKeepsItsFirstLettersAndAPageItsFirstWords) {
    // Both pieces lie on one row without a gap, so they form one word. The 30 letters over the
    // limit must vanish, not come back as a second word.
    const std::string longWord(kit::SearchWords::kLongestWord + 30, 'a');
    EXPECT_EQ(WordsOf({Cells(0, 0, longWord.substr(0, 30)), Cells(0, 30, longWord.substr(30))}),
              std::vector<std::string>{std::string(kit::SearchWords::kLongestWord, 'a')});

    // Words of letters only: "b", "c", ..., "ba", "bb", ...; each on a row of its own.
    const auto wordNumber = [](std::size_t n) {
        std::string word;
        // Base 26 with 'a' as zero: 1 gives "b", 25 gives "z", 26 gives "ba". No word starts with
        // 'a', so different numbers give different words; 0 would give an empty one.
        for (; n > 0; n /= 26) word.insert(word.begin(), static_cast<char>('a' + n % 26));
        return word;
    };
    kit::SearchWords words;
    const std::size_t drawn = kit::SearchWords::kMostWords + 50;
    for (std::size_t n = 1; n <= drawn; ++n) {
        // The cast may wrap the row from 255 to 0, which does no harm: neighbouring words still
        // lie on different rows, and that is what parts them.
        for (const auto& event : Cells(static_cast<std::uint8_t>(n), 0, wordNumber(n))) {
            words.Add(event);
        }
    }
    const std::vector<std::string> kept = words.Finish();
    ASSERT_EQ(kept.size(), kit::SearchWords::kMostWords);
    // The binary searches rely on Finish returning the words sorted. The words kept are the first
    // ones drawn, not the first in the alphabet.
    EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), wordNumber(1)));
    EXPECT_TRUE(
        std::binary_search(kept.begin(), kept.end(), wordNumber(kit::SearchWords::kMostWords)));
    EXPECT_FALSE(std::binary_search(kept.begin(), kept.end(), wordNumber(drawn)));

    // The next page starts afresh.
    for (const auto& event : Cells(0, 0, "dalsi")) words.Add(event);
    EXPECT_EQ(words.Finish(), std::vector<std::string>{"dalsi"});
}

TEST_F(PageTextTest, LinksListsTheLastTargetOfEachDigitInDigitOrder) {
    // Digit 3 is set to P2 and later to "Q\r\n"; the later target wins, and digit 1 is listed
    // before it although it was set in between. Control bytes are shown as ^M and ^J, which keeps
    // each link on one line.
    EXPECT_EQ(TextOf("#t3P2#x#t1X##t3Q\r\n#", true).output, "1 X\n3 Q^M^J\n");
}

TEST_F(PageTextTest, APictureThatCannotBeOpenedEndsTheTextWhereTheReaderEnds) {
    // "CD" comes after the missing picture and so is never drawn, but the "AB" before it is still
    // given along with exit code 1.
    const kit::TextOutcome outcome = TextOf("AB#oNONE#1#2#CD");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "AB\n");
    EXPECT_EQ(outcome.error,
              "the reader stops on this page: CHYBA! Soubor OBRAZKY\\NONE nelze otevrit!");
}

TEST_F(PageTextTest, APagePathFindsItsBookAboveIt) {
    WriteStartUpFiles();
    WriteFile("TeXtY/sub/P5", "Pet#oPIC#0#0#");
    WriteFile("ObRaZkY/pic", PictureFile(1, 1, {1}));
    // No book is named, so it must be found two folders above the page. Exit code 0 also shows
    // that the picture was opened from that book, as a missing one would give 1.
    const kit::TextOutcome outcome = kit::ShowPageText({.page = (root / "TeXtY/sub/P5").string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
    EXPECT_EQ(outcome.output, "Pet\n");
}

TEST_F(PageTextTest, APageThatCannotBeOpenedCannotBeRead) {
    WriteStartUpFiles();
    const kit::TextOutcome outcome =
        kit::ShowPageText({.page = "TEXTY\\NONE", .book = root.string()});
    // Code 2 means the page itself could not be read, unlike the 1 for a page whose text breaks
    // off partway.
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.output, "");
}

// One page's text and links need its own file alone: none of the book's other pages, and no
// listing of its folder, so they come out the same when those cannot be read or listed.
TEST_F(PageTextTest, OnePageNeedsNoOtherPageNorAListingOfItsFolder) {
    WriteStartUpFiles();
    WriteLockablePages(root);
    // The two spellings differ in case, so at least one is not the file's exact name and must be
    // resolved without listing the folder.
    for (const char* name : {"TEXTY\\P2", "TEXTY\\p2"}) {
        for (const bool links : {false, true}) {
            SCOPED_TRACE(std::string(name) + (links ? " --links" : ""));
            const kit::TextRequest request{.page = name, .book = root.string(), .links = links};
            const kit::TextOutcome open = kit::ShowPageText(request);
            ASSERT_EQ(open.exitCode, 0) << open.error;
            // Guards the comparison below, which two empty outputs would pass.
            ASSERT_NE(open.output, "");
            const std::optional<kit::TextOutcome> locked = WithOtherPagesLocked<kit::TextOutcome>(
                root, [&] { return kit::ShowPageText(request); });
            // Mode 111 lets files be opened by name but not listed; a privileged user is not held
            // back by it, and then the test would prove nothing. The skip leaves the whole test,
            // not just this round.
            if (!locked) GTEST_SKIP() << "a folder of mode 111 can still be listed here";
            EXPECT_EQ(locked->exitCode, 0) << locked->error;
            EXPECT_EQ(locked->output, open.output);
        }
    }
}

}  // namespace
}  // namespace ctecka::testing
