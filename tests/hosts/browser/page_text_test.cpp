// The page's text and its links' words, as the browser host gathers them for screen readers.

#include "hosts/browser/page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ctecka {
namespace {

// Feeds `page` as the renderer tells it: "|N" defines link N at the cursor, "\n" is a "#e";
// other bytes are drawn from column `column` of `row` on, each from the next byte of the file.
void Draw(PageText& text, const std::string& page, std::uint64_t offset = 0) {
    std::uint8_t row = 0, column = 0;
    for (std::size_t i = 0; i < page.size(); ++i, ++offset) {
        PageEvent event{.offset = offset, .column = column, .row = row};
        if (page[i] == '|') {
            event.kind = PageEvent::Kind::Link;
            event.code = static_cast<std::uint8_t>(page[++i] - '0');
        } else if (page[i] == '\n') {
            event.kind = PageEvent::Kind::LineEnd;
            ++row;
            column = 0;
        } else {
            event.code = static_cast<std::uint8_t>(page[i]);
            ++column;
        }
        text.Observe(event);
    }
}

TEST(PageText, GathersTextAndTheWordsAfterEachLink) {
    PageText text;
    Draw(text, "Kniha\n|11 Obsah     |22 Jak \x9f\xa1st     Esc Konec\n|3kapitola tri\n|4\n|5");
    EXPECT_EQ(text.Text(), "Kniha 1 Obsah     2 Jak \x9f\xa1st     Esc Konec kapitola tri");
    EXPECT_EQ(text.LinkWords(1), "Obsah");
    EXPECT_EQ(text.LinkWords(2), "Jak \x9f\xa1st") << "two spaces end the words";
    EXPECT_EQ(text.LinkWords(3), "kapitola tri") << "the row's end ends them; no digit to drop";
    EXPECT_EQ(text.LinkWords(4), "") << "nothing drawn after it";
    EXPECT_EQ(text.LinkWords(5), "");
    EXPECT_EQ(text.LinkWords(10), "");
}

TEST(PageText, StartsAgainWithEachPage) {
    PageText text;
    Draw(text, "|1prvni strana", 0);
    Draw(text, "|2druha", 0);
    EXPECT_EQ(text.Text(), "druha");
    EXPECT_EQ(text.LinkWords(1), "") << "the links of the page before are gone";
    EXPECT_EQ(text.LinkWords(2), "druha");
    // The end of the file read again draws nothing new.
    text.Observe({.kind = PageEvent::Kind::Character, .offset = 5, .code = 26, .pastEnd = true});
    EXPECT_EQ(text.Text(), "druha");
}

}  // namespace
}  // namespace ctecka
