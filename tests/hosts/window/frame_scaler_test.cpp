// The frame scaled on the CPU, against the two steps a GPU takes computed here the plain way.

#include "hosts/window/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ctecka {
namespace {

constexpr PixelPacking kXrgb{16, 8, 0};

// The offset of (x, y) in a picture `width` pixels across, in pixels.
std::size_t At(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

int Channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// A frame of noise in a palette of noise, so that every seam between two pixels shows.
struct NoiseFrame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kVisibleBytes);
    std::array<DacRegister, 256> registers{};
    PackedPalette palette{};
    RgbFrame rgb{};  // what the pixels show

    NoiseFrame() {
        std::uint32_t state = 12345;
        const auto next     = [&state] {
            state = state * 1103515245u + 12345u;
            return static_cast<std::uint8_t>(state >> 23);
        };
        for (auto& shown : registers) shown = {next(), next(), next()};  // 8 bits, as given
        for (auto& pixel : pixels) pixel = next();
        palette = PackPalette(registers, kXrgb);
        for (std::size_t i = 0; i < kVisibleBytes; ++i) {
            const DacRegister& colour = registers[pixels[i]];
            rgb[i * 3]                = ExpandIntensity(colour.red);
            rgb[i * 3 + 1]            = ExpandIntensity(colour.green);
            rgb[i * 3 + 2]            = ExpandIntensity(colour.blue);
        }
    }
};

// The frame enlarged by the whole factors with nearest-neighbour, then sampled bilinearly at the
// centre of each destination pixel with the texture's edge repeated, in floating point.
std::vector<std::uint8_t> ReferenceScale(const RgbFrame& frame, const FrameLayout& layout) {
    const int textureWidth  = kScreenWidth * layout.factorX;
    const int textureHeight = kScreenHeight * layout.factorY;
    const std::vector<std::uint8_t> texture =
        EnlargeRgb(frame, kScreenWidth, kScreenHeight, layout.factorX, layout.factorY);
    const int width   = layout.destination.width;
    const int height  = layout.destination.height;
    const auto sample = [](int d, int texels, int size, int& low, int& high, double& weight) {
        const double t = std::clamp((d + 0.5) * texels / size - 0.5, 0.0, texels - 1.0);
        low            = static_cast<int>(std::floor(t));
        high           = std::min(low + 1, texels - 1);
        weight         = t - low;
    };
    std::vector<std::uint8_t> out(At(0, height, width) * 3);
    for (int y = 0; y < height; ++y) {
        int top = 0, bottom = 0;
        double down = 0;
        sample(y, textureHeight, height, top, bottom, down);
        for (int x = 0; x < width; ++x) {
            int left = 0, right = 0;
            double across = 0;
            sample(x, textureWidth, width, left, right, across);
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int tx, int ty) {
                    return texture[At(tx, ty, textureWidth) * 3 + static_cast<std::size_t>(c)];
                };
                const double upper = at(left, top) * (1 - across) + at(right, top) * across;
                const double lower = at(left, bottom) * (1 - across) + at(right, bottom) * across;
                out[At(x, y, width) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::lround(upper * (1 - down) + lower * down));
            }
        }
    }
    return out;
}

TEST(FrameScaler, MatchesTheTwoStepsOfAGpuAtEveryWindowSize) {
    const NoiseFrame frame;
    const struct {
        int windowWidth;
        int windowHeight;
    } windows[] = {
        {960, 720}, {1600, 1200}, {1000, 700}, {700, 900},   {1920, 1080},
        {640, 480}, {330, 250},   {160, 120},  {2560, 1440},
    };
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    for (const auto& window : windows) {
        const FrameLayout layout = FitFrame(window.windowWidth, window.windowHeight);
        const int width          = layout.destination.width;
        const int height         = layout.destination.height;
        SCOPED_TRACE(::testing::Message() << window.windowWidth << "x" << window.windowHeight);
        // Drawn with room all round, to see that nothing outside the rectangle is written.
        const std::size_t pitch = static_cast<std::size_t>(width) + 5;
        std::vector<std::uint32_t> target(pitch * (static_cast<std::size_t>(height) + 2),
                                          kUntouched);
        FrameScaler scaler(layout);
        scaler.Draw(frame.pixels, frame.palette, &target[pitch + 2], pitch);

        const std::vector<std::uint8_t> want = ReferenceScale(frame.rgb, layout);
        // Exact where the size is a whole multiple; elsewhere the weights in 256ths and the
        // rounding after each direction may differ from exact arithmetic by a step or two.
        const bool whole =
            width == kScreenWidth * layout.factorX && height == kScreenHeight * layout.factorY;
        const int tolerance = whole ? 0 : 2;
        int worst           = 0;
        std::size_t outside = 0;
        for (std::size_t row = 0; row < static_cast<std::size_t>(height) + 2; ++row) {
            for (std::size_t column = 0; column < pitch; ++column) {
                const std::uint32_t got = target[row * pitch + column];
                const bool inside       = row >= 1 && row <= static_cast<std::size_t>(height) &&
                                    column >= 2 && column < static_cast<std::size_t>(width) + 2;
                if (!inside) {
                    outside += got != kUntouched ? 1 : 0;
                    continue;
                }
                const std::size_t at =
                    ((row - 1) * static_cast<std::size_t>(width) + column - 2) * 3;
                for (std::size_t c = 0; c < 3; ++c) {
                    worst = std::max(
                        worst, std::abs(Channel(got, 16 - 8 * static_cast<int>(c)) - want[at + c]));
                }
            }
        }
        EXPECT_LE(worst, tolerance);
        EXPECT_EQ(outside, 0u);
    }
}

// What the window tests compare: once both whole factors are 2 or more, the pixel at the centre
// of each frame pixel's place is that pixel's colour exactly.
TEST(FrameScaler, KeepsTheCentreOfEveryFramePixelExact) {
    const NoiseFrame frame;
    for (const auto& [windowWidth, windowHeight] :
         {std::pair{960, 720}, {1000, 700}, {700, 900}, {1920, 1440}, {1366, 768}}) {
        const FrameLayout layout = FitFrame(windowWidth, windowHeight);
        ASSERT_GE(layout.factorX, 2);
        ASSERT_GE(layout.factorY, 2);
        const PixelRect& area = layout.destination;
        std::vector<std::uint32_t> target(At(0, area.height, area.width));
        FrameScaler scaler(layout);
        scaler.Draw(frame.pixels, frame.palette, target.data(),
                    static_cast<std::size_t>(area.width));
        std::size_t differing = 0;
        for (int v = 0; v < kScreenHeight; ++v) {
            for (int u = 0; u < kScreenWidth; ++u) {
                const int x = static_cast<int>((u + 0.5) * area.width / kScreenWidth);
                const int y = static_cast<int>((v + 0.5) * area.height / kScreenHeight);
                if (target[At(x, y, area.width)] !=
                    frame.palette[frame.pixels[At(u, v, kScreenWidth)]])
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << windowWidth << "x" << windowHeight;
    }
}

TEST(FrameScaler, DrawsAgainAfterTheFrameChanges) {
    FrameScaler scaler(FitFrame(960, 720));
    std::vector<std::uint32_t> target(960 * 720);
    std::vector<std::uint8_t> pixels(kVisibleBytes, 1);
    PackedPalette palette{};
    palette[1] = 0x00102030;
    palette[2] = 0x00A0B0C0;
    scaler.Draw(pixels, palette, target.data(), 960);
    pixels.assign(kVisibleBytes, 2);
    scaler.Draw(pixels, palette, target.data(), 960);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0x00A0B0C0u), 960 * 720);
    palette[2] = 0x00405060;  // a register change alone
    scaler.Draw(pixels, palette, target.data(), 960);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0x00405060u), 960 * 720);
}

TEST(MixPixels, EachChannelIsRoundedOnItsOwn) {
    // Channels far apart in one pixel: a carry from one channel into the next would show.
    const std::uint32_t pairs[][2] = {{0x00000000, 0xFFFFFFFF},
                                      {0xFF00FF00, 0x00FF00FF},
                                      {0x01FE7F80, 0xFE01807F},
                                      {0x12345678, 0x12345678}};
    for (const auto& [first, second] : pairs) {
        for (std::uint32_t weight = 0; weight <= 256; ++weight) {
            const std::uint32_t mixed = MixPixels(first, second, weight);
            for (int shift = 0; shift < 32; shift += 8) {
                const double exact = (Channel(first, shift) * (256.0 - weight) +
                                      Channel(second, shift) * static_cast<double>(weight)) /
                                     256.0;
                ASSERT_EQ(Channel(mixed, shift), static_cast<int>(std::floor(exact + 0.5)))
                    << std::hex << first << " " << second << std::dec << " weight " << weight
                    << " shift " << shift;
            }
        }
    }
}

TEST(PackPalette, ShowsEachRegisterAsTheDacDoesWhereTheSurfaceHasItsChannels) {
    std::array<DacRegister, 256> registers{};
    registers[0]             = {63, 0, 32};
    registers[255]           = {64 + 1, 127, 16};  // only the low 6 bits count
    const PackedPalette xrgb = PackPalette(registers, kXrgb);
    EXPECT_EQ(xrgb[0], 0x00FF0082u);
    EXPECT_EQ(xrgb[255], 0x0004FF41u);
    const PackedPalette xbgr = PackPalette(registers, PixelPacking{0, 8, 16});
    EXPECT_EQ(xbgr[0], 0x008200FFu);
    EXPECT_EQ(xbgr[255], 0x0041FF04u);
}

}  // namespace
}  // namespace ctecka
