/*
 * Turns a PC screen font into the reader's font image and finds glyphs that would look wrong in
 * it. ReadScreenFont picks a reader by the leading bytes; that reader checks the header and the
 * glyph table, then walks the Unicode table to store glyph rows by character. BuildFontImage takes
 * each code page 852 byte that has a cell, looks its character up among those glyphs and draws it
 * through an AtlasCanvas, which counts clipped and conflicting pixels. Font errors come back in
 * the font's error field, to be checked before building. The last functions look for letters that
 * share a box or block shape and word the warnings for the user.
 */
#include "kit/make/font_image.h"

#include <algorithm>
#include <array>

#include "display/font.h"
#include "l10n/translate.h"
#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

// The caller must make sure that four bytes exist from `at` on. The casts come before the shifts
// so that a top byte of 0x80 or more does not reach an int's sign bit. The bytes 72 B5 4A 86 give
// 0x864AB572.
std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Glyph `index` of a font whose glyphs start at `start`, `bytesPerRow` bytes a row.
std::vector<std::uint32_t> GlyphRows(const std::vector<std::uint8_t>& bytes, std::size_t start,
                                     const BitmapFont& font, std::size_t index) {
    // Rows are padded to whole bytes, so a width of 12 takes 2 bytes.
    const auto bytesPerRow = static_cast<std::size_t>((font.width + 7) / 8);
    const std::size_t size = bytesPerRow * static_cast<std::size_t>(font.height);
    std::vector<std::uint32_t> rows;
    for (std::size_t y = 0; y < static_cast<std::size_t>(font.height); ++y) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < bytesPerRow; ++b) {
            // The first byte ends up highest, which keeps the leftmost pixel in the highest bit.
            bits = bits << 8 | bytes[start + index * size + y * bytesPerRow + b];
        }
        // Drops the padding on the right. At width 12 the 16 bits move down by 4, leaving the
        // leftmost pixel in bit 11.
        rows.push_back(bits >> (bytesPerRow * 8 - static_cast<std::size_t>(font.width)));
    }
    return rows;
}

// Glyph `index` for `code`, unless the code has a glyph already or the font image has no place
// for it.
void Keep(char32_t code, const std::vector<std::uint8_t>& bytes, std::size_t glyphStart,
          BitmapFont& font, std::size_t index) {
    // The first glyph listed for a character wins. Characters outside code page 852 are dropped
    // here, so later searches of `font.glyphs` see only those within it.
    if (!UnicodeToCp852(code) || font.glyphs.contains(code)) return;
    font.glyphs.emplace(code, GlyphRows(bytes, glyphStart, font, index));
}

// An error when the Unicode table ends before every glyph has its list.
void CheckTableEnd(std::size_t listed, std::size_t count, BitmapFont& font) {
    if (listed == count) return;
    font.error = "the Unicode table ends after the characters of " + std::to_string(listed) +
                 " of the " + std::to_string(count) + " glyphs: the file is cut short";
}

// Version 1: a 16-bit little-endian code list per glyph, ended by FFFF; FFFE starts the
// combining sequences, which are of no use here.
void ReadVersion1Table(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count,
                       BitmapFont& font, std::size_t glyphStart) {
    std::size_t index = 0;
    // Both bytes of a code must be in the file before it is read, hence at + 1.
    for (; index < count && at + 1 < bytes.size(); ++index) {
        bool sequence = false;
        for (; at + 1 < bytes.size(); at += 2) {
            const unsigned code = bytes[at] | static_cast<unsigned>(bytes[at + 1]) << 8;
            if (code == 0xFFFF) break;
            // Stays set until this glyph's list ends, so that the parts of a sequence are not
            // taken for characters the glyph draws alone.
            if (code == 0xFFFE) sequence = true;
            if (!sequence) Keep(code, bytes, glyphStart, font, index);
        }
        // Steps over the FFFF. For the bytes 41 00 FF FF, the glyph is kept for U+0041 and the
        // next list starts right after.
        at += 2;
    }
    CheckTableEnd(index, count, font);
}

// Version 2: UTF-8 characters per glyph, ended by FF; FE starts the combining sequences. A
// byte that starts no well-formed sequence stands for no character and is passed over.
void ReadVersion2Table(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count,
                       BitmapFont& font, std::size_t glyphStart) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t index = 0;
    for (; index < count && at < bytes.size(); ++index) {
        bool sequence = false;
        // FF and FE never occur in UTF-8, so they can be tested for before decoding.
        while (at < bytes.size() && bytes[at] != 0xFF) {
            if (bytes[at] == 0xFE) {
                sequence = true;
                ++at;
                continue;
            }
            // The loop relies on DecodeUtf8 to move `at` forward, for a malformed byte too, as
            // nothing else on this path does.
            const std::optional<char32_t> code = DecodeUtf8(text, at);
            if (code && !sequence) Keep(*code, bytes, glyphStart, font, index);
        }
        ++at;
    }
    CheckTableEnd(index, count, font);
}

// An error when the glyph table, `count` glyphs of `glyphSize` bytes from `start` on, claims
// more bytes than the file holds.
bool GlyphTableFits(const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t count,
                    std::size_t glyphSize, BitmapFont& font) {
    // The start is checked first, since the unsigned subtraction would otherwise wrap to a huge
    // number. 256 glyphs of 16 bytes from offset 32 need a file of at least 4128 bytes. The
    // callers keep `count` and `glyphSize` small enough for the product.
    if (start <= bytes.size() && count * glyphSize <= bytes.size() - start) return true;
    font.error = "the glyph table claims " + std::to_string(count) + " glyphs of " +
                 std::to_string(glyphSize) + " bytes, more than the file's " +
                 std::to_string(bytes.size()) + " bytes hold";
    return false;
}

// Needs the four header bytes that ReadScreenFont has checked for. The width is fixed at 8, so a
// row is one byte and a glyph takes as many bytes as its height.
BitmapFont ReadVersion1(const std::vector<std::uint8_t>& bytes) {
    BitmapFont font;
    const std::uint8_t mode = bytes[2];
    font.width              = 8;
    font.height             = bytes[3];
    const std::size_t count = (mode & 1) != 0 ? 512 : 256;
    // The Unicode table starts here: 256 glyphs of height 16 put it at 4 + 4096 = 4100.
    const std::size_t end   = 4 + count * static_cast<std::size_t>(font.height);
    // Bit 0 of the mode chooses the glyph count; without bit 1 or bit 2 the font is refused, as no
    // glyph could be matched to a character.
    if (font.height == 0 || (mode & 6) == 0) {
        font.error = "a screen font without glyphs or without its Unicode table";
        return font;
    }
    if (!GlyphTableFits(bytes, 4, count, static_cast<std::size_t>(font.height), font)) return font;
    ReadVersion1Table(bytes, end, count, font, 4);
    return font;
}

// Needs the 32 header bytes that ReadScreenFont has checked for. The glyphs start at the header
// size the file states, not at a fixed offset.
BitmapFont ReadVersion2(const std::vector<std::uint8_t>& bytes) {
    BitmapFont font;
    const std::size_t headerSize = LittleEndian32(bytes, 8);
    const std::uint32_t flags    = LittleEndian32(bytes, 12);
    const std::size_t count      = LittleEndian32(bytes, 16);
    const std::size_t glyphSize  = LittleEndian32(bytes, 20);
    font.height                  = static_cast<int>(LittleEndian32(bytes, 24));
    font.width                   = static_cast<int>(LittleEndian32(bytes, 28));
    // Worked out from fields not yet checked, but used only after the checks below have passed.
    const std::size_t end        = headerSize + count * glyphSize;
    // Bounds far beyond any screen font keep the sizes below from overflowing.
    const bool sane = font.width > 0 && font.width <= 32 && font.height > 0 && font.height <= 256 &&
                      count <= 65536 && headerSize <= bytes.size() &&
                      glyphSize == static_cast<std::size_t>((font.width + 7) / 8 * font.height);
    if (!sane || (flags & 1) == 0) {
        font.error = "a screen font without glyphs or without its Unicode table";
        return font;
    }
    if (!GlyphTableFits(bytes, headerSize, count, glyphSize, font)) return font;
    ReadVersion2Table(bytes, end, count, font, headerSize);
    return font;
}

// The picture header: width, then height, two bytes each with the high byte first.
constexpr std::size_t kHeaderSize = 4;

// Draws into the pixel bytes of an image and keeps its counts. It holds references, so the image
// must outlive it. `owner` remembers which code last set each pixel; storing the code plus one
// keeps code 0 apart from an untouched pixel.
struct AtlasCanvas {
    std::vector<std::uint8_t>& bytes;
    std::array<std::array<int, kAtlasColumns>, kAtlasRows> owner{};  // code + 1; 0 for none
    FontImage& report;

    // Sets one pixel of the cell of `code`, at (x, y) inside the cell.
    void Set(int code, const GlyphCell& cell, int x, int y, std::uint8_t colour) {
        // Pixels outside the cell are counted and dropped, so that a large glyph does not spill
        // into its neighbours.
        if (x < 0 || x >= static_cast<int>(kCellColumns) || y < 0 ||
            y >= static_cast<int>(kCellRows)) {
            ++report.clippedPixels;
            return;
        }
        const auto column = static_cast<std::size_t>(cell.column + x);
        const auto row    = static_cast<std::size_t>(cell.row + y);
        int& who          = owner[row][column];
        // Counts a pixel that another code has already set, which happens where cells overlap; the
        // later code's colour stays. A glyph drawn over its own shadow is no conflict.
        if (who != 0 && who != code + 1) ++report.conflictingPixels;
        who                                               = code + 1;
        bytes[kHeaderSize + row * kAtlasColumns + column] = colour;
    }
};

// Colour for a glyph row, counted from the top of the glyph. Rows past the end repeat the last
// colour: with {3, 5}, row 0 gets 3 and row 9 gets 5. An empty gradient gives colour 1 throughout.
std::uint8_t RowColour(const std::vector<std::uint8_t>& gradient, int row) {
    if (gradient.empty()) return 1;
    const auto at = static_cast<std::size_t>(row);
    return at < gradient.size() ? gradient[at] : gradient.back();
}

void DrawCell(AtlasCanvas& canvas, int code, const GlyphCell& cell,
              const std::vector<std::uint32_t>& glyph, const BitmapFont& font,
              const FontStyle& style) {
    // Digits take their own gradient only when the style has one; otherwise they are coloured like
    // the rest.
    const bool digit     = code >= '0' && code <= '9' && !style.digitGradient.empty();
    const auto& gradient = digit ? style.digitGradient : style.gradient;
    // The shadow first, so that the glyph covers it wherever the two meet.
    for (int pass = style.shadow != 0 ? 0 : 1; pass < 2; ++pass) {
        const int shift = pass == 0 ? 1 : 0;
        for (int y = 0; y < font.height; ++y) {
            for (int x = 0; x < font.width; ++x) {
                if (!font.Pixel(glyph, x, y)) continue;
                // Moves from the text line's rows to the cell's rows. With line row 2, glyph row 5
                // and cell offset 1, the glyph pixel lands in row 6 and its shadow in row 7, one
                // column to the right. Rows outside the cell are left for Set to count.
                const int cellY = style.lineRow + y - cell.offset + shift;
                canvas.Set(code, cell, x + shift, cellY,
                           pass == 0 ? style.shadow : RowColour(gradient, y));
            }
        }
    }
}

}  // namespace

// The sizes are tested before any byte is read, and they cover the whole fixed header that each
// reader goes on to use.
BitmapFont ReadScreenFont(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) return ReadVersion1(bytes);
    if (bytes.size() >= 32 && LittleEndian32(bytes, 0) == 0x864AB572) return ReadVersion2(bytes);
    BitmapFont font;
    font.error = "not a PC screen font";
    return font;
}

// A code without a cell is passed over silently. One with a cell but no glyph is listed in
// `missingCodes`, and its own drawing is skipped.
FontImage BuildFontImage(const BitmapFont& font, const FontStyle& style) {
    FontImage image;
    image.bytes.assign(kHeaderSize + kAtlasColumns * kAtlasRows, 0);
    // Only the low bytes of the two sizes are written; the high bytes stay 0 from the fill above.
    image.bytes[1] = static_cast<std::uint8_t>(kAtlasColumns);
    image.bytes[3] = static_cast<std::uint8_t>(kAtlasRows);
    AtlasCanvas canvas{image.bytes, {}, image};
    for (int code = 0; code < 256; ++code) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        if (!cell) continue;
        const auto glyph = font.glyphs.find(Cp852ToUnicode(static_cast<std::uint8_t>(code)));
        if (glyph == font.glyphs.end()) {
            image.missingCodes.push_back(static_cast<std::uint8_t>(code));
            continue;
        }
        DrawCell(canvas, code, *cell, glyph->second, font, style);
    }
    return image;
}

}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

// U+2500-U+257F box drawing, U+2580-U+259F block elements.
bool IsBoxOrBlock(char32_t character) {
    return character >= 0x2500 && character <= 0x259F;
}

// Beyond ASCII, the range runs from U+00C0 to the end of Latin Extended-A, which takes in Czech
// letters such as U+0159.
bool IsLetter(char32_t character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= 0xC0 && character <= 0x17F);
}

bool Blank(const std::vector<std::uint32_t>& glyph) {
    return std::all_of(glyph.begin(), glyph.end(), [](std::uint32_t row) { return row == 0; });
}

}  // namespace

// Finds letters whose rows equal those of a box or block character in the same font, the sign of a
// Unicode table that gives one glyph to both. Only letters with a cell are looked at, since no
// others reach the image.
std::vector<BorrowedGlyph> FindBorrowedGlyphs(const BitmapFont& font) {
    std::vector<BorrowedGlyph> borrowed;
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (!FindGlyphCell(byte)) continue;
        const char32_t letter = Cp852ToUnicode(byte);
        const auto glyph      = font.glyphs.find(letter);
        // Blank glyphs are left out because they would match any empty shape.
        if (!IsLetter(letter) || glyph == font.glyphs.end() || Blank(glyph->second)) continue;
        for (const auto& [shape, rows] : font.glyphs) {
            if (IsBoxOrBlock(shape) && rows == glyph->second) {
                borrowed.push_back({byte, letter, shape});
                // One matching shape is enough, so each letter is reported once.
                break;
            }
        }
    }
    return borrowed;
}

// An empty string means there is nothing to warn about. The codes are listed as decimal numbers,
// such as "128, 130".
std::string MissingGlyphsWarning(const FontImage& image) {
    const std::size_t count = image.missingCodes.size();
    if (count == 0) return {};
    std::string codes;
    for (const std::uint8_t code : image.missingCodes) {
        codes += (codes.empty() ? "" : ", ") + std::to_string(code);
    }
    // The count is used twice: to choose the singular or plural wording and to fill in the number.
    return Filled(TranslatedCount("the font has no glyph for %zu code with a cell, drawn as "
                                  "nothing: %s",
                                  "the font has no glyph for %zu codes with a cell, drawn as "
                                  "nothing: %s",
                                  count),
                  count, codes.c_str());
}

// Empty when nothing was borrowed. Otherwise each pair is written as the letter, the translated "
// as " and the shape, with commas between the pairs.
std::string BorrowedGlyphsWarning(const std::vector<BorrowedGlyph>& borrowed) {
    if (borrowed.empty()) return {};
    std::string letters;
    for (const BorrowedGlyph& glyph : borrowed) {
        if (!letters.empty()) letters += ", ";
        AppendUtf8(letters, glyph.letter);
        letters += Translated(" as ");
        AppendUtf8(letters, glyph.shape);
    }
    const std::size_t count = borrowed.size();
    return Filled(TranslatedCount("the font draws %zu letter with the glyph it gives box-drawing "
                                  "or block characters, and the page shows those shapes: %s; its "
                                  "Unicode table maps the letters to them, so take another font, "
                                  "and look with ctecka-kit show",
                                  "the font draws %zu letters with the glyphs it gives "
                                  "box-drawing or block characters, and the page shows those "
                                  "shapes: %s; its Unicode table maps the letters to them, so "
                                  "take another font, and look with ctecka-kit show",
                                  count),
                  count, letters.c_str());
}

}  // namespace ctecka::kit
