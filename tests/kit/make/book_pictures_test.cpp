// The pictures that show a book's files: colours as the screen shows them, every glyph cell
// outlined with its label, every swatch numbered.

#include "kit/make/book_pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "display/font.h"
#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

// Checks the pictures drawn of a book's palettes, picture files and font by reading single pixels
// back from the canvas. `At` packs the three bytes of a pixel into 0xRRGGBB, so a result compares
// directly with a screen colour; it checks no bounds, and callers must stay inside the canvas. The
// fixture supplies real files for the readers under test, while the font and swatch tests build
// their input in memory. Expected positions follow from the scale: a source pixel becomes a square
// block.
std::uint32_t At(const RgbCanvas& canvas, int x, int y) {
    const std::uint8_t* p =
        &canvas.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                     static_cast<std::size_t>(x)) *
                    3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// The process id in the folder's name keeps test processes that run at the same time apart. Tests
// within one process share the name, which works as each fixture deletes the folder before the
// next one makes it again.
class BookPicturesTest : public ::testing::Test {
  protected:
    BookPicturesTest()
        : dir(fs::temp_directory_path() / ("ctecka-show-" + std::to_string(getpid()))) {
        fs::create_directories(dir);
    }
    ~BookPicturesTest() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST(LabelFont, LabelsEveryCharacterThatHasAGlyphCell) {
    // The counter is an int because an 8-bit one would wrap to 0 after 255 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        if (!FindGlyphCell(static_cast<std::uint8_t>(code))) continue;
        EXPECT_TRUE(CanLabel(Cp852ToUnicode(static_cast<std::uint8_t>(code)))) << code;
    }
}

// Start-up reads GRAFIKA.PAL after FONT.PAL in one reading state: a CR ending FONT.PAL skips
// the first byte of GRAFIKA.PAL. The colours are those the registers show.
TEST_F(BookPicturesTest, ColoursAreReadAsStartUpReadsThem) {
    std::string font;
    for (int i = 0; i < 25; ++i) font += "8 8 8\r\n";
    const std::string fontPal = Write("FONT.PAL", font);
    // Entry 25 is the first line here, after the 25 of FONT.PAL. Read after that file, "124" loses
    // its 1 and gives 24, or 0x18; read alone it stays 124 and shows as 0x7D. The second line is
    // the same either way: 252 shows as 0xFF and 128 as 0x82.
    const std::string grafika = Write("GRAFIKA.PAL", "124 0 255\r\n252 128 0");
    const BookColours both    = ReadBookColours(fontPal, grafika);
    ASSERT_EQ(both.error, "");
    EXPECT_EQ(both.shown[0], 0x080808u);
    EXPECT_EQ(both.shown[25], 0x180000u) << "\"24\": its 1 was skipped; 255 shows as 0";
    EXPECT_EQ(both.shown[26], 0xFF8200u);
    const BookColours pictures = ReadBookColours("", grafika);
    EXPECT_EQ(pictures.shown[25], 0x7D0000u) << "alone, nothing is skipped";
    EXPECT_NE(ReadBookColours(dir.string(), "").error, "") << "a folder is no palette";
}

TEST_F(BookPicturesTest, APictureIsShownInItsColoursWithTransparencyAsACheckerboard) {
    // All other colours stay 0, so a pixel drawn from any wrong entry would come out black.
    ScreenColours colours{};
    colours[30] = 0x123456;
    colours[23] = 0xABCDEF;
    // Width 3 and height 1, each with its high byte first, then the pixels 0, 30 and 24. At scale
    // 2 they cover x = 0-1, 2-3 and 4-5, which gives the 6 x 2 canvas.
    const PictureFile picture =
        ReadPictureFile(Write("P", std::string("\0\3\0\1\0\x1e\x18", 7)), 100);
    ASSERT_EQ(picture.error, "");
    const RgbCanvas canvas = DrawPicture(picture, colours, 2);
    ASSERT_EQ(canvas.width, 6);
    ASSERT_EQ(canvas.height, 2);
    EXPECT_EQ(At(canvas, 2, 0), 0x123456u);
    EXPECT_EQ(At(canvas, 3, 1), 0x123456u);
    EXPECT_EQ(At(canvas, 5, 1), 0xABCDEFu) << "24 is drawn as 23";
    // Colour 0 is black in this table, so a value other than 0 shows that the pixel wasn't simply
    // drawn in colour 0.
    EXPECT_NE(At(canvas, 0, 0), 0u) << "transparent";
    EXPECT_NE(At(canvas, 0, 0), 0x123456u);
}

TEST_F(BookPicturesTest, APictureFileIsReadAsTheReaderReadsIt) {
    // The header promises 2 x 2 pixels but one byte follows. The missing three are filled with 26,
    // and `pixelsInFile` keeps the real count.
    const PictureFile shortOne = ReadPictureFile(Write("S", std::string("\0\2\0\2\7", 5)), 100);
    ASSERT_EQ(shortOne.error, "");
    EXPECT_EQ(shortOne.pixels, (std::vector<std::uint8_t>{7, 26, 26, 26}));
    EXPECT_EQ(shortOne.pixelsInFile, 1u);
    // A header that claims more than may be shown is refused before any pixel is kept.
    const PictureFile huge = ReadPictureFile(Write("H", "\xff\xff\xff\xff"), 4096 * 4096);
    EXPECT_NE(huge.error.find("claims 65535 x 65535 pixels"), std::string::npos) << huge.error;
    EXPECT_TRUE(huge.pixels.empty());
    EXPECT_NE(ReadPictureFile((dir / "none").string(), 100).error, "");
}

// Each cell is outlined, and the top-left pixel of each cell, coloured here by its code, fills
// the 4 x 4 block just inside its outline.
TEST_F(BookPicturesTest, EveryGlyphCellIsOutlinedAndShownFourTimesItsSize) {
    FontImage atlas{};
    ScreenColours colours{};
    std::set<std::uint32_t> wanted;
    for (int code = 0; code < 256; ++code) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        if (!cell) continue;
        // Cells share their borders in the atlas; the pixel kept is the last one set.
        atlas[cell->column][cell->row] = static_cast<std::uint8_t>(code);
    }
    // Each code gets its own red value, with blue fixed at 0x80, so no glyph colour can equal the
    // outline's 0xFF00FF.
    for (std::uint32_t code = 1; code < 256; ++code) colours[code] = 0x010000u * code + 0x80;
    // A second pass is needed because a later code may have overwritten an earlier one's pixel;
    // only what the atlas holds in the end can be found on the canvas. Entries of 0 are left out.
    for (int code = 0; code < 256; ++code) {
        const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code));
        if (cell && atlas[cell->column][cell->row] != 0)
            wanted.insert(colours[atlas[cell->column][cell->row]]);
    }
    const RgbCanvas canvas = DrawFontCells(atlas, colours);
    std::set<std::uint32_t> found;
    int cells                        = 0;
    constexpr std::uint32_t kOutline = 0xFF00FF;
    // The bounds keep every read inside the canvas: one pixel back to the outline, and on to the
    // far outline at 9 x 4 = 36 across and 15 x 4 = 60 down.
    for (int y = 1; y + 60 < canvas.height; ++y) {
        for (int x = 1; x + 36 < canvas.width; ++x) {
            // A cell's top-left pixel has outline above it, to its left and diagonally between,
            // and isn't outline itself, so each cell is counted once.
            const bool corner = At(canvas, x - 1, y - 1) == kOutline &&
                                At(canvas, x, y - 1) == kOutline &&
                                At(canvas, x - 1, y) == kOutline && At(canvas, x, y) != kOutline;
            if (!corner) continue;
            ++cells;
            EXPECT_EQ(At(canvas, x + 3, y + 3), At(canvas, x, y));
            EXPECT_EQ(At(canvas, x + 36, y), kOutline) << "the cell is 9 pixels wide";
            EXPECT_EQ(At(canvas, x, y + 60), kOutline) << "and 15 high";
            if (wanted.contains(At(canvas, x, y))) found.insert(At(canvas, x, y));
        }
    }
    EXPECT_EQ(cells, 111);
    EXPECT_EQ(found, wanted);
}

TEST(Swatches, EachColourIsShownAsTheScreenShowsItAndADarkenedOneIsCrossed) {
    const RgbCanvas canvas = DrawSwatches({{252, 0, 0}, {255, 128, 4}, {0, 0, 0}}, 25);
    EXPECT_EQ(At(canvas, 8 + 2, 8 + 20), 0xFF0000u);
    // This point is off the diagonal checked below: 20 rows down, that line is 25 pixels from x =
    // 48, and this point only 2.
    EXPECT_EQ(At(canvas, 48 + 2, 8 + 20), 0x008204u) << "255 shows as 0";
    int crossed = 0;
    // The comparison adds 1 for each white pixel, so 24 means an unbroken line. The first swatch,
    // whose 252 isn't darkened, must have no white pixel along the same path.
    for (int d = 0; d < 24; ++d) crossed += At(canvas, 48 + d + 5, 8 + d) == 0xFFFFFFu;
    EXPECT_EQ(crossed, 24);
    for (int d = 0; d < 24; ++d) EXPECT_NE(At(canvas, 8 + d + 5, 8 + d), 0xFFFFFFu);
}

}  // namespace
}  // namespace ctecka::kit
