/*
 * Turns the screen's colour indexes into RGB through a table of all 256 registers, expanded once
 * per frame instead of once per pixel.
 */
#include "runtime/video_memory.h"

#include "runtime/machine.h"

namespace ctecka {

void ConvertFrameToRgb(const Machine& from, RgbFrame& out) {
    std::array<std::array<std::uint8_t, 3>, 256> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Full intensity 63 becomes 252 | 3 = 255, and 0 stays 0.
        shown[i] = {ExpandIntensity(from.DacRegisters[i].red),
                    ExpandIntensity(from.DacRegisters[i].green),
                    ExpandIntensity(from.DacRegisters[i].blue)};
    }
    for (std::size_t offset = 0; offset < kVisibleBytes; ++offset) {
        const auto& rgb     = shown[from.FrameWindow[offset]];
        out[offset * 3]     = rgb[0];
        out[offset * 3 + 1] = rgb[1];
        out[offset * 3 + 2] = rgb[2];
    }
}

}  // namespace ctecka
