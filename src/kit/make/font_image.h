#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ctecka::kit {

// A bitmap font: glyphs of width x height pixels, each row a bit string, leftmost pixel in
// the highest bit, found by Unicode character.
struct BitmapFont {
    int width  = 0;
    int height = 0;
    std::map<char32_t, std::vector<std::uint32_t>> glyphs;
    std::string error;  // empty when the font was read

    [[nodiscard]] bool Pixel(const std::vector<std::uint32_t>& glyph, int x, int y) const {
        return ((glyph[static_cast<std::size_t>(y)] >> (width - 1 - x)) & 1U) != 0;
    }
};

// Reads a PC screen font (version 1 or 2) with its Unicode table: the glyphs of the characters
// that code page 852 has, the only ones a font image can hold, so that the font takes at most
// 256 glyphs of memory whatever its tables claim. A font whose glyph table or Unicode table
// claims more than the file holds is an error that says so.
BitmapFont ReadScreenFont(const std::vector<std::uint8_t>& bytes);

// How glyphs are coloured and where they sit in their text line.
struct FontStyle {
    // Colour of each glyph row from the top; the last one serves the rows below the list.
    std::vector<std::uint8_t> gradient;
    // The same for the digits, the link numbers of a page; empty uses `gradient`.
    std::vector<std::uint8_t> digitGradient;
    // Colour of the shadow one pixel right of and below each glyph pixel; 0 for none.
    std::uint8_t shadow = 0;
    // The pixel row of the text line that glyph row 0 lands on.
    int lineRow = 1;
};

// The font image file: a 237 x 132 picture header, then the atlas rows, with every code that
// has a glyph cell drawn into its cell.
struct FontImage {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> missingCodes;  // codes with a cell but no glyph in the font
    int clippedPixels     = 0;               // pixels that fall outside their 9 x 15 cell
    int conflictingPixels = 0;               // pixels wanted by two cells (the shared row 14)
};
FontImage BuildFontImage(const BitmapFont& font, const FontStyle& style);

// One warning for the codes of `image.missingCodes`, with their count; empty when there are
// none.
std::string MissingGlyphsWarning(const FontImage& image);

// A letter of the book drawn with a glyph that the font also gives a box-drawing or block
// character: a font whose Unicode table maps the letter to such a shape (as one maps U+010C,
// Č, to a line-drawing glyph) draws that shape on the page.
struct BorrowedGlyph {
    std::uint8_t code = 0;  // the letter's code page 852 byte, one with a glyph cell
    char32_t letter   = 0;
    char32_t shape    = 0;  // the box-drawing or block character with the same glyph
};
std::vector<BorrowedGlyph> FindBorrowedGlyphs(const BitmapFont& font);

// One warning for them all, naming each letter and the shape it shows ("É as ┬"); empty when
// there are none.
std::string BorrowedGlyphsWarning(const std::vector<BorrowedGlyph>& borrowed);

}  // namespace ctecka::kit
