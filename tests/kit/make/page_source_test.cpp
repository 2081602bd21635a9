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

}  // namespace
}  // namespace ctecka::kit
