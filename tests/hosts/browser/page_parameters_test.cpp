// The reader page's parameters after "#".

#include "hosts/browser/page_parameters.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

TEST(PageParameters, ReadPageKeysAndPauses) {
    // An empty fragment is no error: it gives no page and no keys, and leaves the pauses on.
    const PageParameters none = ParsePageParameters("");
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.page, "");
    EXPECT_TRUE(none.keys.empty());
    EXPECT_TRUE(none.pauses);

    // Both "+" and "%20" decode to a space, so the keys read "3 esc 1" and make three. In the page
    // name the two UTF-8 bytes C5 AF become one byte.
    const PageParameters all = ParsePageParameters("page=D%C5%AFm&keys=3+esc%201&pauses=0");
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.page, "D\x85m");  // ů in code page 852
    // An ASSERT, because the lines below index the three keys.
    ASSERT_EQ(all.keys.size(), 3u);
    EXPECT_EQ(all.keys[0].bytes, std::vector<std::uint8_t>{'3'});
    EXPECT_EQ(all.keys[1].bytes, std::vector<std::uint8_t>{27});
    EXPECT_EQ(all.keys[2].bytes, std::vector<std::uint8_t>{'1'});
    EXPECT_FALSE(all.pauses);

    // A plus key has to be written as %2B, since a bare "+" separates keys.
    EXPECT_EQ(ParsePageParameters("keys=%2B").keys.at(0).bytes, std::vector<std::uint8_t>{'+'});
    EXPECT_EQ(ParsePageParameters("keys=break").keys.at(0).isBreak, true);
    // Empty parts between, before or after the "&" signs are skipped and are no error.
    EXPECT_EQ(ParsePageParameters("&&page=P2&").page, "P2");
    EXPECT_EQ(ParsePageParameters("page=..%5CMENU.BRT").page, "..\\MENU.BRT")
        << "passed on as a link target, for the reader's own name rules";
    EXPECT_TRUE(ParsePageParameters("pauses=1").pauses);
}

TEST(PageParameters, RefuseWhatTheyDoNotUnderstand) {
    struct Case {
        const char* fragment;
        const char* errorHas;
    };
    // The escapes fail at different stages. "%2" is cut short and "%zz" is not hexadecimal, so
    // neither decodes. %E2%82%AC decodes to the euro sign, which code page 852 lacks; %FF is not
    // valid UTF-8; and %0D is a control character.
    for (const Case& c :
         {Case{"pausez=0", "unknown parameter pausez"}, Case{"pauses=2", "pauses must be 0 or 1"},
          Case{"keys=3%2", "not percent-encoded"}, Case{"keys=%zz", "not percent-encoded"},
          Case{"keys=nosuchkey", "keys: "}, Case{"page=%E2%82%AC", "has letters no book can have"},
          Case{"page=%FF", "has letters no book can have"},
          Case{"page=A%0DB", "has letters no book can have"}}) {
        const PageParameters parsed = ParsePageParameters(c.fragment);
        EXPECT_NE(parsed.error.find(c.errorHas), std::string::npos)
            << c.fragment << ": " << parsed.error;
        // A refused fragment must hand on neither page nor keys, so a caller cannot act on half of
        // it.
        EXPECT_EQ(parsed.page, "") << c.fragment;
        EXPECT_TRUE(parsed.keys.empty()) << c.fragment;
    }
}

// A link holds at most 10,000 keys: one more is refused before any is kept.
TEST(PageParameters, KeysAreBoundedAt10000) {
    struct Case {
        std::size_t keys;
        const char* separator;
        bool accepted;
    };
    // Tries the limit itself and one key more, with plain and percent-encoded separators, so the
    // count has to hold for decoded keys and not for the length of the text.
    for (const Case& c :
         {Case{kMostLinkedKeys, "+", true}, Case{kMostLinkedKeys + 1, "+", false},
          Case{kMostLinkedKeys, "%20", true}, Case{kMostLinkedKeys + 1, "%0A", false}}) {
        std::string fragment = "pauses=0&keys=";
        // The first key has no separator before it: three keys with "%20" would read "x%20x%20x".
        for (std::size_t i = 0; i < c.keys; ++i)
            fragment += i == 0 ? "x" : c.separator + std::string("x");
        const PageParameters parsed = ParsePageParameters(fragment);
        if (c.accepted) {
            EXPECT_EQ(parsed.error, "") << c.keys;
            EXPECT_EQ(parsed.keys.size(), c.keys);
        } else {
            EXPECT_EQ(parsed.error, "keys: more than 10000 keys") << c.keys;
            EXPECT_TRUE(parsed.keys.empty());
        }
    }
}

}  // namespace
}  // namespace ctecka
