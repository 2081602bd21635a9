#pragma once

// Sharp scaling of the 320x200 frame on the CPU, without SDL: the window host draws with it
// straight into the window's surface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/window/window_layout.h"
#include "runtime/video_memory.h"

namespace ctecka {

// Where the 8-bit channels lie in a 32-bit pixel of the surface drawn into.
struct PixelPacking {
    int redShift   = 16;
    int greenShift = 8;
    int blueShift  = 0;
};

// The 256 colours as the colour registers show them, as 32-bit pixels packed for a surface.
using PackedPalette = std::array<std::uint32_t, 256>;
PackedPalette PackPalette(const std::array<DacRegister, 256>& registers,
                          const PixelPacking& packing);

// `first` and `second` mixed channel by channel, `weight` 256ths of the way to `second`
// (0 gives `first` exactly, 256 gives `second`), each channel rounded to the nearest value.
constexpr std::uint32_t MixPixels(std::uint32_t first, std::uint32_t second, std::uint32_t weight) {
    // Two channels at a time, each in 16 bits: 255 * 256 + 128 never carries into the next.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even =
        ((first & 0x00FF00FFu) * keep + (second & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
    const std::uint32_t odd =
        ((first >> 8) & 0x00FF00FFu) * keep + ((second >> 8) & 0x00FF00FFu) * weight + 0x00800080u;
    return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

// Draws the 320x200 frame into the 4:3 rectangle of a FrameLayout as a GPU would with the two
// steps described there: each pixel enlarged to a whole-factor block with nearest-neighbour,
// then that enlarged picture sampled linearly at the centre of every destination pixel, with
// its edge pixels repeated beyond the edge. Both steps are folded into one pair of taps per
// destination column and row, computed once for the size: a tap names the two frame pixels
// that the linear sample mixes and the weight of the second. Inside a block both are the same
// pixel, so everything but the seams between blocks is copied exactly.
class FrameScaler {
  public:
    explicit FrameScaler(const FrameLayout& layout);

    [[nodiscard]] const FrameLayout& Layout() const { return layout; }

    // Draws the frame of `pixels` (kVisibleBytes colour numbers) in the colours of `palette`
    // into the destination rectangle's pixels of `target`, whose first pixel is the
    // rectangle's top left corner and whose rows lie `pitch` pixels apart. Nothing outside
    // the rectangle is written.
    void Draw(std::span<const std::uint8_t> pixels, const PackedPalette& palette,
              std::uint32_t* target, std::size_t pitch);

  private:
    struct Tap {
        std::uint16_t first  = 0;
        std::uint16_t second = 0;
        std::uint16_t weight = 0;  // of `second`, in 256ths
    };
    // Destination pixels side by side that take the same tap: inside a block, a run as long
    // as the block is wide.
    struct Run {
        Tap tap;
        std::uint16_t length = 0;
    };
    static std::vector<Tap> Taps(int sourceSize, int factor, int destinationSize);
    static std::vector<Run> Runs(const std::vector<Tap>& taps);
    // Frame row `row` scaled across to the rectangle's width, made if it is not at hand,
    // in place of a row other than `kept`.
    const std::uint32_t* WideRow(int row, int kept);

    FrameLayout layout;
    int width = 0;
    std::vector<Run> columns;
    std::vector<Tap> rows;
    // The frame being drawn, and the two frame rows scaled across that the destination row
    // being drawn mixes: the taps of the rows only move down, so each frame row is scaled
    // across once per frame.
    std::span<const std::uint8_t> framePixels;
    const PackedPalette* framePalette = nullptr;
    std::array<int, 2> wideRowNumbers{};
    std::array<std::vector<std::uint32_t>, 2> wideRows;
};

}  // namespace ctecka
