// The code page 852 and UTF-8 codec: well-formed UTF-8 decodes to its character, anything else
// to no character at all, one byte at a time.

#include "runtime/cp852.h"

#include <gtest/gtest.h>

#include <vector>

namespace ctecka {
namespace {

TEST(DecodeUtf8, ReadsEachFormUpToItsLimits) {
    struct Case {
        std::string_view bytes;
        char32_t character;
    };
    // The rows sit on the edges between forms: 0x7F is the last character of one byte and 0x80 the
    // first of two, and 0xD7FF and 0xE000 lie on either side of the surrogates. For example, DF BF
    // carries the bits 0x1F and 0x3F, which join to 0x7FF.
    for (const Case& c : {Case{"A", U'A'},
                          {"\x7F", 0x7F},
                          {"\xC2\x80", 0x80},
                          {"\xDF\xBF", 0x7FF},
                          {"\xE0\xA0\x80", 0x800},
                          {"\xED\x9F\xBF", 0xD7FF},
                          {"\xEE\x80\x80", 0xE000},
                          {"\xEF\xBF\xBF", 0xFFFF},
                          {"\xF0\x90\x80\x80", 0x10000},
                          {"\xF4\x8F\xBF\xBF", 0x10FFFF}}) {
        std::size_t at = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, at), c.character) << ::testing::PrintToString(c.bytes);
        // The position is passed by reference and must end just past the whole sequence, so that a
        // caller can decode the next character from there.
        EXPECT_EQ(at, c.bytes.size()) << ::testing::PrintToString(c.bytes);
    }
}

TEST(DecodeUtf8, RefusesMalformedSequencesAndMovesPastOneByte) {
    struct Case {
        const char* what;
        std::vector<std::string_view> sequences;
    };
    // An overlong form spends more bytes than its value needs: C0 AF would carry 0x2F, which fits
    // in one byte, and E0 9F BF would carry 0x7FF, which fits in two.
    const std::vector<Case> cases = {
        {"overlong",
         {"\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xE0\x9F\xBF", "\xF0\x80\x80\xAF",
          "\xF0\x8F\xBF\xBF"}},
        {"a surrogate", {"\xED\xA0\x80", "\xED\xBF\xBF"}},
        {"past U+10FFFF", {"\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF"}},
        {"a continuation byte first", {"\x80", "\xBF"}},
        {"cut off", {"\xC3", "\xE2\x82", "\xF0\x9F\x98"}},
        {"no continuation byte", {"\xC3\x41", "\xE2\x28\xA1", "\xF0\x9F\xFF\x80"}},
        {"no lead byte of UTF-8", {"\xF8\x88\x80\x80\x80", "\xFE", "\xFF"}},
    };
    for (const Case& c : cases) {
        for (const std::string_view bytes : c.sequences) {
            const std::string shown = c.what + (": " + ::testing::PrintToString(bytes));
            std::size_t at          = 0;
            EXPECT_EQ(DecodeUtf8(bytes, at), std::nullopt) << shown;
            // Only one byte is passed even if the lead byte announces more, so in C3 41 the letter
            // A is still read on its own.
            EXPECT_EQ(at, 1U) << shown;
            // The valid start makes sure the check goes on past good text to the bad bytes behind
            // it.
            EXPECT_FALSE(IsUtf8(std::string("ok") + std::string(bytes))) << shown;
        }
    }
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("P\xC5\x99\xC3\xADli\xC5\xA1 \xF0\x9F\x98\x80"));
}

TEST(AppendUtf8, EveryScalarValueDecodesBackToItself) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and the decoder refuses them, so they cannot make the
        // round trip.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string bytes;
        AppendUtf8(bytes, c);
        std::size_t at = 0;
        // An assertion that stops at the first failure keeps one fault from being reported for
        // over a million values.
        ASSERT_EQ(DecodeUtf8(bytes, at), c) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(at, bytes.size()) << static_cast<std::uint32_t>(c);
    }
}

TEST(Cp852ToUtf8, ShowsControlBytesAsCharactersOrInCaretNotation) {
    struct Case {
        std::string_view bytes;
        std::string_view plain;
        std::string_view caret;
    };
    // The last row gives explicit lengths because a leading NUL would otherwise end the literal;
    // its plain form is 4 bytes long, since U+00A0 takes two in UTF-8.
    for (const Case& c :
         {Case{"P\xFD\xA1li\xE7", "Příliš", "Příliš"},
          {"A\rB\x1B[\x7F", "A\rB\x1B[\x7F", "A^MB^[[^?"},
          {std::string_view("\0\x1F\xFF", 3), std::string_view("\0\x1F\u00A0", 4), "^@^_\u00A0"}}) {
        EXPECT_EQ(Cp852ToUtf8(c.bytes), c.plain) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(Cp852ToCaretUtf8(c.bytes), c.caret) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace ctecka
