// Pages as authors write them, in UTF-8, made into the code page 852 text the reader reads.

#include "kit/make/page_source.h"

#include <gtest/gtest.h>

namespace ctecka::kit {
namespace {

std::string Text(const ConvertedPage& page) {
    return {page.bytes.begin(), page.bytes.end()};
}

TEST(PageSource, ConvertsLettersAndLineEndsToTheReadersBytes) {
    struct Case {
        const char* name;
        std::string_view source;
        std::string_view book;
    };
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
        EXPECT_EQ(page.places.size(), page.bytes.size()) << c.name;
    }
}

TEST(PageSource, WritesTypographicCharactersInPlainFormsAndNotesEachOnce) {
    const ConvertedPage page = ConvertPageSource("„Ano“ – ‚ne‘ — no…\n„x“");
    EXPECT_EQ(Text(page), "\"Ano\" - 'ne' - no...\r\n\"x\"");
    EXPECT_TRUE(page.errors.empty());
    EXPECT_EQ(page.plainCount, 9U);
    std::u32string seen;
    for (const auto& [form, place] : page.plainForms) seen += form.character;
    EXPECT_EQ(seen, U"„“–‚‘—…") << "each character once, in the order first met";
    EXPECT_EQ(page.plainForms.front().second.line, 1);
    EXPECT_EQ(page.plainForms.front().second.column, 1);
}

TEST(PageSource, TellsEveryCharacterWithoutAFormByLineAndColumn) {
    const ConvertedPage page = ConvertPageSource("ab\nčd😀e\n\xFFz€");
    ASSERT_EQ(page.errors.size(), 3U);
    EXPECT_EQ(page.errors[0].first.line, 2);
    EXPECT_EQ(page.errors[0].first.column, 3) << "columns count characters, not bytes";
    EXPECT_EQ(page.errors[0].second, "U+1F600 (😀) is not in code page 852 and has no plain form");
    EXPECT_EQ(page.errors[1].first.line, 3);
    EXPECT_EQ(page.errors[1].first.column, 1);
    EXPECT_NE(page.errors[1].second.find("0xFF is not UTF-8"), std::string::npos);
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

std::string LaidOut(std::string_view source) {
    ConvertedPage page = ConvertPageSource(source);
    LayOutRows(page);
    EXPECT_EQ(page.places.size(), page.bytes.size()) << source;
    return Text(page);
}

// Words of prose end rows before the screen's 39th column would cut them; what the author
// wrote as markup or as a row of its own stays.
TEST(PageSource, LaysProseOutInRowsBrokenBetweenWords) {
    const std::string a36(36, 'a'), a37(37, 'a'), b5(5, 'b'), c39(39, 'c'), long45(45, 'x');
    struct Case {
        const char* name;
        std::string source;
        std::string book;
    };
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

TEST(PageSource, PutsARowEndAtThePlaceOfTheWordItMoves) {
    ConvertedPage page = ConvertPageSource(std::string(36, 'a') + "\nbbbbb");
    LayOutRows(page);
    // 36 a, CR LF, then "#e" before the word of line 2.
    ASSERT_EQ(page.bytes[38], '#');
    EXPECT_EQ(page.places[38].line, 2);
    EXPECT_EQ(page.places[38].column, 1);
}

}  // namespace
}  // namespace ctecka::kit
