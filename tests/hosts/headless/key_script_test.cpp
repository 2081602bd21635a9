/*
 * Checks how a line of key names becomes the list of key presses that a headless run is fed.
 * Single tokens are run through a table of names and expected bytes, and the tests after it cover
 * splitting, the break key, empty scripts and refused tokens. Errors come back as text beside the
 * keys, so the tests look at that text, where an empty one means success, or at the number of keys
 * before they index the list.
 */
#include "hosts/headless/key_script.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ScriptCase {
    std::string token;
    Bytes bytes;
};

class KeyScriptTokens : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTokens, GiveTheBiosBytes) {
    const KeyScript script = ParseKeyScript(GetParam().token);
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.keys.size(), 1u);
    EXPECT_FALSE(script.keys[0].isBreak);
    EXPECT_EQ(script.keys[0].bytes, GetParam().bytes);
}

// A key with a character gives one byte; function, cursor and Alt keys give 0 and then a scan
// code. The code for Alt follows the key's place on the keyboard, not the alphabet: alt-a is 0x1E
// but alt-b is 0x30. The 0x form gives just the one byte named, even 0.
INSTANTIATE_TEST_SUITE_P(
    Tokens, KeyScriptTokens,
    ::testing::Values(
        ScriptCase{"3", {51}}, ScriptCase{"a", {97}}, ScriptCase{"~", {126}}, ScriptCase{"!", {33}},
        ScriptCase{"esc", {27}}, ScriptCase{"enter", {13}}, ScriptCase{"tab", {9}},
        ScriptCase{"space", {32}}, ScriptCase{"backspace", {8}}, ScriptCase{"f1", {0, 0x3B}},
        ScriptCase{"f10", {0, 0x44}}, ScriptCase{"f11", {0, 0x85}}, ScriptCase{"f12", {0, 0x86}},
        ScriptCase{"up", {0, 0x48}}, ScriptCase{"down", {0, 0x50}}, ScriptCase{"left", {0, 0x4B}},
        ScriptCase{"right", {0, 0x4D}}, ScriptCase{"home", {0, 0x47}}, ScriptCase{"end", {0, 0x4F}},
        ScriptCase{"pgup", {0, 0x49}}, ScriptCase{"pgdn", {0, 0x51}}, ScriptCase{"ins", {0, 0x52}},
        ScriptCase{"del", {0, 0x53}}, ScriptCase{"alt-a", {0, 0x1E}},
        ScriptCase{"alt-b", {0, 0x30}}, ScriptCase{"alt-q", {0, 0x10}},
        ScriptCase{"alt-z", {0, 0x2C}}, ScriptCase{"0x1B", {27}}, ScriptCase{"0x00", {0}},
        ScriptCase{"0xff", {255}}));

TEST(KeyScript, SplitsOnAnyWhitespaceAndKeepsOrder) {
    const KeyScript script = ParseKeyScript("  3\t1\n esc  ");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.keys.size(), 3u);
    EXPECT_EQ(script.keys[0].bytes, Bytes{'3'});
    EXPECT_EQ(script.keys[1].bytes, Bytes{'1'});
    EXPECT_EQ(script.keys[2].bytes, Bytes{27});
}

// Break has no bytes, so code that looks only at the bytes would miss it; the flag has to be read.
TEST(KeyScript, BreakIsItsOwnKey) {
    const KeyScript script = ParseKeyScript("3 break");
    ASSERT_EQ(script.keys.size(), 2u);
    EXPECT_TRUE(script.keys[1].isBreak);
    EXPECT_TRUE(script.keys[1].bytes.empty());
}

TEST(KeyScript, EmptyScriptHasNoKeys) {
    EXPECT_TRUE(ParseKeyScript("").keys.empty());
    EXPECT_EQ(ParseKeyScript(" \n").error, "");
}

// Each token is close to a good one: f13 is one past f12, alt- is followed by a digit, 0x has one
// or three digits where two are needed, and "ab" is two characters without a space.
TEST(KeyScript, UnknownTokensAreErrors) {
    for (const char* bad : {"escape", "f13", "alt-1", "0x1", "0x123", "0xgg", "ab", "\x80"}) {
        EXPECT_NE(ParseKeyScript(bad).error, "") << bad;
    }
}

}  // namespace
}  // namespace ctecka
