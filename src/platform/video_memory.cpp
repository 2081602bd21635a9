/*
 * Defines the picture memory, colour registers and video mode, and converts the visible picture to
 * RGB.
 */
#include "platform/video_memory.h"

namespace ctecka {

std::array<std::uint8_t, kFrameWindowSize> FrameWindow{};
std::array<DacRegister, 256> DacRegisters{};
VideoMode CurrentVideoMode = VideoMode::Text;

void ResetVideoMemory() {
    FrameWindow.fill(0);
    DacRegisters.fill(DacRegister{});
    CurrentVideoMode = VideoMode::Text;
}

void ConvertFrameToRgb(RgbFrame& out) {
    // Expands the 256 colours once, so each pixel needs only a lookup; a register value of 63
    // becomes 255.
    std::array<std::array<std::uint8_t, 3>, 256> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = {ExpandIntensity(DacRegisters[i].red), ExpandIntensity(DacRegisters[i].green),
                    ExpandIntensity(DacRegisters[i].blue)};
    }
    for (std::size_t offset = 0; offset < kVisibleBytes; ++offset) {
        const auto& rgb     = shown[FrameWindow[offset]];
        // Offset 322, column 2 of row 1, fills out[966] to out[968].
        out[offset * 3]     = rgb[0];
        out[offset * 3 + 1] = rgb[1];
        out[offset * 3 + 2] = rgb[2];
    }
}

}  // namespace ctecka
