// A picture file shorter than its header claims: the missing pixels are colour 26, placed by
// the address rule, later ones over earlier ones. The drawer fills them as ranges of the picture
// memory; here the result is checked against drawing every pixel one by one.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "resources/picture.h"
#include "runtime/machine.h"
#include "support/book_fixture.h"
#include "support/picture_reference.h"

namespace ctecka::testing {
namespace {

using Frame = std::array<std::uint8_t, kFrameWindowSize>;

// A picture file claiming width x height, cut to `fileBytes` bytes (the header included). The
// pixels that are there mix transparent bytes, colour 24 and colour 26 among others.
std::string CutPictureFile(int width, int height, std::size_t fileBytes) {
    std::string file = PictureFile(width, height, {});
    for (std::size_t i = 0; file.size() < fileBytes; ++i) {
        file.push_back(i % 7 == 3 ? '\0' : static_cast<char>((i * 37 + 11) % 256));
    }
    file.resize(fileBytes);
    return file;
}

// What the screen held before: no byte 26, so that every 26 afterwards was drawn.
void FillFrameWithPattern() {
    for (std::size_t i = 0; i < machine.FrameWindow.size(); ++i) {
        machine.FrameWindow[i] = static_cast<std::uint8_t>(i % 25 + 1);
    }
}

class MissingPixelsTest : public BookTest {
  protected:
    Frame Draw(const std::string& file, std::uint16_t x, std::uint16_t y) {
        WriteFile("OBRAZKY/PIC", file);
        FillFrameWithPattern();
        DrawPicture("OBRAZKY\\PIC", x, y);
        return machine.FrameWindow;
    }
};

struct Case {
    std::uint16_t x;
    std::uint16_t y;
    int width;
    int height;
    std::size_t fileBytes;
    const char* what;
};

constexpr std::size_t kHeader = 4;

TEST_F(MissingPixelsTest, DrawsWhatDrawingPixelByPixelWould) {
    const Case cases[] = {
        {10, 20, 2, 2, kHeader + 1, "cut after the first pixel"},
        {310, 50, 20, 3, kHeader + 5, "rows past the right edge go on on the next row"},
        {0, 0, 319, 1025, kHeader, "narrow rows, more than 1024 of them, no pixel there"},
        {7, 100, 319, 3000, kHeader + 500, "narrow rows, cut in the second row"},
        {0, 0, 319, 65535, kHeader + 100, "the tallest narrow picture"},
        {250, 0, 200, 1500, kHeader, "rows that reach over the right edge"},
        {64, 3, 64, 2048, kHeader + 100, "64 wide: every row start a multiple of 64 apart"},
        {100, 0, 63, 65535, kHeader + 5, "63 wide, every row start taken"},
        {0, 0, 1, 65535, kHeader, "one column all the way down"},
        {0, 0, 320, 300, kHeader + 1000, "rows exactly one screen row wide"},
        {5, 0, 321, 500, kHeader + 321 * 3 + 7, "overlapping rows"},
        {50, 7, 400, 100, kHeader + 20, "wide rows that do not fill the memory"},
        {3, 9, 1000, 2000, kHeader + 12345, "wide rows over the whole memory"},
        {0, 0, 65535, 1, kHeader + 10, "one row that wraps around the memory"},
        {0, 0, 65535, 2, kHeader + 70000, "cut in the second of two huge rows"},
        {0, 0, 65535, 50, kHeader + 65535 * 3 + 1, "many huge rows"},
        {300, 65000, 300, 535, kHeader + 7, "the lowest rows there are"},
        {65000, 10, 535, 100, kHeader, "the rightmost columns there are"},
        {65535, 0, 2, 2, kHeader, "past column 65535: nothing is drawn"},
        {0, 65535, 2, 2, kHeader, "past row 65535: nothing is drawn"},
        {0, 0, 256, 0, 2, "header cut: the height is 26 * 256 + 26"},
        {1, 2, 3, 4, 3, "header cut in the height"},
    };
    std::uint64_t steps = 0;
    for (const Case& c : cases) {
        const std::string file = CutPictureFile(c.width, c.height, c.fileBytes);
        FillFrameWithPattern();
        Frame expected = machine.FrameWindow;
        DrawPictureByPixels(expected, file, c.x, c.y);
        steps += PixelSteps(file);
        EXPECT_TRUE(Draw(file, c.x, c.y) == expected) << c.what;
        // Every case but the two that draw nothing does draw missing pixels.
        const bool drawsNothing = c.x + c.width - 1 > 65535 || c.y + c.height - 1 > 65535;
        EXPECT_EQ(std::count(expected.begin(), expected.end(), 26) > 0, !drawsNothing) << c.what;
    }
    // The straightforward loop stays affordable for a test.
    EXPECT_LT(steps, 50'000'000u);
}

// 65535 x 65535 pixels are too many to draw one by one in a test, but the result follows from
// the address rule alone: a row of 65535 pixels covers every offset of the picture memory but
// one (its start - 1), and the next row starts 320 further on, covering that one. So any two
// missing rows make the whole memory 26, whatever came before them.
TEST_F(MissingPixelsTest, TheLargestClaimsFillTheWholeMemoryWithMissingPixels) {
    const Case cases[] = {
        {0, 0, 65535, 65535, kHeader, "no pixel there"},
        {1, 0, 65535, 65535, kHeader + 1000, "a few pixels there"},
        {0, 0, 65535, 65535, kHeader + 70000, "more than a row there"},
        {0, 0, 0, 0, 0, "an empty file: 6682 x 6682"},
    };
    const Frame allMissing = [] {
        Frame frame;
        frame.fill(26);
        return frame;
    }();
    for (const Case& c : cases) {
        EXPECT_TRUE(Draw(CutPictureFile(c.width, c.height, c.fileBytes), c.x, c.y) == allMissing)
            << c.what;
    }
}

}  // namespace
}  // namespace ctecka::testing
