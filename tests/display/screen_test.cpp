/*
 * Checks single-pixel writes, the switches between text and graphics mode, and the way from colour
 * registers to RGB bytes. The code under test works on the global machine, so the tests set its
 * fields directly and read the results back from them. The fixture builds its fake host before
 * each test body; the host records the mode switches and can be told that graphics mode is
 * missing.
 */
#include "display/screen.h"

#include <gtest/gtest.h>

#include "runtime/machine.h"
#include "support/fake_host.h"

namespace ctecka {
namespace {

class ScreenTest : public ::testing::Test {
  protected:
    // Its construction puts the machine into its power-on state.
    testing::FakeHost host;
};

struct PixelCase {
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t colour;
    std::size_t offset;
    std::uint8_t stored;
};

// The expected offset is (x + 320 * y) modulo 65536: (0, 205) gives 65600, which wraps to 64, and
// (65535, 65535) gives 65535 * 321, which wraps to 65215.
TEST_F(ScreenTest, PutPixelStoresByTheAddressAndColourRules) {
    const PixelCase cases[] = {
        {5, 1, 24, 325, 23},                               // 24 is written as 23
        {5, 1, 23, 325, 23},         {5, 1, 0, 325, 0},    // 0 is written like any colour
        {5, 1, 255, 325, 255},       {320, 0, 7, 320, 7},  // x = 320 is pixel (0, 1)
        {0, 200, 9, 64000, 9},                             // not shown
        {0, 205, 9, 64, 9},                                // wraps to (64, 0)
        {65535, 65535, 3, 65215, 3}, {319, 199, 4, 63999, 4},
    };
    for (const auto& c : cases) {
        machine.FrameWindow.fill(99);
        PutPixel(c.x, c.y, c.colour);
        EXPECT_EQ(machine.FrameWindow[c.offset], c.stored) << c.x << "," << c.y;
        // 99 is not among the stored values, so the one changed byte lowers the count from 65536
        // to 65535.
        EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 99), 65535)
            << "exactly one byte changes";
    }
}

TEST_F(ScreenTest, EnterGraphicsModeClearsMemoryAndLoadsTheStandardPalette) {
    machine.FrameWindow.fill(5);
    EXPECT_TRUE(EnterGraphicsMode());
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Graphics);
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 0), 65536);
    EXPECT_EQ(machine.DacRegisters[0], (DacRegister{0, 0, 0}));
    EXPECT_EQ(machine.DacRegisters[1], (DacRegister{0, 0, 42}));
    EXPECT_EQ(machine.DacRegisters[6], (DacRegister{42, 21, 0}));
    EXPECT_EQ(machine.DacRegisters[15], (DacRegister{63, 63, 63}));
    EXPECT_EQ(machine.DacRegisters[31], (DacRegister{63, 63, 63}));
    EXPECT_EQ(machine.DacRegisters[32], (DacRegister{0, 0, 63}));
    EXPECT_EQ(machine.DacRegisters[40], (DacRegister{63, 0, 0}));
    EXPECT_EQ(machine.DacRegisters[255], (DacRegister{0, 0, 0}));
    EnterTextMode();
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(host.events, (std::vector<std::string>{"graphics", "text"}));
}

TEST_F(ScreenTest, EnterGraphicsModeReportsAMissingModeAndChangesNothing) {
    host.graphicsAvailable = false;
    // A fill other than 0 shows if the failed switch cleared the picture memory anyway.
    machine.FrameWindow.fill(5);
    EXPECT_FALSE(EnterGraphicsMode());
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    EXPECT_EQ(machine.FrameWindow[0], 5);
}

TEST_F(ScreenTest, ColourRegistersTakeValuesUnchangedAndShowOnlyTheLowSixBits) {
    SetDacRegister(7, 64, 63, 32);
    EXPECT_EQ(machine.DacRegisters[7], (DacRegister{64, 63, 32}));
    EXPECT_EQ(ExpandIntensity(64), 0);
    EXPECT_EQ(ExpandIntensity(63), 255);
    // Multiplying by 4 alone would give 128 here and 252 for 63, short of full brightness.
    EXPECT_EQ(ExpandIntensity(32), 130);
    EXPECT_EQ(ExpandIntensity(1), 4);
    // Pixel 0 takes register 7, so its three bytes are the expansions of 64, 63 and 32.
    machine.FrameWindow[0] = 7;
    auto rgb               = std::make_unique<RgbFrame>();
    ConvertFrameToRgb(machine, *rgb);
    EXPECT_EQ((*rgb)[0], 0);
    EXPECT_EQ((*rgb)[1], 255);
    EXPECT_EQ((*rgb)[2], 130);
}

}  // namespace
}  // namespace ctecka
