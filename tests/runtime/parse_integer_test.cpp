/*
 * Runs ParseInteger over a table of texts, valid and invalid, and compares both the flag and the
 * value it returns. One test body serves every row, so a new case needs only another entry in the
 * list.
 */
#include "runtime/parse_integer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ctecka {
namespace {

struct ParseCase {
    // A std::string and not a C string, so that a row can hold a NUL byte inside its text.
    std::string text;
    bool ok;
    std::int32_t value;
};

class ParseIntegerCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntegerCases, GivesValueAndFlag) {
    const ParseCase& c         = GetParam();
    const ParsedInteger result = ParseInteger(c.text);
    EXPECT_EQ(result.ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
}

// Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, while decimal keeps to the signed range:
// 2147483648 fails but -2147483648 passes. Leading spaces are skipped; a leading tab or anything
// after the digits, even a space or line end, fails.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIntegerCases,
    ::testing::Values(
        ParseCase{"10", true, 10}, ParseCase{"   42", true, 42}, ParseCase{"+7", true, 7},
        ParseCase{"-1", true, -1}, ParseCase{"  -0", true, 0}, ParseCase{"$ff", true, 255},
        ParseCase{"$FF", true, 255}, ParseCase{"-$10", true, -16}, ParseCase{"$FFFFFFFF", true, -1},
        ParseCase{"$80000000", true, std::numeric_limits<std::int32_t>::min()},
        ParseCase{"2147483647", true, 2147483647},
        ParseCase{"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        ParseCase{"0000000000000000000012", true, 12},
        // Invalid: the value is 0 whatever was read.
        ParseCase{"2147483648", false, 0}, ParseCase{"-2147483649", false, 0},
        ParseCase{"$100000000", false, 0}, ParseCase{"", false, 0}, ParseCase{"   ", false, 0},
        ParseCase{"-", false, 0}, ParseCase{"$", false, 0}, ParseCase{"+$", false, 0},
        ParseCase{"10 ", false, 0}, ParseCase{"10\r", false, 0}, ParseCase{"10\r\n", false, 0},
        ParseCase{"\t10", false, 0}, ParseCase{"2a", false, 0}, ParseCase{"$fg", false, 0},
        ParseCase{"--1", false, 0}, ParseCase{"- 1", false, 0}, ParseCase{"1-", false, 0},
        ParseCase{"0x10", false, 0}, ParseCase{std::string("1\0", 2), false, 0}));

}  // namespace
}  // namespace ctecka
