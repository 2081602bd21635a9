#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctecka {

// Code page 852 (the Central European code page of DOS) and UTF-8, both ways. Strict: a byte
// sequence that is not well-formed UTF-8 (an overlong form, a surrogate, a value past U+10FFFF,
// a cut-off sequence) is never taken for a character.

// The Unicode character of a code page 852 byte.
char32_t Cp852ToUnicode(std::uint8_t byte);
// The code page 852 byte of a character; nullopt when the code page has none.
std::optional<std::uint8_t> UnicodeToCp852(char32_t character);

// A byte in capitals as DOS folds file names for code page 852: the ASCII letters and the
// accented ones that the code page holds in both cases (ř to Ř, č to Č); every other byte,
// ß among them, is its own.
std::uint8_t Cp852Upper(std::uint8_t byte);
// The same for every byte of a name.
std::string Cp852Upper(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at `text[at]` and moves `at` past it; on a malformed sequence
// returns nullopt and moves past its first byte only.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at);
// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

// Code page 852 bytes as UTF-8, every byte its own character (control bytes included).
std::string Cp852ToUtf8(std::string_view bytes);
// The same with the control bytes 0-31 and 127 in caret notation (^M, ^[, ^?), for the console
// and for messages, so that no text from a book can drive the user's terminal.
std::string Cp852ToCaretUtf8(std::string_view bytes);

}  // namespace ctecka
