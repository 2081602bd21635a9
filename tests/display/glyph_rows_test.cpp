// DrawGlyph draws from rows derived from machine.FontAtlas; every place it can be asked to draw at
// must give what PutPixel per atlas byte gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "display/font.h"
#include "display/screen.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

class GlyphRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine = Machine{};
        wiring  = Wiring{};
        // A third transparent, colour 24 planted, every byte independent of its neighbours.
        std::mt19937 random(852);
        for (auto& column : machine.FontAtlas) {
            for (auto& b : column) {
                const auto roll = random() % 9;
                b = roll < 3 ? 0 : roll == 3 ? 24 : static_cast<std::uint8_t>(random() % 256);
            }
        }
    }
    void TearDown() override { machine = Machine{}; }

    static void FillBackground() {
        for (std::size_t i = 0; i < machine.FrameWindow.size(); ++i) {
            machine.FrameWindow[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
    }

    // The glyph drawn the plain way: PutPixel for each opaque byte of its cell.
    static void DrawGlyphPixelByPixel(std::uint8_t code, std::uint16_t x, std::uint16_t y) {
        const auto cell = GlyphCellToDraw(code);
        if (!cell) return;
        for (std::size_t r = 0; r < kCellRows; ++r) {
            for (std::size_t c = 0; c < kCellColumns; ++c) {
                const std::uint8_t b = machine.FontAtlas[cell->column + c][cell->row + r];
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
            const auto expected = machine.FrameWindow;
            FillBackground();
            DrawGlyph(static_cast<std::uint8_t>(code), place.x, place.y);
            ASSERT_TRUE(machine.FrameWindow == expected)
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
    const auto expected = machine.FrameWindow;
    FillBackground();
    for (int i = 0; i < 39; ++i) {
        DrawGlyph(static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint16_t>(i * 8), 14);
    }
    EXPECT_TRUE(machine.FrameWindow == expected);
}

TEST_F(GlyphRowsTest, ALineOfGlyphsDrawsWhatTheyDrawOneAfterAnother) {
    struct Line {
        const char* name;
        std::uint16_t x, y;
        std::size_t count;
    };
    // Every code at least once, codes without a cell among them, lines of odd and even length,
    // longer than a page row, not on the 8-pixel grid, running across the end of the 64 KiB.
    const Line lines[] = {
        {"one glyph", 0, 0, 1},
        {"two", 8, 14, 2},
        {"a page row", 0, 28, 39},
        {"a page row, lowest", 0, 182, 39},
        {"from column 30", 240, 42, 9},
        {"off the grid", 3, 7, 17},
        {"across the end", 0, 196, 39},
        {"across the end, off the grid", 61, 203, 30},
        {"longer than a row", 0, 56, 100},
        {"x beyond 319", 65530, 65535, 45},
    };
    std::vector<std::uint8_t> codes(256);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i * 37);
    for (std::size_t first = 0; first < codes.size(); first += 64) {
        for (const Line& line : lines) {
            const std::span<const std::uint8_t> run(codes.data() + first,
                                                    std::min(line.count, codes.size() - first));
            FillBackground();
            for (std::size_t k = 0; k < run.size(); ++k) {
                DrawGlyphPixelByPixel(run[k], static_cast<std::uint16_t>(line.x + 8 * k), line.y);
            }
            const auto expected = machine.FrameWindow;
            FillBackground();
            DrawGlyphs(run, line.x, line.y);
            ASSERT_TRUE(machine.FrameWindow == expected)
                << line.name << ", from code index " << first;
        }
    }
}

TEST_F(GlyphRowsTest, AResetAtlasLeavesNothingToDraw) {
    machine.FontAtlas = {};
    FillBackground();
    const auto before = machine.FrameWindow;
    DrawGlyph('A', 10, 10);
    EXPECT_TRUE(machine.FrameWindow == before);
}

}  // namespace
}  // namespace ctecka
