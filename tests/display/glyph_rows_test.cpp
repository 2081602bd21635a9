// DrawGlyph draws from rows derived from FontAtlas; every place it can be asked to draw at
// must give what PutPixel per atlas byte gives.
#include <gtest/gtest.h>

#include <random>

#include "display/font.h"
#include "display/screen.h"
#include "platform/video_memory.h"

namespace ctecka {
namespace {

class GlyphRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A third transparent, colour 24 planted, every byte independent of its neighbours.
        std::mt19937 random(852);
        for (auto& column : FontAtlas) {
            for (auto& b : column) {
                const auto roll = random() % 9;
                b = roll < 3 ? 0 : roll == 3 ? 24 : static_cast<std::uint8_t>(random() % 256);
            }
        }
        IndexGlyphPixels();
    }
    void TearDown() override { ResetFontAtlas(); }

    static void FillBackground() {
        for (std::size_t i = 0; i < FrameWindow.size(); ++i) {
            FrameWindow[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
    }

    // The glyph drawn the plain way: PutPixel for each opaque byte of its cell.
    static void DrawGlyphPixelByPixel(std::uint8_t code, std::uint16_t x, std::uint16_t y) {
        const auto cell = GlyphCellToDraw(code);
        if (!cell) return;
        for (std::size_t r = 0; r < kCellRows; ++r) {
            for (std::size_t c = 0; c < kCellColumns; ++c) {
                const std::uint8_t b = FontAtlas[cell->column + c][cell->row + r];
                if (b != 0) {
                    PutPixel(static_cast<std::uint16_t>(x + c),
                             static_cast<std::uint16_t>(y + r + cell->offset), b);
                }
            }
        }
    }
};

TEST_F(GlyphRowsTest, EveryCodeAtEveryKindOfPlaceDrawsWhatPutPixelDraws) {
    struct Place {
        std::uint16_t x, y;
    };
    // On the screen, low enough to reach the part that is not shown, rows that run across
    // the end of the 64 KiB and wrap to its start, corners past the end, x beyond 319.
    const Place places[] = {{0, 0},     {304, 182},  {0, 196},      {312, 198}, {100, 200},
                            {318, 203}, {250, 204},  {300, 204},    {0, 205},   {65535, 0},
                            {60000, 7}, {17, 65535}, {65535, 65535}};
    for (int code = 0; code < 256; ++code) {
        for (const Place& place : places) {
            FillBackground();
            DrawGlyphPixelByPixel(static_cast<std::uint8_t>(code), place.x, place.y);
            const auto expected = FrameWindow;
            FillBackground();
            DrawGlyph(static_cast<std::uint8_t>(code), place.x, place.y);
            ASSERT_TRUE(FrameWindow == expected)
                << "code " << code << " at " << place.x << "," << place.y;
        }
    }
}

TEST_F(GlyphRowsTest, AGlyphDrawnOverTheNextOneOnALineWinsWhereItIsOpaque) {
    FillBackground();
    for (int i = 0; i < 39; ++i) {
        DrawGlyphPixelByPixel(static_cast<std::uint8_t>('a' + i % 26),
                              static_cast<std::uint16_t>(i * 8), 14);
    }
    const auto expected = FrameWindow;
    FillBackground();
    for (int i = 0; i < 39; ++i) {
        DrawGlyph(static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint16_t>(i * 8), 14);
    }
    EXPECT_TRUE(FrameWindow == expected);
}

TEST_F(GlyphRowsTest, AResetAtlasLeavesNothingToDraw) {
    ResetFontAtlas();
    FillBackground();
    const auto before = FrameWindow;
    DrawGlyph('A', 10, 10);
    EXPECT_TRUE(FrameWindow == before);
}

}  // namespace
}  // namespace ctecka
