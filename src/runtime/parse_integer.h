#pragma once

#include <cstdint>
#include <string_view>

namespace ctecka {

struct ParsedInteger {
    std::int32_t value = 0;
    bool ok            = false;
};

// Converts a number text: leading spaces (byte 32 only), an optional sign, then decimal digits
// or "$" and hexadecimal digits, running to the very end of the text. Anything else gives 0
// and ok == false. A hexadecimal value may use all 32 bits as a two's-complement pattern.
ParsedInteger ParseInteger(std::string_view text);

}  // namespace ctecka
