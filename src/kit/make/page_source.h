#pragma once

// Pages as an author writes them, in UTF-8, made into the code page 852 text the reader reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/make/hyphenation.h"

namespace ctecka::kit {

// A place in a source text: line and column from 1, the column counted in characters.
struct SourcePlace {
    int line   = 1;
    int column = 1;
};

// A character code page 852 lacks, written in a plain form instead ("„" as "\"").
struct PlainForm {
    char32_t character = 0;
    std::string_view plain{};
};

// The plain form of a character code page 852 lacks; empty `plain` and a zero character when
// there is none. Typographic quotes, dashes, the ellipsis and the special spaces have one.
PlainForm PlainFormOf(char32_t character);

struct ConvertedPage {
    std::vector<std::uint8_t> bytes{};  // code page 852, lines ended by CR LF
    // Where each byte came from: places[i] is the source place of bytes[i]; the CR and LF of a
    // line end are at the line's end.
    std::vector<SourcePlace> places{};
    // Characters written in their plain forms, each once, in the order first met, with the
    // place of the first, and how many there were in all.
    std::vector<std::pair<PlainForm, SourcePlace>> plainForms{};
    std::size_t plainCount = 0;
    // Characters with neither a byte nor a plain form, and bytes that are no UTF-8, each with
    // its place: "U+1F600 (😀) is not in code page 852 and has no plain form".
    std::vector<std::pair<SourcePlace, std::string>> errors{};
};

// Converts a page: LF or CR LF line ends become CR LF (a CR alone stays the byte it is), every
// character its code page 852 byte or plain form; a byte order mark at the start is dropped.
ConvertedPage ConvertPageSource(std::string_view utf8);

// Lays a converted page out in the screen's rows as prose: a line break of the source within a
// paragraph is a space between words, a blank line (or one of spaces) ends the row and leaves
// an empty one, and where a word would run past the last column of a row, "#e" ends the row
// before it instead (the spaces before it dropped); a word longer than a row starts a row and
// runs on. "#e", links, pictures and the spaces that indent a row stay as they are written.
// Rows are counted as the reader draws them (markup takes no cell, "##" takes two).
// With `hyphenation` loaded, a word of letters (punctuation about them aside) that would move
// to the next row while its row ends at least kLeastShortfall cells short is broken instead,
// at its last break point whose piece and "-" fit: the row ends with them and the rest starts
// the next. Words with markup or a "-" are never broken.
void LayOutRows(ConvertedPage& page, const Hyphenation& hyphenation = Hyphenation());

// How many cells short a row must end before a word is broken to fill it.
inline constexpr std::size_t kLeastShortfall = 4;

}  // namespace ctecka::kit
