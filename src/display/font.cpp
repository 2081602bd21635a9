#include "display/font.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>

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

// The rows of a line of text that its glyphs can reach: each glyph's 15 rows, 0 to 3 rows down.
constexpr std::size_t kLineRows = kCellRows + 3;
// A glyph row as it is stored: its 9 columns and 7 transparent ones, one vector.
constexpr std::size_t kRowBytes = 16;

// A glyph as DrawGlyphs stores it, derived from FontAtlas: row s of the line holds the cell's
// row s - offset, each pixel the colour that PutPixel stores, or 0 where it is transparent (no
// opaque pixel is stored as 0).
struct GlyphImage {
    alignas(kRowBytes) std::array<std::array<std::uint8_t, kRowBytes>, kLineRows> rows{};
    // The rows it has: none for a code without a cell.
    std::uint8_t top = kLineRows;
    std::uint8_t end = 0;
};

// The glyph of every code; a code without a cell is transparent.
std::array<GlyphImage, 256> glyphImages{};
const GlyphImage kTransparentGlyph{};

GlyphImage MakeGlyphImage(std::uint8_t code) {
    GlyphImage glyph;
    const auto cell = GlyphCellToDraw(code);
    if (!cell) return glyph;
    glyph.top = cell->offset;
    glyph.end = static_cast<std::uint8_t>(cell->offset + kCellRows);
    for (std::size_t r = 0; r < kCellRows; ++r) {
        for (std::size_t c = 0; c < kCellColumns; ++c) {
            const std::uint8_t b            = FontAtlas[cell->column + c][cell->row + r];
            glyph.rows[cell->offset + r][c] = b != 0 ? StoredColour(b) : 0;
        }
    }
    return glyph;
}

// For the check in debug builds that nothing wrote FontAtlas without indexing it again.
[[maybe_unused]] bool SameGlyphImage(const GlyphImage& a, const GlyphImage& b) {
    return a.top == b.top && a.end == b.end && a.rows == b.rows;
}

// 16 pixels at once; a comparison gives FFh where it holds and 0 where it does not.
using Pixels16 = std::int8_t __attribute__((vector_size(kRowBytes)));

Pixels16 LoadPixels(const std::uint8_t* from) {
    Pixels16 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// Bytes 0 and 8 of a 16-pixel piece of a line are where glyphs meet.
constexpr Pixels16 kNotByte0 = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr Pixels16 kNotByte8 = {-1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1};

// The 16 pixels from the start of an even-numbered glyph: that glyph's row `even`; the one
// before it reaching byte 0 with its column 8 (`before`, bytes 8-15); the one after it
// starting at byte 8 (`after`). Where two meet, the later one wins where it is opaque.
Pixels16 MergeGlyphRows(Pixels16 even, Pixels16 before, Pixels16 after) {
    const Pixels16 odd = __builtin_shufflevector(before, after, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                 17, 18, 19, 20, 21, 22, 23);
    const Pixels16 zero{};
    const Pixels16 evenKept = even & ((odd == zero) | kNotByte8);
    const Pixels16 oddKept  = odd & ((even == zero) | kNotByte0);
    return evenKept | oddKept;
}

// Stores the opaque pixels of `glyph` at `at`, wrapping at 64 KiB.
void StoreOpaque(Pixels16 glyph, std::uint16_t at) {
    const Pixels16 zero{};
    if (at <= kFrameWindowSize - kRowBytes) {
        const Pixels16 screen = LoadPixels(FrameWindow.data() + at);
        const Pixels16 stored = glyph | (screen & (glyph == zero));
        std::memcpy(FrameWindow.data() + at, &stored, sizeof stored);
        return;
    }
    for (std::size_t i = 0; i < kRowBytes; ++i) {
        if (glyph[i] != 0)
            FrameWindow[static_cast<std::uint16_t>(at + i)] = static_cast<std::uint8_t>(glyph[i]);
    }
}

// At most this many glyphs form a line: a row of the line then spans no more than a screen
// row (8 * 39 + 9 pixels, stored as 20 pieces of 16), so no two of its rows reach one byte.
constexpr std::size_t kMaxLineGlyphs = 39;

// Compiled for AVX2 as well as for any x86-64: its three-operand instructions need fewer copies.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
// In pieces of 16 pixels, each holding an even-numbered glyph's columns 0-7 and the next one's
// columns 0-7, down the rows that any of the glyphs reaching it has: every byte is stored once.
void DrawLine(std::span<const std::uint8_t> codes, std::uint16_t x, std::uint16_t y) {
    // glyphs[k + 1] is glyph k, between transparent ones.
    std::array<const GlyphImage*, kMaxLineGlyphs + 3> glyphs{};
    glyphs.fill(&kTransparentGlyph);
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const GlyphImage& glyph = glyphImages[codes[k]];
        assert(SameGlyphImage(glyph, MakeGlyphImage(codes[k])) &&
               "FontAtlas was written without IndexGlyphPixels");
        glyphs[k + 1] = &glyph;
    }
    const std::uint16_t lineStart = PixelOffset(x, y);
    for (std::size_t m = 0; m <= codes.size() / 2; ++m) {
        const GlyphImage& before = *glyphs[2 * m];
        const GlyphImage& even   = *glyphs[2 * m + 1];
        const GlyphImage& after  = *glyphs[2 * m + 2];
        const std::size_t top    = std::min({before.top, even.top, after.top});
        const std::size_t end    = std::max({before.end, even.end, after.end});
        for (std::size_t s = top; s < end; ++s) {
            StoreOpaque(
                MergeGlyphRows(LoadPixels(even.rows[s].data()), LoadPixels(before.rows[s].data()),
                               LoadPixels(after.rows[s].data())),
                static_cast<std::uint16_t>(lineStart + s * kScreenWidth + m * kRowBytes));
        }
    }
}

}  // namespace

void IndexGlyphPixels() {
    for (std::size_t code = 0; code < 256; ++code) {
        glyphImages[code] = MakeGlyphImage(static_cast<std::uint8_t>(code));
    }
}

void DrawGlyphs(std::span<const std::uint8_t> codes, std::uint16_t x, std::uint16_t y) {
    while (!codes.empty()) {
        const std::size_t n = std::min(codes.size(), kMaxLineGlyphs);
        DrawLine(codes.first(n), x, y);
        codes = codes.subspan(n);
        x     = static_cast<std::uint16_t>(x + n * kCellWidthPitch);
    }
}

void DrawGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y) {
    DrawGlyphs({&code, 1}, x, y);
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
