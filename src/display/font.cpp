/*
 * Draws characters from the glyph atlas in `machine`, which LoadFontAtlas must have filled first.
 * A character code is turned into a cell of the atlas, directly or through the plain letter under
 * its accent, and DrawGlyph copies that cell to the screen a row at a time. The atlas is indexed
 * by column and then row, although the file holds it row by row.
 */
#include "display/font.h"

#include <algorithm>
#include <array>
#include <span>

#include "display/screen.h"
#include "runtime/text_stream.h"

namespace ctecka {

namespace {

// The inner braces give column, row and offset: {9, 49, 2} starts at column 9, row 49 and is drawn
// 2 pixels below the requested y.
struct SingleCell {
    std::uint8_t code;
    GlyphCell cell;
};

// The accented letters of the font and their cells.
constexpr std::array<SingleCell, 24> kAccentedLetters = {{
    {0xD8, {0, 49, 2}},  {0xE7, {9, 49, 2}},  {0x9F, {18, 49, 2}}, {0xFD, {27, 49, 2}},
    {0xA7, {36, 49, 2}}, {0xEC, {45, 49, 2}}, {0xA0, {54, 49, 2}}, {0xA1, {63, 49, 2}},
    {0x82, {72, 49, 2}}, {0xA3, {81, 49, 2}}, {0x85, {90, 49, 2}}, {0xA2, {99, 49, 2}},
    {0xB7, {0, 64, 0}},  {0xE6, {9, 64, 0}},  {0xAC, {18, 64, 0}}, {0xFC, {27, 64, 0}},
    {0xA6, {36, 64, 0}}, {0xED, {45, 64, 0}}, {0xB5, {54, 64, 0}}, {0xD6, {63, 64, 0}},
    {0x90, {72, 64, 0}}, {0xE9, {81, 64, 0}}, {0xDE, {90, 64, 0}}, {0xE0, {99, 64, 0}},
}};

// `base` must be a code FindGlyphCell knows, since it is looked up there once, without a second
// fallback.
struct BaseLetter {
    std::uint8_t code;
    char base;
};

// Code page 852 letters without a cell of their own, each with the ASCII letter its Unicode
// canonical decomposition begins with.
constexpr std::array<BaseLetter, 52> kBaseLetters = {{
    {0x80, 'C'}, {0x81, 'u'}, {0x83, 'a'}, {0x84, 'a'}, {0x86, 'c'}, {0x87, 'c'}, {0x89, 'e'},
    {0x8A, 'O'}, {0x8B, 'o'}, {0x8C, 'i'}, {0x8D, 'Z'}, {0x8E, 'A'}, {0x8F, 'C'}, {0x91, 'L'},
    {0x92, 'l'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'L'}, {0x96, 'l'}, {0x97, 'S'}, {0x98, 's'},
    {0x99, 'O'}, {0x9A, 'U'}, {0x9B, 'T'}, {0x9C, 't'}, {0xA4, 'A'}, {0xA5, 'a'}, {0xA8, 'E'},
    {0xA9, 'e'}, {0xAB, 'z'}, {0xAD, 's'}, {0xB6, 'A'}, {0xB8, 'S'}, {0xBD, 'Z'}, {0xBE, 'z'},
    {0xC6, 'A'}, {0xC7, 'a'}, {0xD2, 'D'}, {0xD3, 'E'}, {0xD4, 'd'}, {0xD5, 'N'}, {0xD7, 'I'},
    {0xDD, 'T'}, {0xE2, 'O'}, {0xE3, 'N'}, {0xE4, 'n'}, {0xE5, 'n'}, {0xE8, 'R'}, {0xEA, 'r'},
    {0xEB, 'U'}, {0xEE, 't'}, {0xFB, 'u'},
}};

// The column has to fit in a byte. The largest index used is 25, for z and Z: 25 * 9 = 225, so the
// cell covers columns 225-233 of the atlas's 237.
GlyphCell BandCell(int index, int row, int offset) {
    return {static_cast<std::uint8_t>(index * static_cast<int>(kCellColumns)),
            static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(offset)};
}

}  // namespace

std::optional<GlyphCell> FindGlyphCell(std::uint8_t code) {
    // For example, 'c' has index 2 and gives column 18, row 0, offset 3.
    if (code >= 'a' && code <= 'z') return BandCell(code - 'a', 0, 3);
    if (code >= 'A' && code <= 'Z') return BandCell(code - 'A', 14, 0);
    if (code >= '0' && code <= '9') return BandCell(code - '0', 33, 2);
    // The cell place after the percent sign (columns 54-62) belongs to no code.
    if (code >= 0x20 && code <= 0x25) return BandCell(code - 0x20, 82, 1);
    // The added 1 steps over that unused place: '%' is at column 45, and '&' has index 7 and so
    // column 63.
    if (code >= 0x26 && code <= 0x2F) return BandCell(code - 0x20 + 1, 82, 1);
    if (code >= 0x3A && code <= 0x40) return BandCell(code - 0x3A, 100, 2);
    if (code == '{') return GlyphCell{2, 117, 0};
    if (code == '}') return GlyphCell{11, 117, 0};
    for (const auto& letter : kAccentedLetters) {
        if (letter.code == code) return letter.cell;
    }
    return std::nullopt;
}

std::optional<GlyphCell> GlyphCellToDraw(std::uint8_t code) {
    // A code's own cell wins over the plain letter. Without one, 0xD4 falls back to 'd', which is
    // column 27, row 0, offset 3.
    if (auto cell = FindGlyphCell(code)) return cell;
    for (const auto& letter : kBaseLetters) {
        if (letter.code == code) return FindGlyphCell(static_cast<std::uint8_t>(letter.base));
    }
    return std::nullopt;
}

void DrawGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y) {
    const auto cell = GlyphCellToDraw(code);
    if (!cell) return;
    // Row by row: the 9 pixels of a glyph row lie side by side in the picture memory, as
    // PutPixel (x + c, y) would store them one by one.
    const auto& atlas = machine.FontAtlas;
    // The offset moves the whole cell down: with y = 10 and offset 3 the 15 rows land on 13 to 27.
    // The cast wraps the sum to 16 bits.
    for (std::size_t r = 0; r < kCellRows; ++r) {
        std::array<std::uint8_t, kCellColumns> pixels{};
        for (std::size_t c = 0; c < kCellColumns; ++c)
            pixels[c] = atlas[cell->column + c][cell->row + r];
        PutOpaquePixels(x, static_cast<std::uint16_t>(y + cell->offset + r), pixels.data(),
                        pixels.size());
    }
}

void DrawGlyphs(std::span<const std::uint8_t> codes, std::uint16_t x, std::uint16_t y) {
    for (const std::uint8_t code : codes) {
        DrawGlyph(code, x, y);
        // The step is one less than the 9 columns of a cell, so the last column of a glyph shares
        // its place with the first of the next, whose opaque pixels win. A code without a cell
        // still moves x on and leaves a gap.
        x = static_cast<std::uint16_t>(x + kCellWidthPitch);
    }
}

void LoadFontAtlas(TextStream& stream) {
    // Reads 4 + 132 * 237 = 31288 characters in all. The row loop must stay outside, since the
    // stream delivers one whole row after another.
    for (int i = 0; i < 4; ++i) stream.ReadChar();
    for (std::size_t r = 0; r < kAtlasRows; ++r) {
        for (std::size_t c = 0; c < kAtlasColumns; ++c) machine.FontAtlas[c][r] = stream.ReadChar();
    }
}

}  // namespace ctecka
