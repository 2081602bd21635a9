/*
 * Draws picture files into the 65536-byte frame window and checks the bytes that result. The
 * window is filled with 200 beforehand, so a byte that still holds 200 was not drawn. Small cases
 * check the header, the transparent and replaced colours, and pixels the file lacks; large ones
 * are compared with a plain pixel-by-pixel drawing of the same file. The observer's report is
 * checked against the same files, drawn once without it and once with it.
 */
#include "resources/picture.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"
#include "support/picture_reference.h"

namespace ctecka {
namespace {

using testing::ExitCodeOf;
using testing::PictureFile;
using namespace std::string_literals;

class PictureTest : public testing::BookTest {
  protected:
    // Starting in graphics mode lets the missing file test see the switch to text mode.
    void SetUp() override {
        machine.CurrentVideoMode = VideoMode::Graphics;
        machine.FrameWindow.fill(200);
    }
    void Draw(const std::string& file, std::uint16_t x, std::uint16_t y) {
        WriteFile("OBRAZKY/P", file);
        DrawPicture("OBRAZKY\\P", x, y);
    }
    // Correct only for pictures without a pixel of colour 200, which would be counted as
    // untouched.
    static std::size_t Untouched() {
        return static_cast<std::size_t>(
            std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 200));
    }
};

// Width and height are two bytes each, high byte first. The s suffix keeps the zero bytes, at the
// first of which a plain literal would end. Of the pixels 5, 0, 7, 8 the zero leaves the screen as
// it was, so three bytes change.
TEST_F(PictureTest, DrawsRowsFromTheTopAndLeavesZeroTransparent) {
    Draw("\x00\x02\x00\x02\x05\x00\x07\x08"s, 10, 20);
    EXPECT_EQ(Pixel(10, 20), 5);
    EXPECT_EQ(Pixel(11, 20), 200);
    EXPECT_EQ(Pixel(10, 21), 7);
    EXPECT_EQ(Pixel(11, 21), 8);
    EXPECT_EQ(Untouched(), 65536u - 3);
    EXPECT_FALSE(machine.SharedStream.IsOpen());
}

// In a text file 13 ends a line and 26 ends the data; in a header they must count as plain
// numbers.
TEST_F(PictureTest, HeaderBytesThirteenAndTwentySixAreOrdinary) {
    Draw(PictureFile(13, 1, std::vector<std::uint8_t>(13, 9)), 0, 0);
    EXPECT_EQ(Pixel(12, 0), 9);
    EXPECT_EQ(Pixel(13, 0), 200);
    machine.FrameWindow.fill(200);
    Draw(PictureFile(26, 1, std::vector<std::uint8_t>(26, 9)), 0, 0);
    EXPECT_EQ(Pixel(25, 0), 9);
    EXPECT_EQ(Pixel(26, 0), 200);
}

// Colour 24 is drawn as 23, while a 26 present in the file is drawn unchanged.
TEST_F(PictureTest, PixelColoursTwentySixAndTwentyFour) {
    Draw(PictureFile(2, 1, {26, 24}), 0, 0);
    EXPECT_EQ(Pixel(0, 0), 26);
    EXPECT_EQ(Pixel(1, 0), 23);
}

// A picture is dropped whole if its last column or row would pass 65535: at x = 2 a width of 65535
// ends at 2 + 65534 = 65536. The files hold pixels of colour 9, so anything drawn would show.
TEST_F(PictureTest, EmptyOrWrappingPicturesDrawNothing) {
    struct Case {
        int width, height;
        std::uint16_t x, y;
    };
    for (const Case c : {Case{0, 5, 0, 0}, Case{5, 0, 0, 0}, Case{0, 0, 100, 100},
                         Case{2, 1, 65535, 0}, Case{1, 2, 0, 65535}, Case{65535, 1, 2, 0}}) {
        Draw(PictureFile(c.width, c.height, std::vector<std::uint8_t>(8, 9)), c.x, c.y);
        EXPECT_EQ(Untouched(), 65536u) << c.width << "x" << c.height << " at " << c.x;
    }
}

// The file has two of six pixels, so the other four become 26. Column 3 is outside the picture and
// stays untouched, which shows that the filling keeps to the width.
TEST_F(PictureTest, PixelsPastTheEndOfTheFileAreColourTwentySix) {
    Draw(PictureFile(3, 2, {1, 2}), 0, 0);
    EXPECT_EQ(Pixel(0, 0), 1);
    EXPECT_EQ(Pixel(1, 0), 2);
    EXPECT_EQ(Pixel(2, 0), 26);
    EXPECT_EQ(Pixel(0, 1), 26);
    EXPECT_EQ(Pixel(2, 1), 26);
    EXPECT_EQ(Pixel(3, 1), 200);
}

TEST_F(PictureTest, BytesAfterTheLastPixelAreIgnored) {
    Draw(PictureFile(1, 1, {4, 5, 6}), 0, 0);
    EXPECT_EQ(Pixel(0, 0), 4);
    EXPECT_EQ(Untouched(), 65535u);
}

TEST_F(PictureTest, EmptyFileIsAHugePictureOfColourTwentySix) {
    // 6682 x 6682 (26 * 256 + 26) at (0, 0): rows of 6682 touch, so every byte is covered.
    Draw("", 0, 0);
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 26), 65536);
}

// Pixels go to offset y * 320 + x without clipping. The row starts at 50 * 320 + 310 = 16310, so
// its eleventh pixel lands on 16320, the start of row 51.
TEST_F(PictureTest, ReachingPastTheRightEdgeContinuesOnTheNextRow) {
    std::vector<std::uint8_t> row(20);
    for (int i = 0; i < 20; ++i)
        row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    Draw(PictureFile(20, 1, row), 310, 50);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Pixel(310 + i, 50), i + 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Pixel(i, 51), i + 11);
}

// The file is opened before anything is drawn, so a failure leaves the window as it was.
TEST_F(PictureTest, MissingFileEndsInTextModeWithTheFullName) {
    EXPECT_EQ(ExitCodeOf([] { DrawPicture("OBRAZKY\\NIC", 0, 0); }), 1);
    EXPECT_EQ(host.ConsoleOutput(), "\nCHYBA! Soubor OBRAZKY\\NIC nelze otevrit!\n");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(Untouched(), 65536u);
}

// What the picture observer is told of a picture: "OBRAZKY\P at 10, 20: 2x2, header 4, pixels
// 4", with ", ran out" when the file ended before the pixels did.
void RecordPicture(const PictureEvent& event, void* context) {
    // The context must point to a vector of strings. The pixel count is of bytes taken from the
    // file, not width times height: a 3x2 picture with two pixels tells 2.
    static_cast<std::vector<std::string>*>(context)->push_back(
        std::string(event.name) + " at " + std::to_string(event.x) + ", " +
        std::to_string(event.y) + ": " + std::to_string(event.width) + "x" +
        std::to_string(event.height) + ", header " + std::to_string(event.headerBytes) +
        ", pixels " + std::to_string(event.pixelBytes) + (event.ranOut ? ", ran out" : ""));
}

TEST_F(PictureTest, TellsWhatItReadAndDrawsAsUnwatched) {
    struct Case {
        std::string file;
        std::uint16_t x, y;
        std::string told;
    };
    const std::vector<std::uint8_t> bytes(84000, 7);
    // 700 x 120 needs exactly the 84000 bytes given, while 700 x 121 needs 700 more and runs out.
    // In the three-byte file the missing low byte of the height is 26, which gives 0 * 256 + 26 =
    // 26 rows.
    const Case cases[] = {
        {PictureFile(2, 2, {1, 2, 3, 4}), 10, 20, "10, 20: 2x2, header 4, pixels 4"},
        {PictureFile(3, 2, {1, 2}), 0, 0, "0, 0: 3x2, header 4, pixels 2, ran out"},
        {PictureFile(1, 1, {4, 5, 6}), 0, 0, "0, 0: 1x1, header 4, pixels 1"},
        // Header bytes past the end of the file are 26: 26 * 256 + 26 is 6682.
        {"", 0, 0, "0, 0: 6682x6682, header 0, pixels 0, ran out"},
        {"\x00\x01\x00"s, 5, 5, "5, 5: 1x26, header 3, pixels 0, ran out"},
        // Nothing is drawn, so nothing runs out.
        {PictureFile(0, 5, {9, 9}), 0, 0, "0, 0: 0x5, header 4, pixels 0"},
        {PictureFile(2, 1, {}), 65535, 0, "65535, 0: 2x1, header 4, pixels 0"},
        // More pixels than the stream buffers at once.
        {PictureFile(700, 120, bytes), 3, 4, "3, 4: 700x120, header 4, pixels 84000"},
        {PictureFile(700, 121, bytes), 3, 4, "3, 4: 700x121, header 4, pixels 84000, ran out"},
    };
    for (const auto& c : cases) {
        machine.FrameWindow.fill(200);
        Draw(c.file, c.x, c.y);
        const auto unwatched = machine.FrameWindow;
        std::vector<std::string> told;
        SetPictureObserver(RecordPicture, &told);
        machine.FrameWindow.fill(200);
        Draw(c.file, c.x, c.y);
        // Takes the observer off before told goes out of scope and before the next case draws
        // unwatched.
        SetPictureObserver(nullptr, nullptr);
        EXPECT_EQ(told, std::vector<std::string>{"OBRAZKY\\P at " + c.told});
        EXPECT_TRUE(machine.FrameWindow == unwatched) << c.told;
    }
}

// A picture is told of only once its file is open; the failed open ends the run first.
TEST_F(PictureTest, TellsNothingOfAPictureThatCannotBeOpened) {
    std::vector<std::string> told;
    SetPictureObserver(RecordPicture, &told);
    EXPECT_EQ(ExitCodeOf([] { DrawPicture("OBRAZKY\\NIC", 0, 0); }), 1);
    EXPECT_TRUE(told.empty());
}

TEST_F(PictureTest, ShortFilesDrawWhatPlainPixelByPixelDrawingDraws) {
    struct Case {
        int width, height;
        std::size_t pixelsInFile;
        std::uint16_t x, y;
    };
    // Widths 319, 320 and 321 lie around the screen row of 320: rows leave a gap of one byte,
    // touch, or overlap by one, where a later row must win over an earlier one.
    const Case cases[] = {
        {100, 100, 50, 5, 5},
        {319, 300, 1000, 3, 190},
        {320, 400, 0, 0, 0},
        {321, 300, 7, 100, 1},
        {2000, 30, 10, 60000, 2},
        {5, 3000, 3, 17, 60000},
        {1024, 2048, 5000, 1, 1},
        {7, 1500, 4, 319, 199},
        {65535, 1, 10, 0, 9},
        {64, 1200, 70, 256, 0},
        // Whole files longer than the stream's buffer: rows are cut where it is refilled.
        {333, 250, 333 * 250, 10, 150},
        {700, 120, 700 * 120, 200, 170},
        {65535, 2, 2 * 65535, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(c.pixelsInFile);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Every seventh pixel is transparent and the others run from 1 to 251, so 24 and 26
            // occur among them.
            pixels[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : i % 251 + 1);
        }
        const std::string file = PictureFile(c.width, c.height, pixels);
        machine.FrameWindow.fill(200);
        // Copied after the fill, so both drawings start from the same screen and transparent
        // pixels compare equal.
        auto expected = machine.FrameWindow;
        testing::DrawPictureByPixels(expected, file, c.x, c.y);
        Draw(file, c.x, c.y);
        EXPECT_TRUE(machine.FrameWindow == expected)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST_F(PictureTest, LargestClaimOverAFourByteFileCoversTheWholeWindow) {
    // 65535 x 65535 at (0, 0): rows overlap, so colour 26 ends up in every byte.
    Draw("\xFF\xFF\xFF\xFF"s, 0, 0);
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 26), 65536);
    // Narrow and tall: every row start modulo 65536 is a multiple of 64 apart from x, so a
    // one-pixel-wide picture touches exactly the offsets x + 64k.
    machine.FrameWindow.fill(200);
    // Row starts move by 320 modulo 65536, and the two numbers share the factor 64. The first 1024
    // rows therefore reach all 65536 / 64 = 1024 offsets of the form 3 + 64k, and the remaining
    // rows repeat them.
    Draw(PictureFile(1, 65535, {}), 3, 0);
    for (std::size_t offset = 0; offset < kFrameWindowSize; ++offset) {
        EXPECT_EQ(machine.FrameWindow[offset], offset % 64 == 3 ? 26 : 200) << offset;
    }
}

}  // namespace
}  // namespace ctecka
