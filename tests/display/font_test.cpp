/*
 * Checks how glyphs are drawn, which atlas cell each character code has, and how the atlas is
 * loaded from a file. The drawing tests share the global `machine`: the fixture resets it, fills
 * the atlas with a computed pattern and the frame window with 200, and the tests then compare
 * pixels with the same pattern worked out again. The table tests need no drawing. The loading
 * tests write a small font file, read it through a TextStream and look at single atlas places.
 */
#include "display/font.h"

#include <gtest/gtest.h>

#include <set>

#include "display/screen.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

// A distinct, mostly opaque byte for every atlas place, so any misplaced pixel shows.
std::uint8_t PatternByte(std::size_t column, std::size_t row) {
    const auto v = static_cast<std::uint8_t>((column * 7 + row * 13) % 251);
    // Zero is the transparent byte and falls on every third diagonal. Adding 1 keeps the other
    // bytes at 1 to 251, so none becomes transparent by chance: column 0, row 14 gives 182 + 1 =
    // 183.
    return (column + row) % 3 == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(v + 1);
}

void LoadPatternAtlas() {
    for (std::size_t c = 0; c < kAtlasColumns; ++c) {
        for (std::size_t r = 0; r < kAtlasRows; ++r) machine.FontAtlas[c][r] = PatternByte(c, r);
    }
}

// Gives each drawing test a fresh machine and wiring. The expected `y` passed to ExpectGlyphAt
// already includes the glyph's own offset, and only the 9x15 cell is compared, not the pixels
// around it.
class DrawGlyphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine = Machine{};
        wiring  = Wiring{};
        LoadPatternAtlas();
        machine.FrameWindow.fill(200);
    }
    void TearDown() override { machine = Machine{}; }

    // Checks that the glyph's 9x15 cell from (column, row) was drawn at (x, y), transparent
    // bytes leaving the background 200.
    static void ExpectGlyphAt(std::size_t column, std::size_t row, int x, int y) {
        for (std::size_t r = 0; r < kCellRows; ++r) {
            for (std::size_t c = 0; c < kCellColumns; ++c) {
                const std::uint8_t b = PatternByte(column + c, row + r);
                const auto at = PixelOffset(static_cast<std::uint16_t>(x + static_cast<int>(c)),
                                            static_cast<std::uint16_t>(y + static_cast<int>(r)));
                EXPECT_EQ(machine.FrameWindow[at], b == 0 ? 200 : StoredColour(b))
                    << "atlas " << column + c << "," << row + r;
            }
        }
    }
    // Counts over the whole frame window, not just around the place drawn at, so a stray pixel
    // anywhere is noticed.
    static std::size_t ChangedPixels() {
        return static_cast<std::size_t>(std::count_if(machine.FrameWindow.begin(),
                                                      machine.FrameWindow.end(),
                                                      [](auto b) { return b != 200; }));
    }
};

TEST_F(DrawGlyphTest, SmallLetterReadsRowsZeroToFourteenAndDrawsThreeLower) {
    DrawGlyph('a', 0, 0);
    ExpectGlyphAt(0, 0, 0, 3);
}

TEST_F(DrawGlyphTest, CapitalLetterSharesAtlasRowFourteen) {
    DrawGlyph('A', 0, 0);
    // Row 14 is both the last row of the small letters (0 to 14) and the first of the capitals, so
    // both glyphs must draw it.
    ExpectGlyphAt(0, 14, 0, 0);
    DrawGlyph('z', 100, 100);
    ExpectGlyphAt(225, 0, 100, 103);
}

TEST_F(DrawGlyphTest, AmpersandSkipsTheUnusedCellPlace) {
    DrawGlyph('&', 50, 50);
    // The cells are 9 columns wide and '%' starts at 45, so the next place would be 54; '&' starts
    // at 63 instead. Its offset of 1 moves y from 50 to 51.
    ExpectGlyphAt(63, 82, 50, 51);
}

TEST_F(DrawGlyphTest, RightCurlyBracketHasNoOffset) {
    DrawGlyph('}', 10, 10);
    ExpectGlyphAt(11, 117, 10, 10);
}

TEST_F(DrawGlyphTest, LastCellOfThePageGridStaysOnScreen) {
    DrawGlyph('g', 304, 182);
    ExpectGlyphAt(54, 0, 304, 185);
    // Its lowest row is screen row 199 and its right-most column 312.
    EXPECT_EQ(machine.FrameWindow[PixelOffset(312, 199)], StoredColour(PatternByte(62, 14)));
    // A glyph at the bottom edge must leave the bytes from offset 64000 on at their fill.
    for (std::size_t offset = 64000; offset < kFrameWindowSize; ++offset) {
        EXPECT_EQ(machine.FrameWindow[offset], 200);
    }
}

TEST_F(DrawGlyphTest, ALaterGlyphWinsOnlyWhereItsByteIsOpaque) {
    DrawGlyph('b', 0, 0);
    // Taken between the two glyphs, since 'c' starts at x 8, on the ninth and last column of 'b'.
    // In row 0 the byte of 'c' is transparent and the pixel of 'b' stays; in row 1 it is 140 and
    // wins.
    const auto before = machine.FrameWindow;
    DrawGlyph('c', 8, 0);
    for (std::size_t r = 0; r < kCellRows; ++r) {
        const std::uint8_t later = PatternByte(18, r);
        const auto at            = PixelOffset(8, static_cast<std::uint16_t>(3 + r));
        EXPECT_EQ(machine.FrameWindow[at], later == 0 ? before[at] : StoredColour(later));
    }
}

TEST_F(DrawGlyphTest, LettersWithoutTheirOwnCellUseTheBaseLetter) {
    // ď ť ň Ď Ť Ň draw as d t n D T N, each with its base letter's offset.
    const std::pair<std::uint8_t, char> pairs[] = {{0xD4, 'd'}, {0x9C, 't'}, {0xE5, 'n'},
                                                   {0xD2, 'D'}, {0x9B, 'T'}, {0xD5, 'N'},
                                                   {0x84, 'a'}, {0x88, 0}};
    // The whole cell is compared, offset included. A base of 0 marks a code for which no cell may
    // be found, as 0x88.
    for (const auto& [code, base] : pairs) {
        EXPECT_EQ(GlyphCellToDraw(code),
                  base == 0 ? std::nullopt : FindGlyphCell(static_cast<std::uint8_t>(base)))
            << int{code};
    }
}

TEST_F(DrawGlyphTest, CodesWithoutACellDrawNothing) {
    for (const int code : {0x00, 0x1A, 0x0D, 0x7C, 0x7E, 0x7F, 0x5B, 0x60, 0x88, 0xFF}) {
        DrawGlyph(static_cast<std::uint8_t>(code), 40, 40);
    }
    // All the codes are drawn at one spot, so a single count at the end covers them.
    EXPECT_EQ(ChangedPixels(), 0u);
}

TEST(GlyphTable, HasExactlyTheFontsCellsInsideTheAtlasWithoutOverlap) {
    std::set<std::pair<int, int>> places;
    int withCell = 0;
    for (int code = 0; code < 256; ++code) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        if (!cell) continue;
        ++withCell;
        EXPECT_LE(cell->column + kCellColumns, kAtlasColumns) << code;
        EXPECT_LE(cell->row + kCellRows, kAtlasRows) << code;
        EXPECT_LE(cell->offset, 3) << code;
        // The insert fails when an earlier code has the same corner. A code that borrows its base
        // letter's cell must therefore get none from FindGlyphCell; GlyphCellToDraw finds it.
        EXPECT_TRUE(places.insert({cell->column, cell->row}).second) << "shared cell " << code;
    }
    EXPECT_EQ(withCell, 111);
    // The punctuation cells, each in full.
    const std::pair<char, GlyphCell> punctuation[] = {
        {' ', {0, 82, 1}},   {'!', {9, 82, 1}},   {'"', {18, 82, 1}},  {'#', {27, 82, 1}},
        {'$', {36, 82, 1}},  {'%', {45, 82, 1}},  {'&', {63, 82, 1}},  {'\'', {72, 82, 1}},
        {'(', {81, 82, 1}},  {')', {90, 82, 1}},  {'*', {99, 82, 1}},  {'+', {108, 82, 1}},
        {',', {117, 82, 1}}, {'-', {126, 82, 1}}, {'.', {135, 82, 1}}, {'/', {144, 82, 1}},
        {':', {0, 100, 2}},  {';', {9, 100, 2}},  {'<', {18, 100, 2}}, {'=', {27, 100, 2}},
        {'>', {36, 100, 2}}, {'?', {45, 100, 2}}, {'@', {54, 100, 2}}, {'{', {2, 117, 0}},
        {'0', {0, 33, 2}},   {'9', {81, 33, 2}},  {'a', {0, 0, 3}},    {'z', {225, 0, 3}},
        {'A', {0, 14, 0}},   {'Z', {225, 14, 0}},
    };
    for (const auto& [code, cell] : punctuation) {
        EXPECT_EQ(FindGlyphCell(static_cast<std::uint8_t>(code)), cell) << code;
    }
    EXPECT_EQ(FindGlyphCell(0xD8), (GlyphCell{0, 49, 2}));   // ě
    EXPECT_EQ(FindGlyphCell(0xA2), (GlyphCell{99, 49, 2}));  // ó
    EXPECT_EQ(FindGlyphCell(0xB7), (GlyphCell{0, 64, 0}));   // Ě
    EXPECT_EQ(FindGlyphCell(0xE0), (GlyphCell{99, 64, 0}));  // Ó
}

class LoadFontAtlasTest : public testing::BookTest {};

TEST_F(LoadFontAtlasTest, FillsRowByRowAfterFourSkippedBytes) {
    // Four bytes to be skipped; if they were loaded, every pixel would sit four places too far on.
    std::string file = "\x01\x02\x03\x04";
    for (std::size_t r = 0; r < kAtlasRows; ++r) {
        // The file runs along each row, while FontAtlas is indexed by column first, so the column
        // is the inner loop here.
        for (std::size_t c = 0; c < kAtlasColumns; ++c) {
            file.push_back(static_cast<char>(PatternByte(c, r)));
        }
    }
    // Places 4 to 6 are the first three pixels after the skipped bytes, columns 0 to 2 of row 0.
    file[4] = 13;  // 13, 10 and 26 are ordinary values
    file[5] = 10;
    file[6] = 26;
    WriteFile("FONTY.OBR", file + "never read");
    TextStream stream;
    ASSERT_TRUE(stream.Open("FONTY.OBR"));
    LoadFontAtlas(stream);
    EXPECT_EQ(machine.FontAtlas[0][0], 13);
    EXPECT_EQ(machine.FontAtlas[1][0], 10);
    EXPECT_EQ(machine.FontAtlas[2][0], 26);
    EXPECT_EQ(machine.FontAtlas[236][131], PatternByte(236, 131));
    EXPECT_EQ(machine.FontAtlas[5][77], PatternByte(5, 77));
    // Reading the first letter of the trailing text shows that the loader took the skipped bytes
    // and the pixels, and not one byte more.
    EXPECT_EQ(stream.ReadChar(), 'n');
}

TEST_F(LoadFontAtlasTest, ShortFileLeavesTwentySixEverywhereElse) {
    // Four skipped bytes and one pixel; the rest of the atlas must come out as 26, to its last
    // place.
    WriteFile("FONTY.OBR", "abcd\x07");
    TextStream stream;
    ASSERT_TRUE(stream.Open("FONTY.OBR"));
    LoadFontAtlas(stream);
    EXPECT_EQ(machine.FontAtlas[0][0], 7);
    EXPECT_EQ(machine.FontAtlas[1][0], 26);
    EXPECT_EQ(machine.FontAtlas[236][131], 26);
}

}  // namespace
}  // namespace ctecka
