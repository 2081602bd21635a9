#pragma once

// Screen fonts as an author finds them: PC screen fonts, plain or gzip-compressed as Debian
// ships them (.psf, .psf.gz), and BDF fonts.

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/make/font_image.h"
#include "kit/make/own_file.h"

namespace ctecka::kit {

// The extension of a font source that ReadFontSource reads (.psf, .psfu, .psf.gz, .psfu.gz,
// .bdf, in any letter case); its length, 0 for none.
std::size_t FontSourceExtension(std::string_view name);

// The largest font, as a file and decompressed alike, that ReadFontSource takes: far beyond any
// screen font.
inline constexpr std::size_t kFontSourceLimit = kOwnFileLimit;

// Reads a font from the bytes of its file, whichever of the kinds above it is (told by its
// content): the glyphs of the characters code page 852 has, as ReadScreenFont gives them. A
// gzip file may hold several members, read one after another as one font.
BitmapFont ReadFontSource(const std::vector<std::uint8_t>& bytes);

// A BDF font (text: STARTFONT, FONTBOUNDINGBOX, one STARTCHAR ... ENDCHAR a glyph) whose
// encodings are Unicode (CHARSET_REGISTRY "ISO10646" or "ISO8859" with encoding "1"). Each
// glyph is placed in the font's one bounding box by its own box and the common baseline, so
// that every glyph has the font's height. Offsets lie within -4096 to 4096; a line of any
// length is read without a copy.
BitmapFont ReadBdfFont(std::string_view text);

}  // namespace ctecka::kit
