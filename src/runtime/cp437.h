#pragma once

#include <cstdint>
#include <optional>

namespace ctecka {

// Code page 437, the code page of the first PCs, as Linux's vfat driver reads the bytes of a
// DOS name by default: bytes 0-127 are ASCII, every other byte a character of its own. A name
// written on DOS in code page 852 and copied through that driver is these characters in UTF-8.

// The Unicode character of a code page 437 byte.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte of a character; nullopt when the code page has none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

}  // namespace ctecka
