/*
 * Parses a number text in one pass, gathering the digits as a 64-bit magnitude and applying the
 * sign only at the end.
 */
#include "runtime/parse_integer.h"

#include <cstddef>

namespace ctecka {
namespace {

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ParsedInteger ParseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    // Text that stops before its first digit fails here: "", "-" or "$".
    if (i == text.size()) return {};

    // Decimal magnitudes may reach 2^31 (for -2147483648); hexadecimal ones 2^32 - 1.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude   = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], hex);
        if (digit < 0) return {};
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the magnitude stays far too small to overflow 64 bits.
        if (magnitude > limit) return {};
    }
    auto pattern = static_cast<std::uint32_t>(magnitude);
    // Negating unsigned is defined for every pattern: 0x80000000 stays itself and becomes
    // -2147483648, and "-$FFFFFFFF" gives 1.
    if (negative) pattern = 0u - pattern;
    return {static_cast<std::int32_t>(pattern), true};
}

}  // namespace ctecka
