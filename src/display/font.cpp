#include "display/font.h"

#include <cassert>
#include <cstring>

#include "display/screen.h"
#include "platform/text_stream.h"
#include "platform/video_memory.h"

namespace ctecka {

std::array<std::array<std::uint8_t, kAtlasRows>, kAtlasColumns> FontAtlas{};

namespace {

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

GlyphCell BandCell(int index, int row, int offset) {
    return {static_cast<std::uint8_t>(index * static_cast<int>(kCellColumns)),
            static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(offset)};
}

}  // namespace

std::optional<GlyphCell> FindGlyphCell(std::uint8_t code) {
    if (code >= 'a' && code <= 'z') return BandCell(code - 'a', 0, 3);
    if (code >= 'A' && code <= 'Z') return BandCell(code - 'A', 14, 0);
    if (code >= '0' && code <= '9') return BandCell(code - '0', 33, 2);
    // The cell place after the percent sign (columns 54-62) belongs to no code.
    if (code >= 0x20 && code <= 0x25) return BandCell(code - 0x20, 82, 1);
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
    if (auto cell = FindGlyphCell(code)) return cell;
    for (const auto& letter : kBaseLetters) {
        if (letter.code == code) return FindGlyphCell(static_cast<std::uint8_t>(letter.base));
    }
    return std::nullopt;
}

namespace {

// A glyph as DrawGlyph stores it, derived from FontAtlas: the picture memory offset of its top
// row from the corner it is drawn at (the vertical offset), and for each of its 15 rows which of
// the 9 pixels to keep (FFh: transparent) or to replace (00h) by the colour that PutPixel
// stores. Column 0 is a byte of its own, columns 1-8 one 8-byte word: the next glyph on the line
// starts on column 8, and reading its first pixel as a byte just after this word was stored is
// quick, where reading a word over a byte just stored would stall.
struct GlyphImage {
    bool drawable             = false;
    std::uint16_t offsetDelta = 0;
    std::array<std::uint8_t, kCellRows> firstKeep{};
    std::array<std::uint8_t, kCellRows> firstColour{};
    std::array<std::uint64_t, kCellRows> keep{};
    std::array<std::uint64_t, kCellRows> colours{};
};

// The glyph of every code.
std::array<GlyphImage, 256> glyphImages{};

// How far past its top-left pixel a glyph stores: 14 rows down and 9 pixels along.
constexpr std::size_t kGlyphSpan = PixelOffset(0, kCellRows - 1) + kCellColumns;

GlyphImage MakeGlyphImage(std::uint8_t code) {
    GlyphImage glyph;
    const auto cell = GlyphCellToDraw(code);
    if (!cell) return glyph;
    glyph.drawable    = true;
    glyph.offsetDelta = PixelOffset(0, cell->offset);
    for (std::size_t r = 0; r < kCellRows; ++r) {
        std::array<std::uint8_t, kCellColumns> keep{};
        std::array<std::uint8_t, kCellColumns> colours{};
        for (std::size_t c = 0; c < kCellColumns; ++c) {
            const std::uint8_t b = FontAtlas[cell->column + c][cell->row + r];
            keep[c]              = b != 0 ? 0x00 : 0xFF;
            colours[c]           = b != 0 ? StoredColour(b) : 0;
        }
        glyph.firstKeep[r]   = keep[0];
        glyph.firstColour[r] = colours[0];
        // Copied as bytes, so that byte c of a word is column c + 1 whatever the byte order.
        std::memcpy(&glyph.keep[r], keep.data() + 1, sizeof glyph.keep[r]);
        std::memcpy(&glyph.colours[r], colours.data() + 1, sizeof glyph.colours[r]);
    }
    return glyph;
}

// For the check in debug builds that nothing wrote FontAtlas without indexing it again.
[[maybe_unused]] bool SameGlyphImage(const GlyphImage& a, const GlyphImage& b) {
    return a.drawable == b.drawable && a.offsetDelta == b.offsetDelta &&
           a.firstKeep == b.firstKeep && a.firstColour == b.firstColour && a.keep == b.keep &&
           a.colours == b.colours;
}

// Row r of a glyph at `pixels`, transparent pixels keeping what the screen holds.
void StoreGlyphRow(const GlyphImage& glyph, std::size_t r, std::uint8_t* pixels) {
    pixels[0] = static_cast<std::uint8_t>((pixels[0] & glyph.firstKeep[r]) | glyph.firstColour[r]);
    std::uint64_t word = 0;
    std::memcpy(&word, pixels + 1, sizeof word);
    word = (word & glyph.keep[r]) | glyph.colours[r];
    std::memcpy(pixels + 1, &word, sizeof word);
}

// Row r of a glyph at `at`, pixel by pixel: for the rare row that runs past the end of the
// picture memory and wraps to its start.
void StoreWrappingGlyphRow(const GlyphImage& glyph, std::size_t r, std::uint16_t at) {
    std::array<std::uint8_t, kCellColumns> keep{};
    std::array<std::uint8_t, kCellColumns> colours{};
    keep[0]    = glyph.firstKeep[r];
    colours[0] = glyph.firstColour[r];
    std::memcpy(keep.data() + 1, &glyph.keep[r], sizeof glyph.keep[r]);
    std::memcpy(colours.data() + 1, &glyph.colours[r], sizeof glyph.colours[r]);
    for (std::size_t c = 0; c < kCellColumns; ++c) {
        if (keep[c] == 0) FrameWindow[static_cast<std::uint16_t>(at + c)] = colours[c];
    }
}

}  // namespace

void IndexGlyphPixels() {
    for (std::size_t code = 0; code < 256; ++code) {
        glyphImages[code] = MakeGlyphImage(static_cast<std::uint8_t>(code));
    }
}

// Each opaque pixel goes where PutPixel (x + column, y + row + offset) would put it: the offset
// of the corner plus the pixel's own, modulo 65536, a row's nine pixels side by side.
void DrawGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y) {
    const GlyphImage& glyph = glyphImages[code];
    assert(SameGlyphImage(glyph, MakeGlyphImage(code)) &&
           "FontAtlas was written without IndexGlyphPixels");
    if (!glyph.drawable) return;
    const auto top = static_cast<std::uint16_t>(PixelOffset(x, y) + glyph.offsetDelta);
    if (top <= kFrameWindowSize - kGlyphSpan) {
        // All but the lowest glyphs cannot reach the end of the picture memory.
        std::uint8_t* const topLeft = FrameWindow.data() + top;
        for (std::size_t r = 0; r < kCellRows; ++r)
            StoreGlyphRow(glyph, r, topLeft + r * kScreenWidth);
        return;
    }
    for (std::size_t r = 0; r < kCellRows; ++r) {
        const auto at = static_cast<std::uint16_t>(top + r * kScreenWidth);
        if (at > kFrameWindowSize - kCellColumns) {
            StoreWrappingGlyphRow(glyph, r, at);
        } else {
            StoreGlyphRow(glyph, r, FrameWindow.data() + at);
        }
    }
}

void LoadFontAtlas(TextStream& stream) {
    for (int i = 0; i < 4; ++i) stream.ReadChar();
    for (std::size_t r = 0; r < kAtlasRows; ++r) {
        for (std::size_t c = 0; c < kAtlasColumns; ++c) FontAtlas[c][r] = stream.ReadChar();
    }
    IndexGlyphPixels();
}

void ResetFontAtlas() {
    for (auto& column : FontAtlas) column.fill(0);
    IndexGlyphPixels();
}

}  // namespace ctecka
