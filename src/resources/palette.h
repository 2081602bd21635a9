#pragma once

#include <array>
#include <cstdint>

#include "runtime/machine.h"

namespace ctecka {

struct TextStream;

// Reads one number; `third` marks the blue of a line, which CR or LF ends instead of a space.
std::uint8_t ReadPaletteNumber(TextStream& stream, bool third);
// Fills Palette entries first..last from the palette file open on `stream`.
void LoadPaletteRange(TextStream& stream, int first, int last);
// Sends all 256 entries, each component divided by 4 with rounding, to the colour registers.
void ProgramPalette();

// What the palette reader reads, told as it happens, for tools that check books. Watching
// changes nothing of what is read.
struct PaletteEvent {
    enum class Kind : std::uint8_t {
        Skipped,  // byte `code` at `offset` passed over, as the number before ended with a CR
        Stored,   // entry `index` stored as `entry`
    };
    Kind kind            = Kind::Stored;
    std::uint64_t offset = 0;
    std::uint8_t code    = 0;
    std::uint8_t index   = 0;
    PaletteEntry entry{};
    // Skipped: the file had no byte left to pass over. Stored: each of its three numbers met
    // the end of the data before it held a byte of the file, so the entry is 0 0 0.
    bool pastEnd = false;
};
// Installs the one observer of the palette reader; nullptr removes it.
void SetPaletteObserver(PaletteObserver observer, void* context);

// A component scaled for a 6-bit register: v / 4 rounded to nearest, halves to even. 254 and
// 255 give 64, one more than a register holds; the display keeps only the low 6 bits.
constexpr std::uint8_t ScaleComponent(std::uint8_t v) {
    const int k = v / 4;
    switch (v % 4) {
        case 0:
        case 1:
            return static_cast<std::uint8_t>(k);
        case 3:
            return static_cast<std::uint8_t>(k + 1);
        default:
            return static_cast<std::uint8_t>(k % 2 == 0 ? k : k + 1);
    }
}

}  // namespace ctecka
