// The font image: every glyph lands in the cell that the reader draws it from.

#include "kit/make/font_image.h"
#include "runtime/cp852.h"

#include <gtest/gtest.h>

#include "display/font.h"
#include "runtime/console.h"

namespace ctecka::kit {
namespace {

constexpr std::size_t kHeader = 4;

std::uint8_t AtlasByte(const FontImage& image, int column, int row) {
    return image.bytes[kHeader + static_cast<std::size_t>(row) * kAtlasColumns +
                       static_cast<std::size_t>(column)];
}

// A font of 8 x `height` whose every glyph has two pixels: the left one of row `top` and the
// right one of row `bottom`. Rows 2-12 fit every band when glyph row 0 lands on line row 1.
BitmapFont CornerFont(int height, int top = 2, int bottom = 12) {
    BitmapFont font;
    font.width  = 8;
    font.height = height;
    std::vector<std::uint32_t> glyph(static_cast<std::size_t>(height), 0);
    glyph[static_cast<std::size_t>(top)] |= 1U << 7;
    glyph[static_cast<std::size_t>(bottom)] |= 1U;
    for (int code = 0; code < 256; ++code) {
        if (FindGlyphCell(static_cast<std::uint8_t>(code))) {
            font.glyphs[Cp852ToUnicode(static_cast<unsigned char>(code))] = glyph;
        }
    }
    return font;
}

int OpaqueBytes(const FontImage& image) {
    int count = 0;
    for (std::size_t i = kHeader; i < image.bytes.size(); ++i) count += image.bytes[i] != 0;
    return count;
}

TEST(FontImage, PlacesEveryGlyphInTheCellTheReaderDrawsFrom) {
    const FontStyle style{{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {}, 0, 1};
    const FontImage image = BuildFontImage(CornerFont(14), style);
    ASSERT_EQ(image.bytes.size(), kHeader + kAtlasColumns * kAtlasRows);
    EXPECT_EQ(image.bytes[0], 0);
    EXPECT_EQ(image.bytes[1], 237);
    EXPECT_EQ(image.bytes[2], 0);
    EXPECT_EQ(image.bytes[3], 132);
    int cells = 0;
    for (int code = 0; code < 256; ++code) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        if (!cell) continue;
        ++cells;
        // Glyph row y lands on line row 1 + y, which the cell holds at row 1 + y - offset.
        const int top = cell->row + 1 - cell->offset;
        EXPECT_EQ(AtlasByte(image, cell->column, top + 2), 7) << "code " << code;
        EXPECT_EQ(AtlasByte(image, cell->column + 7, top + 12), 17) << "code " << code;
    }
    EXPECT_EQ(cells, 111);
    EXPECT_EQ(OpaqueBytes(image), 2 * 111);
    EXPECT_TRUE(image.missingCodes.empty());
    EXPECT_EQ(image.clippedPixels, 0);
    EXPECT_EQ(image.conflictingPixels, 0);
}

TEST(FontImage, DigitsTakeTheirOwnGradientAndEveryGlyphItsShadow) {
    const FontStyle style{{3}, {20}, 9, 1};
    const FontImage image = BuildFontImage(CornerFont(14), style);
    for (const char code : {'7', 'q', 'Q'}) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        const int top   = cell->row + 1 - cell->offset + 2;
        EXPECT_EQ(AtlasByte(image, cell->column, top), code == '7' ? 20 : 3);
        EXPECT_EQ(AtlasByte(image, cell->column + 1, top + 1), 9) << "shadow, right and below";
        // The shadow of the bottom-right pixel uses the ninth column, the one the next glyph
        // on a line overlaps.
        EXPECT_EQ(AtlasByte(image, cell->column + 8, top + 11), 9);
    }
    // The shadow never covers the glyph itself.
    EXPECT_EQ(OpaqueBytes(image), 4 * 111);
}

TEST(FontImage, ReportsPixelsOutsideTheirCellsAndTheSharedRow) {
    // Glyph rows 0 and 17 with line row 0: a capital's row 0 and a small letter's row 17 both
    // land on atlas row 14, and each glyph's other pixel falls out of its cell.
    const FontImage image = BuildFontImage(CornerFont(18, 0, 17), FontStyle{{1}, {}, 0, 0});
    EXPECT_GT(image.clippedPixels, 0);
    EXPECT_EQ(image.conflictingPixels, 0) << "the two pixels lie in different columns";

    BitmapFont font = CornerFont(18, 0, 17);
    for (auto& [code, glyph] : font.glyphs) glyph.back() = 1U << 7;  // bottom-left instead
    const FontImage shared = BuildFontImage(font, FontStyle{{1}, {}, 0, 0});
    EXPECT_EQ(shared.conflictingPixels, 26) << "one pixel for each pair such as a and A";
}

TEST(FontImage, ListsCodesTheFontLacks) {
    BitmapFont font = CornerFont(14);
    font.glyphs.erase(U'ř');
    font.glyphs.erase(U'{');
    const FontImage image = BuildFontImage(font, FontStyle{{1}, {}, 0, 1});
    EXPECT_EQ(image.missingCodes, (std::vector<std::uint8_t>{0x7B, 0xFD}));
}

// A version 2 screen font of 8 x 2 glyphs: glyph 0 for `firstCodes` ("A"), glyph 1 for "Ř" and
// "R".
std::vector<std::uint8_t> Version2Font(std::vector<std::uint8_t> firstCodes = {'A'}) {
    std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                                       2,    0,    0,    0,    2, 0, 0, 0, 2,  0, 0, 0, 8, 0, 0, 0};
    bytes.insert(bytes.end(), {0x81, 0x18, 0xFF, 0x00});
    bytes.insert(bytes.end(), firstCodes.begin(), firstCodes.end());
    bytes.insert(bytes.end(), {0xFF, 0xC5, 0x98, 'R', 0xFE, 'R', 0xCC, 0x8C, 0xFF});
    return bytes;
}

TEST(ScreenFont, ReadsVersion2WithItsUnicodeTable) {
    const BitmapFont font = ReadScreenFont(Version2Font());
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 2);
    ASSERT_EQ(font.glyphs.size(), 3U);
    EXPECT_EQ(font.glyphs.at(U'A'), (std::vector<std::uint32_t>{0x81, 0x18}));
    EXPECT_EQ(font.glyphs.at(U'Ř'), (std::vector<std::uint32_t>{0xFF, 0x00}));
    EXPECT_EQ(font.glyphs.at(U'R'), font.glyphs.at(U'Ř'));
    EXPECT_TRUE(font.Pixel(font.glyphs.at(U'A'), 0, 0));
    EXPECT_FALSE(font.Pixel(font.glyphs.at(U'A'), 1, 0));
}

TEST(ScreenFont, MapsNoGlyphToAMalformedSequenceInItsTable) {
    // After "A": an overlong "B" and "C", a surrogate, a lone continuation byte, and a sequence
    // that the end of the glyph's list cuts off.
    const BitmapFont font = ReadScreenFont(
        Version2Font({'A', 0xC1, 0x82, 0xE0, 0x81, 0x83, 0xED, 0xA0, 0x80, 0x9F, 0xE2, 0x82}));
    ASSERT_EQ(font.error, "");
    std::vector<char32_t> codes;
    for (const auto& [code, glyph] : font.glyphs) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<char32_t>{U'A', U'R', U'Ř'}));
    // The cut-off sequence leaves the end of the list alone: glyph 1 keeps its characters.
    EXPECT_EQ(font.glyphs.at(U'Ř'), (std::vector<std::uint32_t>{0xFF, 0x00}));
    EXPECT_EQ(font.glyphs.at(U'A'), (std::vector<std::uint32_t>{0x81, 0x18}));
}

TEST(ScreenFont, ReadsVersion1WithItsUnicodeTable) {
    std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x02, 1};
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 256; ++i) {
        if (i == 0x41) bytes.insert(bytes.end(), {0x0D, 0x01});              // č
        if (i == 0x42) bytes.insert(bytes.end(), {0xFE, 0xFF, 0x63, 0x00});  // sequence only
        bytes.insert(bytes.end(), {0xFF, 0xFF});
    }
    const BitmapFont font = ReadScreenFont(bytes);
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.height, 1);
    EXPECT_EQ(font.glyphs.at(U'č'), std::vector<std::uint32_t>{0x41});
    EXPECT_EQ(font.glyphs.count(U'c'), 0U);
}

TEST(ScreenFont, RefusesOtherFilesAndFontsWithoutUnicodeTable) {
    EXPECT_NE(ReadScreenFont({'P', 'N', 'G', 0}).error, "");
    EXPECT_NE(ReadScreenFont({0x36, 0x04, 0x00, 8}).error, "");
    auto bytes = Version2Font();
    bytes[12]  = 0;  // no Unicode table
    EXPECT_NE(ReadScreenFont(bytes).error, "");
    bytes = Version2Font();
    bytes.resize(35);  // the last glyph cut short
    EXPECT_NE(ReadScreenFont(bytes).error, "");
    bytes     = Version2Font();
    bytes[19] = 0xFF;  // 4278190082 glyphs: more than any font has
    EXPECT_NE(ReadScreenFont(bytes).error, "");
    // Glyphs of 32 x 2147483647 pixels, whose size the header gives modulo 2^32.
    bytes = Version2Font();
    for (const auto& [at, value] : {std::pair{20, 0xFC},
                                    {21, 0xFF},
                                    {22, 0xFF},
                                    {23, 0xFF},
                                    {24, 0xFF},
                                    {25, 0xFF},
                                    {26, 0xFF},
                                    {27, 0x7F},
                                    {28, 32}}) {
        bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    }
    EXPECT_NE(ReadScreenFont(bytes).error, "");
}

// The font keeps only what a font image can hold, and a table that claims more than the file
// holds is an error that says so.
TEST(ScreenFont, KeepsTheCharactersOfCodePage852Only) {
    // Glyph 0 for "A", a CJK character and a character beyond the BMP; glyph 1 for "Ř" and "R".
    const BitmapFont font =
        ReadScreenFont(Version2Font({'A', 0xE4, 0xB8, 0x80, 0xF0, 0x9F, 0x98, 0x80}));
    ASSERT_EQ(font.error, "");
    std::vector<char32_t> codes;
    for (const auto& [code, glyph] : font.glyphs) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<char32_t>{U'A', U'R', U'Ř'}));
}

TEST(ScreenFont, RefusesTablesThatClaimMoreThanTheFileHolds) {
    std::vector<std::uint8_t> version1 = {0x36, 0x04, 0x02, 1};
    version1.resize(4 + 256, 0);
    for (int i = 0; i < 256; ++i) version1.insert(version1.end(), {0xFF, 0xFF});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases = {
        {"version 2, glyphs cut short", Version2Font(),
         "the glyph table claims 2 glyphs of 2 bytes, more than the file's 35 bytes hold"},
        {"version 2, a table cut short", Version2Font(),
         "the Unicode table ends after the characters of 1 of the 2 glyphs: the file is cut "
         "short"},
        {"version 1, glyphs cut short", version1,
         "the glyph table claims 256 glyphs of 1 bytes, more than the file's 200 bytes hold"},
        {"version 1, a table cut short", version1,
         "the Unicode table ends after the characters of 100 of the 256 glyphs: the file is cut "
         "short"},
    };
    cases[0].bytes.resize(35);
    cases[1].bytes.resize(38);  // after "A" and its end
    cases[2].bytes.resize(200);
    cases[3].bytes.resize(4 + 256 + 2 * 100);
    for (const Case& c : cases) EXPECT_EQ(ReadScreenFont(c.bytes).error, c.error) << c.what;
}

}  // namespace
}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

// A letter drawn with the glyph of a box-drawing or block character is found; a letter whose
// glyph only resembles another letter, or is blank, is not.
TEST(FontImage, FindsLettersDrawnWithABoxDrawingGlyph) {
    const std::vector<std::uint32_t> tee   = {0, 0, 0, 0xFF, 0x18, 0x18, 0x18, 0x18};
    const std::vector<std::uint32_t> block = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<std::uint32_t> a     = {0, 0x3C, 0x06, 0x3E, 0x66, 0x66, 0x3E, 0};
    const std::vector<std::uint32_t> blank(8, 0);
    struct Case {
        const char* name;
        std::map<char32_t, std::vector<std::uint32_t>> glyphs;
        std::vector<std::pair<char32_t, char32_t>> found;  // letter, shape
    };
    const Case cases[] = {
        {"a capital with a caron as a box tee",
         {{U'Č', tee}, {U'┬', tee}, {U'a', a}},
         {{U'Č', U'┬'}}},
        {"a small letter as a full block", {{U'ž', block}, {U'█', block}}, {{U'ž', U'█'}}},
        {"two letters alike", {{U'a', a}, {U'á', a}, {U'┬', tee}}, {}},
        {"blank glyphs", {{U'Ř', blank}, {U'─', blank}}, {}},
        {"a box glyph that no letter uses", {{U'Č', a}, {U'┬', tee}}, {}},
    };
    for (const Case& c : cases) {
        BitmapFont font;
        font.width  = 8;
        font.height = 8;
        font.glyphs = c.glyphs;
        std::vector<std::pair<char32_t, char32_t>> found;
        for (const BorrowedGlyph& glyph : FindBorrowedGlyphs(font)) {
            EXPECT_EQ(Cp852ToUnicode(glyph.code), glyph.letter) << c.name;
            found.emplace_back(glyph.letter, glyph.shape);
        }
        EXPECT_EQ(found, c.found) << c.name;
    }
}

}  // namespace
}  // namespace ctecka::kit
