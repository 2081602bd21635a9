// Outside text in messages: nothing in it reaches the terminal as a control character, and a
// long text is cut short.

#include "runtime/shown_text.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

TEST(ShownText, ShowsControlCharactersInCaretNotation) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    for (const Case& c : {Case{"plain name.bdf", "plain name.bdf"},
                          {"\x1B]0;title\x07", "^[]0;title^G"},
                          {"a\r\nb\tc\x7F", "a^M^Jb^Ic^?"},
                          {"\xC2\x9B"
                           "2J",
                           "<U+009B>2J"},
                          {"\xC2\x80\xC2\x9F", "<U+0080><U+009F>"},
                          {"k\xC5\xAF\xC5\x88", "k\xC5\xAF\xC5\x88"},
                          {"\x85\x1B[2J", "\xC5\xAF^[[2J"},  // code page 852: ů, then ESC
                          {std::string_view("nul\0byte", 8), "nul^@byte"}}) {
        EXPECT_EQ(ShownText(c.text), c.shown) << ::testing::PrintToString(c.text);
    }
}

TEST(ShownText, CutsALongTextAfterItsCharacters) {
    EXPECT_EQ(ShownText(std::string(80, 'x')), std::string(80, 'x'));
    std::string escapes;
    for (int i = 0; i < 80; ++i) escapes += "^[";
    EXPECT_EQ(ShownText(std::string(10'000'000, '\x1B')), escapes + "...");
    std::string letters;
    for (int i = 0; i < 100; ++i) letters += "\xC5\xAF";  // u with a ring, two bytes each
    EXPECT_EQ(ShownText(letters, 3), "\xC5\xAF\xC5\xAF\xC5\xAF...");
}

}  // namespace
}  // namespace ctecka
