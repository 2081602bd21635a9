// Converting PNG pixels to picture bytes: nearest colours, dithering, transparency.

#include "kit/make/picture_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <set>

namespace ctecka::kit {
namespace {

// Colours 25 (black), 26 (white), 27 (red), 28 (dark green).
const PaletteChoice kChoice{{{0, 0, 0}, {252, 252, 252}, {200, 0, 0}, {0, 100, 0}}, 25};

// Black and white only, for the dithering cases.
const PaletteChoice kGreys{{{0, 0, 0}, {252, 252, 252}}, 25};

RgbaImage Image(int width, int height, std::vector<std::uint8_t> rgba) {
    return RgbaImage{width, height, std::move(rgba)};
}

RgbaImage Uniform(int width, int height, std::uint8_t grey) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {grey, grey, grey, 255});
    return Image(width, height, rgba);
}

TEST(NearestColour, PicksTheClosestColourNumber) {
    struct Case {
        int red, green, blue;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {.red = 0, .green = 0, .blue = 0, .expected = 25},
        {.red = 10, .green = 20, .blue = 10, .expected = 25},
        {.red = 255, .green = 255, .blue = 255, .expected = 26},
        {.red = 180, .green = 30, .blue = 20, .expected = 27},
        {.red = 20, .green = 90, .blue = 10, .expected = 28},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestColour(kChoice, c.red, c.green, c.blue), c.expected)
            << c.red << " " << c.green << " " << c.blue;
    }
}

TEST(MapToPalette, TransparentPixelsBecomeZeroAndOpaqueOnesNever) {
    // Black opaque, black transparent, red half transparent, white transparent.
    const RgbaImage image =
        Image(2, 2, {0, 0, 0, 255, 0, 0, 0, 0, 200, 0, 0, 128, 255, 255, 255, 0});
    for (const bool dither : {false, true}) {
        EXPECT_EQ(MapToPalette(image, kChoice, dither), (std::vector<std::uint8_t>{25, 0, 27, 0}))
            << "dither " << dither;
    }
    // Even where the nearest colour would be colour 0 itself, an opaque pixel gets a colour
    // of the choice.
    const PaletteChoice fromOne{{{0, 0, 0}, {252, 252, 252}}, 1};
    EXPECT_EQ(MapToPalette(Uniform(1, 1, 0), fromOne, false), std::vector<std::uint8_t>{1});
}

TEST(MapToPalette, WithoutDitheringAFlatGreyIsOneColour) {
    const auto pixels = MapToPalette(Uniform(8, 2, 140), kGreys, false);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(16, 26));
}

TEST(MapToPalette, DitheringKeepsTheAverageBrightness) {
    const int width = 16, height = 16;
    for (const int level : {64, 126, 190}) {
        const auto grey   = static_cast<std::uint8_t>(level);
        const auto pixels = MapToPalette(Uniform(width, height, grey), kGreys, true);
        const int white   = static_cast<int>(std::count(pixels.begin(), pixels.end(), 26));
        const int black   = static_cast<int>(std::count(pixels.begin(), pixels.end(), 25));
        EXPECT_EQ(white + black, width * height) << "only grey's neighbours are used";
        const double mean = 252.0 * white / (width * height);
        EXPECT_NEAR(mean, grey, 6.0) << "grey " << level;
    }
}

TEST(MapToPalette, DitheringSpreadsTheErrorRightAndDown) {
    // A mid grey between black and white: the first pixel rounds to white, and its error
    // makes the next pixel black, as Floyd-Steinberg's 7/16 to the right does.
    const auto row = MapToPalette(Uniform(4, 1, 130), kGreys, true);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{26, 25, 26, 25}));
    // Transparent pixels pass no error on: the pixel after one starts afresh.
    const RgbaImage gap = Image(3, 1, {130, 130, 130, 255, 0, 0, 0, 0, 130, 130, 130, 255});
    EXPECT_EQ(MapToPalette(gap, kGreys, true), (std::vector<std::uint8_t>{26, 0, 26}));
    // 3/16, 5/16 and 1/16 go down: the row below a white pixel of grey 130 starts black.
    const auto square = MapToPalette(Uniform(2, 2, 130), kGreys, true);
    EXPECT_EQ(square[0], 26);
    EXPECT_EQ(square[2], 25);
}

std::array<double, 3> Lab(double red, double green, double blue) {
    const auto linear = [](double c) {
        c /= 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

double DeltaE(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// A blue-to-orange sky dithered to a rich palette: its shades, each a little greyer than the
// sky (as a palette chosen for many pictures holds them), and colours of other pictures. The
// error that the greyness leaves adds up row after row; no pixel may take a colour far from
// every source colour around it, while the shades are still mixed.
TEST(MapToPalette, DitheringAGradientStrewsNoDotsOfOtherColours) {
    constexpr int kWidth = 96, kHeight = 48;
    const auto sky = [](int x, int y) {
        const double t = (y + 0.2 * x) / (kHeight + 0.2 * kWidth);
        return std::array<double, 3>{30 + 220 * t, 70 + 80 * t, 190 - 140 * t};
    };
    PaletteChoice choice{{{200, 30, 30}, {12, 12, 80}, {40, 160, 40}, {240, 240, 240}}, 25};
    constexpr int kShades = 16;
    for (int i = 0; i <= kShades; ++i) {
        const double t    = static_cast<double>(i) / kShades;
        const auto c      = std::array<double, 3>{30 + 220 * t, 70 + 80 * t, 190 - 140 * t};
        const auto greyer = [](double v) { return static_cast<std::uint8_t>(v + (120 - v) / 8); };
        choice.colours.push_back({greyer(c[0]), greyer(c[1]), greyer(c[2])});
    }
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto c = sky(x, y);
            rgba.insert(rgba.end(),
                        {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                         static_cast<std::uint8_t>(c[2]), 255});
        }
    }
    const std::vector<std::uint8_t> pixels =
        MapToPalette(Image(kWidth, kHeight, rgba), choice, true);
    const std::set<std::uint8_t> used(pixels.begin(), pixels.end());
    EXPECT_GT(used.size(), 8U) << "the shades are mixed, not one colour a band";
    int strayDots = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const PaletteEntry& got =
                choice.colours[pixels[static_cast<std::size_t>(y * kWidth + x)] - 25];
            const auto shown = Lab(got.red, got.green, got.blue);
            double nearest   = 1e9;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const auto c =
                        sky(std::clamp(x + dx, 0, kWidth - 1), std::clamp(y + dy, 0, kHeight - 1));
                    nearest = std::min(nearest, DeltaE(shown, Lab(c[0], c[1], c[2])));
                }
            }
            if (nearest > 20.0) {
                ADD_FAILURE() << "a stray dot at " << x << "," << y << ": " << nearest;
                if (++strayDots == 5) return;
            }
        }
    }
}

TEST(PictureFile, HeaderIsWidthAndHeightHighByteFirst) {
    const std::vector<std::uint8_t> pixels(300 * 2, 7);
    const auto file = EncodePictureFile(300, 2, pixels);
    ASSERT_EQ(file.size(), 4 + pixels.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
              (std::vector<std::uint8_t>{0x01, 0x2C, 0x00, 0x02}));
    EXPECT_EQ(file.back(), 7);
    EXPECT_EQ(EncodePictureFile(0, 0, {}), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(EncodePictureFile(65536, 1, std::vector<std::uint8_t>(65536)).empty());
}

}  // namespace
}  // namespace ctecka::kit
