#pragma once

// Sharp scaling of the 320x200 frame on the CPU, without SDL: the window host draws with it
// straight into the window's surface.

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

// The frame's RGB triples as 32-bit pixels packed for a surface, row by row; `out` holds
// kVisibleBytes pixels.
void PackFrame(const RgbFrame& rgb, const PixelPacking& packing, std::span<std::uint32_t> out);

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

    // Draws `frame` (kVisibleBytes packed pixels) into the destination rectangle's pixels of
    // `target`, whose first pixel is the rectangle's top left corner and whose rows lie
    // `pitch` pixels apart. Nothing outside the rectangle is written.
    void Draw(std::span<const std::uint32_t> frame, std::uint32_t* target, std::size_t pitch);

  private:
    struct Tap {
        std::uint16_t first  = 0;
        std::uint16_t second = 0;
        std::uint16_t weight = 0;  // of `second`, in 256ths
    };
    static std::vector<Tap> Taps(int sourceSize, int factor, int destinationSize);
    void WidenRow(const std::uint32_t* source, std::uint32_t* out) const;

    FrameLayout layout;
    std::vector<Tap> columns;
    std::vector<Tap> rows;
    // Each frame row scaled across to the rectangle's width.
    std::vector<std::uint32_t> wideRows;
};

}  // namespace ctecka
