// Pages as authors write them, in UTF-8, made into the code page 852 text the reader reads.

#include "kit/make/page_source.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ctecka::kit {
namespace {

// Checks how an author's page becomes the reader's text in two steps: ConvertPageSource makes the
// bytes, then LayOutRows changes that same page in place. Text and the two LaidOut helpers turn
// the result into a string, so that a case compares whole outputs byte for byte. A page also
// carries a place, a line and column counted from 1, for each of its bytes, and both steps have to
// keep the two lists equally long. The cases that break words read the Czech patterns installed
// under /usr/share/hyphen, so they need those on the machine.
std::string Text(const ConvertedPage& page) {
    return {page.bytes.begin(), page.bytes.end()};
}

TEST(PageSource, ConvertsLettersAndLineEndsToTheReadersBytes) {
    struct Case {
        const char* name;
        std::string_view source;
        std::string_view book;
    };
    // The Czech literal is split after \xAC because a hex escape takes in every hex digit that
    // follows it, and the letter e is one.
    const Case cases[] = {
        {"LF becomes CR LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"a CR alone stays the byte it is", "a\rb", "a\rb"},
        {"Czech letters become their code page 852 bytes", "Čeština ů",
         "\xAC"
         "e\xE7tina \x85"},
        {"a byte order mark is dropped", "\xEF\xBB\xBFx", "x"},
        {"markup is text like any other", "#t1P2#1#e", "#t1P2#1#e"},
    };
    for (const Case& c : cases) {
        const ConvertedPage page = ConvertPageSource(c.source);
        EXPECT_EQ(Text(page), c.book) << c.name;
        EXPECT_TRUE(page.errors.empty()) << c.name;
        EXPECT_TRUE(page.plainForms.empty()) << c.name;
        // Holds even where lengths change: an added CR needs a place of its own, and a dropped
        // byte order mark must leave none behind.
        EXPECT_EQ(page.places.size(), page.bytes.size()) << c.name;
    }
}

TEST(PageSource, WritesTypographicCharactersInPlainFormsAndNotesEachOnce) {
    const ConvertedPage page = ConvertPageSource("„Ano“ – ‚ne‘ — no…\n„x“");
    EXPECT_EQ(Text(page), "\"Ano\" - 'ne' - no...\r\n\"x\"");
    EXPECT_TRUE(page.errors.empty());
    // Counts every replacement, repeats included: seven on the first line and the two quotes again
    // on the second, while plainForms has seven entries.
    EXPECT_EQ(page.plainCount, 9U);
    std::u32string seen;
    for (const auto& [form, place] : page.plainForms) seen += form.character;
    EXPECT_EQ(seen, U"„“–‚‘—…") << "each character once, in the order first met";
    EXPECT_EQ(page.plainForms.front().second.line, 1);
    EXPECT_EQ(page.plainForms.front().second.column, 1);
}

TEST(PageSource, TellsEveryCharacterWithoutAFormByLineAndColumn) {
    // Three characters fail on two lines, so conversion has to go on after an error instead of
    // stopping at the first.
    const ConvertedPage page = ConvertPageSource("ab\nčd😀e\n\xFFz€");
    ASSERT_EQ(page.errors.size(), 3U);
    EXPECT_EQ(page.errors[0].first.line, 2);
    // The letter č is column 1 and d column 2. As č takes two bytes in UTF-8, counting bytes would
    // give 4 here.
    EXPECT_EQ(page.errors[0].first.column, 3) << "columns count characters, not bytes";
    EXPECT_EQ(page.errors[0].second, "U+1F600 (😀) is not in code page 852 and has no plain form");
    EXPECT_EQ(page.errors[1].first.line, 3);
    EXPECT_EQ(page.errors[1].first.column, 1);
    EXPECT_NE(page.errors[1].second.find("0xFF is not UTF-8"), std::string::npos);
    // The bad byte counts as one column and z as the second, which puts the euro sign in the
    // third.
    EXPECT_EQ(page.errors[2].first.column, 3);
}

TEST(PageSource, KnowsWhereEachByteOfTheBookCameFrom) {
    const ConvertedPage page = ConvertPageSource("x…\r\ny");
    // x . . . CR LF y
    ASSERT_EQ(page.places.size(), 7U);
    EXPECT_EQ(page.places[1].column, 2);
    EXPECT_EQ(page.places[3].column, 2) << "the plain form's bytes are the character's place";
    EXPECT_EQ(page.places[4].column, 3) << "the line end is at the end of its line";
    EXPECT_EQ(page.places[6].line, 2);
    EXPECT_EQ(page.places[6].column, 1);
}

// The length check sits in the helper, so every layout case also proves that inserted row ends got
// places and dropped spaces lost theirs.
std::string LaidOut(std::string_view source) {
    ConvertedPage page = ConvertPageSource(source);
    LayOutRows(page);
    EXPECT_EQ(page.places.size(), page.bytes.size()) << source;
    return Text(page);
}

// Words of prose end rows before the screen's 39th column would cut them; what the author
// wrote as markup or as a row of its own stays.
TEST(PageSource, LaysProseOutInRowsBrokenBetweenWords) {
    // The number in each name is its length in cells, to be added up against a row of 39.
    const std::string a36(36, 'a'), a37(37, 'a'), b5(5, 'b'), c39(39, 'c'), long45(45, 'x');
    struct Case {
        const char* name;
        std::string source;
        std::string book;
    };
    // A word stays if the row's cells, one space and the word come to 39 at most. After 36
    // letters, "##" makes 36 + 1 + 2 = 39 and stays; five letters make 42, so "#e" takes the place
    // of the space.
    const Case cases[] = {
        {"a word that would run past the row starts the next", a36 + " " + b5, a36 + "#e" + b5},
        {"a word that fits stays", "Kůň zafrkal", "K\x85\xE5 zafrkal"},
        {"a word longer than a row starts a row and runs on", "ab " + long45 + " cd",
         "ab#e" + long45 + " cd"},
        {"a word filling its row leaves no space before the next", c39 + " dd", c39 + "dd"},
        {"an explicit #e is kept and starts the count again", a36 + "#e" + b5 + " " + a36,
         a36 + "#e" + b5 + "#e" + a36},
        {"a link takes no cell", a36 + " #t1" + long45 + "#1", a36 + " #t1" + long45 + "#1"},
        {"a link stays with its word when the word moves", a37 + " #t1P#12", a37 + "#e#t1P#12"},
        {"a picture takes no cell", "#oOKNO.OBR#116#84#" + a36 + " bb",
         "#oOKNO.OBR#116#84#" + a36 + " bb"},
        {"## takes two cells", a36 + " ##", a36 + " ##"},
        {"## takes two cells, not one", a37 + " ##", a37 + "#e##"},
        {"a line break within a paragraph is a space", "ab\ncd\n", "ab\r\n cd\r\n"},
        {"a line that begins with a space takes no other", "ab\n cd", "ab\r\n cd"},
        {"after #e a line break adds nothing", "ab#e\ncd", "ab#e\r\ncd"},
        {"a blank line ends the row and leaves an empty one", "ab\n\ncd", "ab\r\n#e#e\r\ncd"},
        {"blank lines are one break", "ab\n\n  \n\ncd", "ab\r\n#e#e\r\ncd"},
        {"after #e a blank line leaves one empty row", "ab#e\n\ncd", "ab#e\r\n#e\r\ncd"},
        {"spaces indent a row", "    ab#e\n  cd", "    ab#e\r\n  cd"},
        {"spaces at a line's end are dropped", "ab   \ncd", "ab\r\n cd"},
    };
    for (const Case& c : cases) EXPECT_EQ(LaidOut(c.source), c.book) << c.name;
}

std::string LaidOut(std::string_view source, const Hyphenation& hyphenation) {
    ConvertedPage page = ConvertPageSource(source);
    LayOutRows(page, hyphenation);
    EXPECT_EQ(page.places.size(), page.bytes.size()) << source;
    return Text(page);
}

// Lets expected rows be written in readable UTF-8. It applies the conversion alone, without
// layout, so row ends in the expectation must be spelled out as "#e".
std::string Cp852(std::string_view utf8) {
    return Text(ConvertPageSource(utf8));
}

// A word that would leave its row a few cells short is broken at its last break point that
// fits, by the system's Czech patterns ("nejkrásnější-ho", "hyper-tex-tová").
TEST(PageSource, HyphenatesACzechWordWhereThatFillsTheRow) {
    const Hyphenation czech = Hyphenation::Czech("/usr/share/hyphen");
    // Stops the test here, since without patterns the words would move whole and the cases below
    // would fail for a misleading reason.
    ASSERT_TRUE(czech.Loaded()) << "the Czech patterns of the package hyphen-cs";
    const std::string a24(24, 'a'), a25(25, 'a'), a26(26, 'a'), a27(27, 'a'), a30(30, 'a');
    const std::string a35(35, 'a'), a36(36, 'a');
    struct Case {
        const char* name;
        std::string source;
        std::string book;  // in UTF-8
    };
    // After 27 letters and a space 11 cells are left: "hypertextová" needs 12, "hypertex-" only 9,
    // so it breaks there and "#e" ends the row at 37. After 25 letters "nejkrásnější-" fills cells
    // 27 to 39 exactly, and a full row needs no "#e".
    const Case cases[] = {
        {"the piece and its hyphen fill the row: no row end", a25 + " nejkrásnějšího",
         a25 + " nejkrásnější-ho"},
        {"a capital letter breaks alike", a25 + " Nejkrásnějšího", a25 + " Nejkrásnější-ho"},
        {"the last break point that fits", a27 + " hypertextová", a27 + " hypertex-#etová"},
        {"an earlier one where the last does not fit", a30 + " hypertextová",
         a30 + " hyper-#etextová"},
        {"punctuation stays with its piece", a24 + " (nejkrásnějšího).",
         a24 + " (nejkrásnější-ho)."},
        {"no break point fits: the word moves", a26 + " nejkrásnějšího", a26 + "#enejkrásnějšího"},
        {"fewer than 4 cells left: the word moves", a35 + " hypertextová", a35 + "#ehypertextová"},
        {"a word that fits stays whole", a24 + " hypertextová", a24 + " hypertextová"},
        {"a word with a hyphen moves", a27 + " hyper-textová", a27 + "#ehyper-textová"},
        {"a word with a link is never broken", a27 + " hypertextová#t1P#1",
         a27 + "#ehypertextová#t1P#1"},
        {"a word with markup moves", a27 + " hyper##textová", a27 + "#ehyper##textová"},
        {"a word with digits moves", a27 + " hypertextová2", a27 + "#ehypertextová2"},
        {"a word longer than a row still runs on", a36 + "#e" + std::string(45, 'x'),
         a36 + "#e" + std::string(45, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(LaidOut(c.source, czech), Cp852(c.book)) << c.name;
}

// Without patterns, or with hyphenation off, the same words move whole to the next row.
TEST(PageSource, LaysOutWholeWordsWithoutPatterns) {
    // An existing folder that holds no patterns; creating it again on a later run does no harm.
    const std::string empty = ::testing::TempDir() + "no-hyphenation-patterns";
    std::filesystem::create_directories(empty);
    const Hyphenation missing = Hyphenation::Czech(empty);
    EXPECT_FALSE(missing.Loaded());
    const std::string a25(25, 'a'), a27(27, 'a');
    // Failed loading and a default Hyphenation must behave alike. Both words are one cell too long
    // for the row, 25 + 1 + 14 and 27 + 1 + 12, so they have to move.
    for (const Hyphenation& none : {missing, Hyphenation()}) {
        EXPECT_EQ(LaidOut(a25 + " nejkrásnějšího", none), Cp852(a25 + "#enejkrásnějšího"));
        EXPECT_EQ(LaidOut(a27 + " hypertextová", none), Cp852(a27 + "#ehypertextová"));
        // BreakPoints is given the word in code page 852, where \xA0 is á.
        EXPECT_TRUE(none.BreakPoints("hypertextov\xA0").empty());
    }
}

// The hyphen of a broken word comes from the last letter before it, the row's end from the
// first letter after it.
TEST(PageSource, PutsAHyphenAtThePlaceOfTheLetterBeforeIt) {
    const Hyphenation czech = Hyphenation::Czech("/usr/share/hyphen");
    ASSERT_TRUE(czech.Loaded());
    ConvertedPage page = ConvertPageSource(std::string(27, 'a') + "\nhypertextová");
    LayOutRows(page, czech);
    // 27 a, CR LF, space, "hypertex", "-" at 37, "#e" at 38.
    ASSERT_EQ(page.bytes.at(38), '-');
    // The letters take bytes 0 to 26, CR LF 27 and 28, the space 29 and "hypertex" 30 to 37. The
    // hyphen at 38 therefore has the place of x, column 8, and the "#" after it that of t, column
    // 9.
    EXPECT_EQ(page.places[38].line, 2);
    EXPECT_EQ(page.places[38].column, 8);
    ASSERT_EQ(page.bytes.at(39), '#');
    EXPECT_EQ(page.places[39].column, 9);
}

TEST(PageSource, PutsARowEndAtThePlaceOfTheWordItMoves) {
    ConvertedPage page = ConvertPageSource(std::string(36, 'a') + "\nbbbbb");
    LayOutRows(page);
    // 36 a, CR LF, then "#e" before the word of line 2.
    ASSERT_EQ(page.bytes[38], '#');
    // The "#e" stands where the line break's space would have been, and it takes the place of the
    // first b, not of the line end before it.
    EXPECT_EQ(page.places[38].line, 2);
    EXPECT_EQ(page.places[38].column, 1);
}

}  // namespace
}  // namespace ctecka::kit
