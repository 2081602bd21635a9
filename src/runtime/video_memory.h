#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ctecka {

struct Machine;

// One VGA colour register: 6-bit intensities as programmed. Values above 63 are kept as given;
// the DAC itself uses only the low 6 bits.
struct DacRegister {
    std::uint8_t red                                               = 0;
    std::uint8_t green                                             = 0;
    std::uint8_t blue                                              = 0;
    friend bool operator==(const DacRegister&, const DacRegister&) = default;
};

enum class VideoMode : std::uint8_t { Text, Graphics };

constexpr int kScreenWidth             = 320;
constexpr int kScreenHeight            = 200;
constexpr std::size_t kFrameWindowSize = 65536;
constexpr std::size_t kVisibleBytes    = kScreenWidth * kScreenHeight;

// An 8-bit screen intensity for a register value, as the DAC shows it: only the low 6 bits
// count, so 64 shows as 0.
constexpr std::uint8_t ExpandIntensity(std::uint8_t v) {
    const auto six = static_cast<std::uint8_t>(v & 63);
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// The visible 320x200 screen of `from` as 8-bit RGB triples, row by row, through its colour
// registers.
using RgbFrame = std::array<std::uint8_t, kVisibleBytes * 3>;
void ConvertFrameToRgb(const Machine& from, RgbFrame& out);

}  // namespace ctecka
