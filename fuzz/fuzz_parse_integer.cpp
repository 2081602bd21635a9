// ParseInteger against a plain reference written from the rules of number texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/parse_integer.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Expects a character that IsHexDigit accepts. Lowercase letters sort after uppercase ones, so one
// comparison picks the base: 'F' gives 5 + 10 = 15.
int HexValue(char c) {
    if (IsDecimalDigit(c)) return c - '0';
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// Blanks, sign, "$" or not, then digits to the end. Leading zeros are dropped first, so that
// the digit count alone tells whether the magnitude could fit.
ParsedInteger ReferenceParse(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hex = !text.empty() && text.front() == '$';
    if (hex) text.remove_prefix(1);
    // Nothing left after the blanks, sign and "$" means no number, as for "-" or "$".
    if (text.empty()) return {};
    for (const char c : text) {
        if (hex ? !IsHexDigit(c) : !IsDecimalDigit(c)) return {};
    }
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Eight hex digits or ten decimal ones stay far below the 64-bit limit, so the sum below
    // cannot overflow.
    if (text.size() > (hex ? 8u : 10u)) return {};
    std::int64_t magnitude = 0;
    for (const char c : text) magnitude = magnitude * (hex ? 16 : 10) + HexValue(c);
    if (hex) {
        // Hex digits are a 32-bit pattern, negated modulo 2^32: "-$1" gives 0xFFFFFFFF, which
        // reads as -1. For "-$0" the pattern is 2^32 itself, and the mask brings it back to 0.
        const std::int64_t pattern = negative ? (std::int64_t{1} << 32) - magnitude : magnitude;
        const auto low             = static_cast<std::uint32_t>(pattern & 0xFFFFFFFF);
        return {low >= 0x80000000u
                    ? static_cast<std::int32_t>(std::int64_t{low} - (std::int64_t{1} << 32))
                    : static_cast<std::int32_t>(low),
                true};
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Checked with the sign applied, since "-2147483648" fits and "2147483648" does not.
    if (value < INT32_MIN || value > INT32_MAX) return {};
    return {static_cast<std::int32_t>(value), true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedInteger got      = ParseInteger(text);
    const ParsedInteger expected = ReferenceParse(text);
    AbortUnless(got.ok == expected.ok, "ParseInteger accepts differently from the reference");
    // Compared for refused texts too, so a refusal must carry the same value as an empty
    // ParsedInteger.
    AbortUnless(got.value == expected.value, "ParseInteger gives another value than the reference");
    return 0;
}
