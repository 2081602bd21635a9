// Pictures as authors have them: read from the common formats, fitted into the screen, and a
// palette chosen for a set of them.

#include "kit/make/picture_source.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <set>

#include "kit/make/palette_list.h"
#include "kit/make/picture_convert.h"
#include "support/picture_sources.h"

namespace ctecka::kit {
namespace {

using testing::FlatImage;
using testing::Rgba;

// Finds the pixel by whole rows first, four bytes to a pixel: (13, 4) in a picture 16 wide starts
// at (4 * 16 + 13) * 4 = 308. Nothing checks the range, so x and y must lie inside the picture;
// the tests assert the size first where a wrong one would lead outside.
std::array<int, 4> PixelAt(const RgbaImage& image, int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)) *
                    4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Red on the left half, blue on the right: 16 x 8 pixels.
RgbaImage TwoHalves() {
    RgbaImage image = FlatImage(16, 8, {200, 0, 0, 255});
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x) {
            const auto at  = static_cast<std::size_t>(y * 16 + x) * 4;
            // Turns the red pixel blue; green stays 0 and alpha 255 from the fill.
            image.rgba[at] = 0, image.rgba[at + 2] = 200;
        }
    }
    return image;
}

TEST(PictureSource, ReadsJpegGifAndBmp) {
    const RgbaImage halves = TwoHalves();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The largest difference allowed in each channel; 0 asks for the exact bytes back.
        int tolerance;  // JPEG loses a little
    };
    const Case cases[] = {
        {"JPEG", testing::EncodeJpeg(halves), 12},
        {"BMP", testing::EncodeBmp(halves), 0},
        {"GIF", testing::EncodeGif(halves), 0},
    };
    for (const Case& c : cases) {
        RgbaImage image;
        // An empty string means success. The ASSERTs end the test here, since PixelAt would index
        // past the end of a picture that was not read or came out smaller.
        ASSERT_EQ(ReadPictureSource(c.name, c.bytes, image, {}), "") << c.name;
        ASSERT_EQ(image.width, 16) << c.name;
        ASSERT_EQ(image.height, 8) << c.name;
        // Columns 2 and 13 are well inside their halves, away from the edge at x = 8, where JPEG
        // may blend red and blue beyond the tolerance.
        for (const auto& [x, expected] :
             {std::pair{2, Rgba{200, 0, 0, 255}}, std::pair{13, Rgba{0, 0, 200, 255}}}) {
            const auto got = PixelAt(image, x, 4);
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[k], expected[k], c.tolerance) << c.name << " x " << x;
            }
        }
    }
}

TEST(PictureSource, GivesAGifsTransparentColourNoOpacity) {
    RgbaImage image = TwoHalves();
    image.rgba[3]   = 0;  // the top left pixel is transparent
    RgbaImage read;
    ASSERT_EQ(ReadPictureSource("t.gif", testing::EncodeGif(image), read, {}), "");
    EXPECT_EQ(PixelAt(read, 0, 0)[3], 0);
    // This neighbour has the same red as the transparent pixel, so a reader that took every red
    // pixel for transparent would fail here.
    EXPECT_EQ(PixelAt(read, 1, 0)[3], 255);
}

TEST(PictureSource, RefusesAPictureLargerThanTheLimitAndWhatIsNoPicture) {
    RgbaImage image;
    // 300 x 20 is 6000 pixels, far below the 1 << 20 allowed, so it is the side limit of 256 alone
    // that refuses the picture.
    const std::string error =
        ReadPictureSource("big.bmp", testing::EncodeBmp(FlatImage(300, 20, {1, 2, 3, 255})), image,
                          {.side = 256, .pixels = 1U << 20});
    EXPECT_EQ(error, "big.bmp: 300 x 20 pixels, more than 256 on a side");
    EXPECT_TRUE(image.rgba.empty());
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // Looks for the beginning of the message and leaves open what follows it.
    EXPECT_NE(ReadPictureSource("x.jpg", text, image, {}).find("x.jpg: not a picture"),
              std::string::npos);
}

TEST(PictureSource, FitsALargePictureIntoTheBoxInProportion) {
    struct Case {
        int width, height, boxWidth, boxHeight, fittedWidth, fittedHeight;
    };
    // The smaller of the two ratios decides. For 4000 x 3000 they are 320 / 4000 = 0.08 and 200 /
    // 3000 = 0.067, so the width becomes 4000 * 200 / 3000 = 266.7, rounded to 267. For 5000 x 2
    // the height would be 2 * 320 / 5000 = 0.13, which rounds to 0 and is held at 1.
    const Case cases[] = {
        {4000, 3000, 320, 200, 267, 200},  // the height limits it
        {1000, 100, 320, 200, 320, 32},    // the width does
        {320, 200, 320, 200, 320, 200},    // it fits already
        {50, 40, 320, 200, 50, 40},        // a small one is never enlarged
        {5000, 2, 320, 200, 320, 1},       // at least one row
    };
    for (const Case& c : cases) {
        const RgbaImage fitted =
            FitPicture(FlatImage(c.width, c.height, {9, 99, 199, 255}), c.boxWidth, c.boxHeight);
        EXPECT_EQ(fitted.width, c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.height, c.fittedHeight) << c.width << "x" << c.height;
        const auto middle = PixelAt(fitted, fitted.width / 2, fitted.height / 2);
        for (std::size_t k = 0; k < 4; ++k) {
            // Averaging equal pixels must give the same colour again; 1 is left for rounding.
            EXPECT_NEAR(middle[k], (Rgba{9, 99, 199, 255})[k], 1) << c.width << "x" << c.height;
        }
    }
}

TEST(PictureSource, FittingLendsNoColourOfTransparentPixels) {
    // Opaque green columns between transparent white ones: scaled down, the edge pixels are
    // partly transparent, and still green.
    RgbaImage image = FlatImage(400, 10, {255, 255, 255, 0});
    for (int y = 0; y < 10; ++y) {
        for (int x = 100; x < 300; ++x) {
            const auto at  = static_cast<std::size_t>(y * 400 + x) * 4;
            // Green and opaque: the green byte is already 255 from the white fill. The transparent
            // pixels keep their white, which would show in the result if colours were averaged
            // without regard to alpha.
            image.rgba[at] = 0, image.rgba[at + 2] = 0, image.rgba[at + 3] = 255;
        }
    }
    // The width limits it: 400 to 200 halves the height too, from 10 to 5, so row 2 read below is
    // the middle one.
    const RgbaImage fitted = FitPicture(image, 200, 200);
    ASSERT_EQ(fitted.width, 200);
    bool partial = false;
    for (int x = 0; x < fitted.width; ++x) {
        const auto pixel = PixelAt(fitted, x, 2);
        // A pixel with no opacity shows no colour, so its colour bytes are left unchecked.
        if (pixel[3] == 0) continue;
        partial = partial || pixel[3] < 255;
        EXPECT_LE(pixel[0], 8) << "x " << x << ": no white from the transparent pixels";
        EXPECT_GE(pixel[1], 240) << "x " << x;
    }
    // The green begins at source column 100, exactly between fitted columns 49 and 50. Averaging
    // plain pairs of columns would leave no partial alpha there, so this also needs a filter that
    // reaches further than two columns; without partial pixels the colour checks above would prove
    // little.
    EXPECT_TRUE(partial) << "the edges are averaged";
}

TEST(PictureSource, AlphaBelowHalfIsTransparentAndTheRestOpaque) {
    RgbaImage image             = FlatImage(4, 1, {200, 0, 0, 0});
    const std::uint8_t alphas[] = {0, 127, 128, 255};
    for (std::size_t x = 0; x < 4; ++x) image.rgba[x * 4 + 3] = alphas[x];
    // The colours take the indices from 25 on, so {200, 0, 0}, the second one, is 26. Index 0
    // stands for transparent: alpha 127 gives 0 and alpha 128 gives 26, whichever way the last
    // argument is set.
    const PaletteChoice choice{{{0, 0, 0}, {200, 0, 0}}, 25};
    EXPECT_EQ(MapToPalette(image, choice, false), (std::vector<std::uint8_t>{0, 0, 26, 26}));
    EXPECT_EQ(MapToPalette(image, choice, true), (std::vector<std::uint8_t>{0, 0, 26, 26}));
}

// Every colour of three pictures, 12 in all, gets an entry of its own; every pixel then maps
// to exactly its colour.
TEST(PictureSource, ChoosesOneColourForEachWhenThePicturesHaveFewerThanTheCount) {
    std::vector<RgbaImage> pictures;
    std::set<std::array<int, 3>> wanted;
    for (int p = 0; p < 3; ++p) {
        RgbaImage image = FlatImage(4, 2, {0, 0, 0, 255});
        for (int i = 0; i < 4; ++i) {
            // Red tells the pictures apart and blue the columns, so the 12 colours all differ.
            // Each channel is a multiple of 4 and at most 252, the steps chosen entries are held
            // to in the next test, so none has to be rounded: p = 2, i = 3 gives {48, 48, 228}.
            const std::array<int, 3> colour = {16 * (p + 1), 4 * i * (p + 2), 252 - 8 * i};
            wanted.insert(colour);
            for (std::size_t row = 0; row < 2; ++row) {
                const std::size_t at = (row * 4 + static_cast<std::size_t>(i)) * 4;
                for (std::size_t k = 0; k < 3; ++k) {
                    image.rgba[at + k] = static_cast<std::uint8_t>(colour[k]);
                }
            }
        }
        pictures.push_back(image);
    }
    PictureColourCounter counter;
    // All pictures go into one counter before the choice, since they share the palette.
    for (const RgbaImage& image : pictures) counter.Add(image);
    const std::vector<PaletteEntry> chosen = counter.Choose(231);
    ASSERT_EQ(chosen.size(), 231U);
    std::set<std::array<int, 3>> distinct;
    for (const PaletteEntry& c : chosen) distinct.insert({c.red, c.green, c.blue});
    // The list has 231 entries for 12 colours, so the others must repeat wanted ones. Filling up
    // with black would add {0, 0, 0} to the set and fail.
    EXPECT_EQ(distinct, wanted);
}

TEST(PictureSource, ChoosesTheCountOfColoursForManyAndKeepsThemClose) {
    // A smooth gradient of 256 x 64 colours in two pictures: 231 colours cover it closely.
    std::vector<RgbaImage> pictures(2, FlatImage(256, 64, {0, 0, 0, 255}));
    for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t y = 0; y < 64; ++y) {
            for (std::size_t x = 0; x < 256; ++x) {
                std::uint8_t* pixel = &pictures[p].rgba[(y * 256 + x) * 4];
                pixel[0]            = static_cast<std::uint8_t>(x);
                // Green rises in steps of 4 from 0 in the first picture and falls from 255 in the
                // second, so its values never coincide and the two pictures share no colour.
                pixel[1]            = static_cast<std::uint8_t>(p == 0 ? y * 4 : 255 - y * 4);
                pixel[2]            = static_cast<std::uint8_t>(255 - x);
            }
        }
    }
    PictureColourCounter counter;
    for (const RgbaImage& image : pictures) counter.Add(image);
    const std::vector<PaletteEntry> chosen = counter.Choose(231);
    std::set<std::array<int, 3>> distinct;
    for (const PaletteEntry& c : chosen) {
        distinct.insert({c.red, c.green, c.blue});
        // Remainders are not negative, so the sum is 0 only when each channel is a multiple of 4.
        EXPECT_EQ(c.red % 4 + c.green % 4 + c.blue % 4, 0) << "as the screen shows colours";
        EXPECT_LE(std::max({c.red, c.green, c.blue}), 252);
    }
    EXPECT_GE(distinct.size(), 200U);
    // With 231 colours from index 25 the last index is 25 + 231 - 1 = 255, the highest a byte
    // holds.
    const PaletteChoice choice{chosen, 25};
    for (const RgbaImage& image : pictures) {
        const std::vector<std::uint8_t> mapped = MapToPalette(image, choice, false);
        int worst                              = 0;
        for (std::size_t i = 0; i < mapped.size(); ++i) {
            // Every pixel is opaque, so none may map to 0. The ASSERT also guards the next line,
            // where an index below 25 would wrap round to a huge unsigned number.
            ASSERT_GE(mapped[i], 25);
            const PaletteEntry& got = chosen[mapped[i] - 25U];
            for (const auto& [a, b] : {std::pair{got.red, image.rgba[i * 4]},
                                       std::pair{got.green, image.rgba[i * 4 + 1]},
                                       std::pair{got.blue, image.rgba[i * 4 + 2]}}) {
                // Keeps the largest difference in a single channel over all pixels, not a distance
                // between colours.
                worst = std::max(worst, std::abs(int{a} - int{b}));
            }
        }
        EXPECT_LE(worst, 48) << "no pixel far from its colour";
    }
}

// The case of the letters does not matter, and the last extension decides. A name that is nothing
// but an extension gives 0, like one with no picture extension.
TEST(PictureSource, KnowsTheExtensionsOfPictureSources) {
    for (const char* name : {"HRAD.OBR.jpg", "HRAD.OBR.JPEG", "X.png", "X.gif", "X.bmp"}) {
        EXPECT_GT(PictureSourceExtension(name), 0U) << name;
    }
    EXPECT_EQ(PictureSourceExtension("HRAD.OBR"), 0U);
    EXPECT_EQ(PictureSourceExtension(".png"), 0U);
}

}  // namespace
}  // namespace ctecka::kit
