// Runs of pixels must leave the picture memory exactly as PutPixel called once per pixel does.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/screen.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

struct RunCase {
    std::uint16_t x;
    std::uint16_t y;
    std::size_t count;
};

// Inside the screen, across the end of the shown part, across the end of the 64 KiB (where
// the run wraps to offset 0), from x beyond 319, and longer than the whole picture memory.
constexpr RunCase kRuns[] = {
    {0, 0, 64000},  {5, 3, 17},    {300, 199, 1700}, {65530, 204, 40},
    {0, 204, 1000}, {1, 0, 65536}, {100, 50, 70000}, {319, 204, 140000},
};

// A background with every value, so that a transparent pixel that is written shows.
void FillBackground() {
    for (std::size_t i = 0; i < machine.FrameWindow.size(); ++i) {
        machine.FrameWindow[i] = static_cast<std::uint8_t>(i * 13 + 7);
    }
}

// Pixels with zeros, 24s and every other value, different in every place.
std::vector<std::uint8_t> MixedPixels(std::size_t count) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<std::uint8_t> pixels(count);
    for (auto& p : pixels) {
        const auto roll = random() % 8;
        p               = roll < 3 ? 0 : roll == 3 ? 24 : static_cast<std::uint8_t>(random() % 256);
    }
    return pixels;
}

TEST(PixelRuns, PutOpaquePixelsStoresWhatPutPixelStoresPixelByPixel) {
    for (const RunCase& run : kRuns) {
        const std::vector<std::uint8_t> pixels = MixedPixels(run.count);
        FillBackground();
        for (std::size_t i = 0; i < run.count; ++i) {
            if (pixels[i] != 0) PutPixel(static_cast<std::uint16_t>(run.x + i), run.y, pixels[i]);
        }
        const auto expected = machine.FrameWindow;
        FillBackground();
        PutOpaquePixels(run.x, run.y, pixels.data(), run.count);
        EXPECT_TRUE(machine.FrameWindow == expected)
            << run.count << " from " << run.x << "," << run.y;
    }
}

TEST(PixelRuns, FillPixelsStoresWhatPutPixelStoresPixelByPixel) {
    for (const RunCase& run : kRuns) {
        for (const std::uint8_t colour : {std::uint8_t{0}, std::uint8_t{24}, std::uint8_t{200}}) {
            FillBackground();
            for (std::size_t i = 0; i < run.count; ++i) {
                PutPixel(static_cast<std::uint16_t>(run.x + i), run.y, colour);
            }
            const auto expected = machine.FrameWindow;
            FillBackground();
            FillPixels(run.x, run.y, run.count, colour);
            EXPECT_TRUE(machine.FrameWindow == expected)
                << run.count << " of " << int{colour} << " from " << run.x << "," << run.y;
        }
    }
}

}  // namespace
}  // namespace ctecka
