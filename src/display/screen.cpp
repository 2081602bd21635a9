#include "display/screen.h"

#include <algorithm>
#include <array>

#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/exit_codes.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka {

bool EnterGraphicsMode() {
    if (!ActiveHost().ShowGraphicsMode()) return false;
    machine.FrameWindow.fill(0);
    LoadStandardVgaPalette();
    machine.CurrentVideoMode = VideoMode::Graphics;
    return true;
}

void EnterTextMode() {
    machine.CurrentVideoMode = VideoMode::Text;
    ActiveHost().ShowTextMode();
}

void FailInGraphicsMode(const std::string& message) {
    if (wiring.live.redrawing) {
        // A page being edited: the screen from before stays, and the message is shown there.
        wiring.live.failure = message;
        ExitProgram(kExitFileNotOpened);
    }
    EnterTextMode();
    ConsoleWriteLine("");
    ConsoleWriteLine(message);
    ExitProgram(kExitFileNotOpened);
}

void SetDacRegister(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    machine.DacRegisters[index] = DacRegister{red, green, blue};
}

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    machine.FrameWindow[PixelOffset(x, y)] = StoredColour(colour);
}

void FillPixels(std::uint16_t x, std::uint16_t y, std::size_t count, std::uint8_t colour) {
    // Past 65536 pixels the run only stores the same colour over itself again.
    count                   = std::min(count, kFrameWindowSize);
    const std::size_t start = PixelOffset(x, y);
    const std::size_t first = std::min(count, kFrameWindowSize - start);
    std::fill_n(machine.FrameWindow.begin() + static_cast<std::ptrdiff_t>(start), first,
                StoredColour(colour));
    std::fill_n(machine.FrameWindow.begin(), count - first, StoredColour(colour));
}

void PutOpaquePixels(std::uint16_t x, std::uint16_t y, const std::uint8_t* pixels,
                     std::size_t count) {
    std::size_t offset = PixelOffset(x, y);
    while (count > 0) {
        const std::size_t n = std::min(count, kFrameWindowSize - offset);
        std::uint8_t* out   = machine.FrameWindow.data() + offset;
        // Every byte is stored, a transparent one as what is there already: a loop without a
        // branch, which the compiler makes into vector code of its own.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = pixels[i] == 0 ? out[i] : StoredColour(pixels[i]);
        pixels += n;
        count -= n;
        offset = 0;
    }
}

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// One of the 24-step hue circles: from blue through magenta, red, yellow, green and cyan,
// with the five intensity steps of one brightness and saturation.
void LoadHueCircle(int first, const std::array<std::uint8_t, 5>& steps) {
    // Each hue as (red, green, blue) step indices 0-4.
    static constexpr std::array<std::array<std::size_t, 3>, 24> kHues = {{
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    }};
    for (int i = 0; i < 24; ++i) {
        const auto& hue = kHues[static_cast<std::size_t>(i)];
        SetDacRegister(static_cast<std::uint8_t>(first + i), steps[hue[0]], steps[hue[1]],
                       steps[hue[2]]);
    }
}

}  // namespace

void LoadStandardVgaPalette() {
    static constexpr std::array<Rgb, 16> kCga            = {{
                   {0, 0, 0},
                   {0, 0, 42},
                   {0, 42, 0},
                   {0, 42, 42},
                   {42, 0, 0},
                   {42, 0, 42},
                   {42, 21, 0},
                   {42, 42, 42},
                   {21, 21, 21},
                   {21, 21, 63},
                   {21, 63, 21},
                   {21, 63, 63},
                   {63, 21, 21},
                   {63, 21, 63},
                   {63, 63, 21},
                   {63, 63, 63},
    }};
    static constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                            28, 32, 36, 40, 45, 50, 56, 63};
    for (std::size_t i = 0; i < 16; ++i) {
        SetDacRegister(static_cast<std::uint8_t>(i), kCga[i][0], kCga[i][1], kCga[i][2]);
        SetDacRegister(static_cast<std::uint8_t>(16 + i), kGreys[i], kGreys[i], kGreys[i]);
    }
    static constexpr std::array<std::array<std::uint8_t, 5>, 9> kSteps = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        LoadHueCircle(32 + static_cast<int>(i) * 24, kSteps[i]);
    }
    for (int i = 248; i < 256; ++i) SetDacRegister(static_cast<std::uint8_t>(i), 0, 0, 0);
}

}  // namespace ctecka
