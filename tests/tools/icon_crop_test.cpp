// The icon's square of the title page, each pixel a sharp block.

#include "tools/icon_crop.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace ctecka {
namespace {

// An RGBA image whose every pixel tells where it is: red is the column, green the row.
std::vector<std::uint8_t> PositionImage(int width, int height) {
    // Row by row, four bytes a pixel. Coordinates survive the cast to a byte only while x + y
    // stays below 256; the 20 x 12 image used here reaches 30 at most.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>(x + y), 0});
        }
    }
    return rgba;
}

TEST(CropIcon, EveryIconPixelIsItsSourcePixelEnlarged) {
    const int width = 20, height = 12;
    const auto image           = PositionImage(width, height);
    // The third square ends exactly at the limits, 8 + 12 = 20 and 0 + 12 = 12, and must still be
    // accepted. The fourth is the last pixel alone, enlarged to 4 x 4.
    const IconSquare squares[] = {
        {.left = 0, .top = 0, .side = 12, .factor = 1},
        {.left = 3, .top = 2, .side = 5, .factor = 3},
        {.left = 8, .top = 0, .side = 12, .factor = 2},  // touching the right and bottom edges
        {.left = 19, .top = 11, .side = 1, .factor = 4},
    };
    for (const IconSquare& square : squares) {
        std::vector<std::uint8_t> icon;
        ASSERT_EQ(CropIcon(image, width, height, square, icon), "");
        const int side = square.side * square.factor;
        // Checked before the loops because icon[at] has no bounds check of its own. The icon holds
        // three bytes a pixel, without the alpha of the source.
        ASSERT_EQ(icon.size(), static_cast<std::size_t>(side * side * 3));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Integer division maps each run of `factor` icon pixels to one source pixel: with
                // left 3 and factor 3, x = 0 to 2 gives column 3, and x = 14 gives column 7.
                const int sourceX    = square.left + x / square.factor;
                const int sourceY    = square.top + y / square.factor;
                const std::size_t at = static_cast<std::size_t>((y * side + x) * 3);
                ASSERT_EQ(icon[at], sourceX) << square.left << "," << square.top << " " << x;
                ASSERT_EQ(icon[at + 1], sourceY) << square.left << "," << square.top << " " << y;
                ASSERT_EQ(icon[at + 2], sourceX + sourceY);
            }
        }
    }
}

TEST(CropIcon, RefusesSquaresOutsideTheImageAndImagesShortOfPixels) {
    const int width = 20, height = 12;
    const auto image = PositionImage(width, height);
    struct Case {
        const char* what;
        IconSquare square;
        std::size_t pixelBytes;
    };
    // Each case breaks one rule and keeps the others. The first two overshoot by a single pixel: 9
    // + 12 = 21 against a width of 20, and 1 + 12 = 13 against a height of 12. A side of
    // 2147483647 would overflow int if it were squared or added to a positive offset before being
    // compared. The last case has 956 of 960 bytes: its square lies wholly in the bytes present,
    // yet the call must fail, so the buffer is held to the size of the whole image.
    const Case cases[] = {
        {"past the right edge", {.left = 9, .top = 0, .side = 12, .factor = 1}, image.size()},
        {"past the bottom edge", {.left = 0, .top = 1, .side = 12, .factor = 1}, image.size()},
        {"left of the image", {.left = -1, .top = 0, .side = 4, .factor = 1}, image.size()},
        {"above the image", {.left = 0, .top = -1, .side = 4, .factor = 1}, image.size()},
        {"no side", {.left = 0, .top = 0, .side = 0, .factor = 1}, image.size()},
        {"no factor", {.left = 0, .top = 0, .side = 4, .factor = 0}, image.size()},
        {"a side near INT_MAX",
         {.left = 0, .top = 0, .side = 2147483647, .factor = 1},
         image.size()},
        {"pixels missing", {.left = 0, .top = 0, .side = 4, .factor = 1}, image.size() - 4},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> pixels(image.begin(),
                                               image.begin() + static_cast<long>(c.pixelBytes));
        std::vector<std::uint8_t> icon;
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and `what` names
        // the one that failed.
        EXPECT_NE(CropIcon(pixels, width, height, c.square, icon), "") << c.what;
    }
}

}  // namespace
}  // namespace ctecka
