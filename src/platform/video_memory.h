#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ctecka {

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

// The 64 KiB picture memory of the graphics mode; the first 64000 bytes are shown.
extern std::array<std::uint8_t, kFrameWindowSize> FrameWindow;
// The 256 colour registers of the DAC.
extern std::array<DacRegister, 256> DacRegisters;
// What the display shows now.
extern VideoMode CurrentVideoMode;

// Power-on state: text mode, black registers, zeroed picture memory.
void ResetVideoMemory();

// An 8-bit screen intensity for a register value, as the DAC shows it: only the low 6 bits
// count, so 64 shows as 0.
constexpr std::uint8_t ExpandIntensity(std::uint8_t v) {
    const auto six = static_cast<std::uint8_t>(v & 63);
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// The visible 320x200 screen as 8-bit RGB triples, row by row.
using RgbFrame = std::array<std::uint8_t, kVisibleBytes * 3>;
void ConvertFrameToRgb(RgbFrame& out);

}  // namespace ctecka
