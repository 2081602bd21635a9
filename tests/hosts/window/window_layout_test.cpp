// The 4:3 picture in the window: where it goes, how it is enlarged, and the opening size.

#include "hosts/window/window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ctecka {

void PrintTo(const FrameLayout& layout, std::ostream* out) {
    const PixelRect& r = layout.destination;
    *out << r.width << "x" << r.height << " at " << r.x << "," << r.y << ", factors "
         << layout.factorX << "x" << layout.factorY;
}

void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

namespace {

TEST(FitFrame, KnownSizes) {
    struct Case {
        int width;
        int height;
        FrameLayout layout;
    };
    const Case cases[] = {
        {1600, 1200, {{0, 0, 1600, 1200}, 5, 6}},    // each pixel exactly 5x6
        {1920, 1080, {{240, 0, 1440, 1080}, 4, 5}},  // pillarbox on a wide screen
        {1000, 700, {{33, 0, 933, 700}, 2, 3}},
        {800, 800, {{0, 100, 800, 600}, 2, 3}},  // letterbox
        {320, 240, {{0, 0, 320, 240}, 1, 1}},
        {100, 50, {{16, 0, 67, 50}, 1, 1}},  // smaller than the frame: shrinks
        {0, 0, {{0, 0, 1, 1}, 1, 1}},        // a minimised window
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitFrame(c.width, c.height), c.layout) << c.width << "x" << c.height;
    }
}

// The largest 4:3 rectangle in a window, computed the plain way in floating point.
struct Reference {
    double width;
    double height;
};
Reference ReferenceFit(int width, int height) {
    const double scale = std::min(width / 4.0, height / 3.0);
    return {scale * 4.0, scale * 3.0};
}

TEST(FitFrame, IsTheLargestCentred4To3RectangleAtEverySize) {
    for (int width = 1; width <= 2200; width += 7) {
        for (int height = 1; height <= 1700; height += 11) {
            const FrameLayout layout = FitFrame(width, height);
            const PixelRect& r       = layout.destination;
            const Reference ref      = ReferenceFit(width, height);
            SCOPED_TRACE(::testing::Message() << width << "x" << height);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, width);
            ASSERT_LE(r.y + r.height, height);
            ASSERT_LE(std::abs(r.width - ref.width), 1.0);
            ASSERT_LE(std::abs(r.height - ref.height), 1.0);
            ASSERT_LE(std::abs((width - r.width) - 2 * r.x), 1);  // centred
            ASSERT_LE(std::abs((height - r.height) - 2 * r.y), 1);
            ASSERT_TRUE(r.width == width || r.height == height);  // touches two edges
        }
    }
}

// How many destination pixels of the finished picture one source row fills, for a picture of
// `source` rows drawn `factor` times taller with nearest-neighbour and then stretched linearly
// to `destination` rows: each destination row samples the enlarged texture at its centre and
// mixes the two nearest texture rows.
std::vector<double> RowCoverage(int source, int factor, int destination) {
    std::vector<double> coverage(static_cast<std::size_t>(source), 0.0);
    const int texture = source * factor;
    for (int d = 0; d < destination; ++d) {
        const double t  = (d + 0.5) * texture / destination - 0.5;
        const int below = std::clamp(static_cast<int>(std::floor(t)), 0, texture - 1);
        const int above = std::min(below + 1, texture - 1);
        const double w  = std::clamp(t - below, 0.0, 1.0);
        coverage[static_cast<std::size_t>(below / factor)] += 1.0 - w;
        coverage[static_cast<std::size_t>(above / factor)] += w;
    }
    return coverage;
}

double Spread(const std::vector<double>& coverage) {
    const auto [low, high] = std::minmax_element(coverage.begin(), coverage.end());
    return *high - *low;
}

TEST(FitFrame, NoRowOrColumnComesOutThickerThanAnother) {
    for (int width = 320; width <= 4000; width += 13) {
        const FrameLayout layout = FitFrame(width, width);  // width-limited, letterboxed
        const PixelRect& r       = layout.destination;
        SCOPED_TRACE(::testing::Message() << "window " << width << "x" << width);
        // Away from the edges every source column and row covers the same width, give or
        // take a fraction of a pixel; the first and last are compared like the others.
        EXPECT_LT(Spread(RowCoverage(320, layout.factorX, r.width)), 0.75);
        EXPECT_LT(Spread(RowCoverage(200, layout.factorY, r.height)), 0.75);
    }
}

TEST(FitFrame, PlainNearestNeighbourAtTheSameSizesWouldGiveUnevenRows) {
    // The measure above has teeth: enlarging straight to a size that is no whole multiple,
    // with nearest-neighbour (one texture row per source row, no linear step), makes some
    // rows a whole pixel thicker.
    const auto nearest = [](int source, int destination) {
        std::vector<double> coverage(static_cast<std::size_t>(source), 0.0);
        for (int d = 0; d < destination; ++d) {
            coverage[static_cast<std::size_t>((d * source) / destination)] += 1.0;
        }
        return coverage;
    };
    EXPECT_EQ(Spread(nearest(200, 720)), 1.0);
    EXPECT_EQ(Spread(nearest(200, 1080)), 1.0);
}

TEST(OpeningWindowSize, LargestMultipleOf320x240WithRoomToSpare) {
    struct Case {
        int desktopWidth;
        int desktopHeight;
        WindowSize size;
    };
    const Case cases[] = {
        {1920, 1080, {1280, 960}},  // 1440x1080 would fill the screen height
        {1920, 1440, {1600, 1200}}, {2560, 1440, {1600, 1200}},
        {1366, 768, {640, 480}},  // 960x720 would leave no room for panels
        {3840, 2160, {2560, 1920}}, {1280, 1024, {960, 720}},
        {800, 600, {640, 480}},     {640, 480, {320, 240}},
        {200, 100, {320, 240}},  // never smaller than the frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpeningWindowSize(c.desktopWidth, c.desktopHeight), c.size)
            << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST(EnlargeRgb, EachPixelBecomesABlock) {
    const std::vector<std::uint8_t> rgb  = {1, 2, 3, 4, 5, 6};  // 2x1
    const std::vector<std::uint8_t> want = {
        1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6,  // row 0
        1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6,  // row 1
    };
    EXPECT_EQ(EnlargeRgb(rgb, 2, 1, 3, 2), want);
}

}  // namespace
}  // namespace ctecka
