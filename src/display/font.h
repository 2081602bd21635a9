#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/machine.h"

namespace ctecka {

struct TextStream;

constexpr std::size_t kCellColumns = 9;
constexpr std::size_t kCellRows    = 15;
// Glyphs side by side on a line start 8 pixels apart: the ninth column meets the next glyph.
constexpr std::size_t kCellWidthPitch = 8;

// Where one character's 9x15 glyph lies in the atlas, and how far down it is drawn.
struct GlyphCell {
    std::uint8_t column                                        = 0;
    std::uint8_t row                                           = 0;
    std::uint8_t offset                                        = 0;
    friend bool operator==(const GlyphCell&, const GlyphCell&) = default;
};

// The cell of one of the 111 codes the font has a glyph for.
std::optional<GlyphCell> FindGlyphCell(std::uint8_t code);
// The cell DrawGlyph uses: a code's own cell, or for a letter with a diacritic that has none
// (such as ď, ť, ň) the cell of its letter without the mark.
std::optional<GlyphCell> GlyphCellToDraw(std::uint8_t code);

// Draws the glyph of `code` with its top-left corner at (x, y + offset); transparent atlas
// bytes leave the screen as it is. A code without a cell draws nothing.
void DrawGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y);
// Draws codes[k] at (x + 8k, y) for every k, as DrawGlyph one after another would.
void DrawGlyphs(std::span<const std::uint8_t> codes, std::uint16_t x, std::uint16_t y);

// Fills the whole atlas from "FONTY.OBR" open on `stream`: four skipped bytes, then 132 rows of
// 237 bytes. Bytes past the end of a short file arrive as 26, an opaque colour.
void LoadFontAtlas(TextStream& stream);

}  // namespace ctecka
