/*
 * Turns a frame of colour numbers into 32-bit pixels at the size of the destination rectangle. The
 * constructor works out the sampling positions across and down once; Draw then walks the row taps,
 * has WideRow scale the one or two frame rows each needs, and copies or blends them into the
 * target. WideRow keeps its two rows in the object, so Draw calls on one scaler must not overlap.
 * The palette has to be packed beforehand for the target's pixel format.
 */
#include "hosts/window/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace ctecka {
namespace {

// Two rows of pixels mixed as MixPixels does, a byte at a time: each byte is a channel of its
// own, and in 16-bit arithmetic the compiler mixes many at once.
void MixRows(const std::uint32_t* first, const std::uint32_t* second, std::uint16_t weight,
             std::uint32_t* out, std::size_t bytes) {
    const auto* a   = reinterpret_cast<const std::uint8_t*>(first);
    const auto* b   = reinterpret_cast<const std::uint8_t*>(second);
    auto* mixed     = reinterpret_cast<std::uint8_t*>(out);
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    for (std::size_t i = 0; i < bytes; ++i) {
        // The largest sum, 255 * 256 + 128 = 65408, still fits 16 bits, and the 128 rounds to
        // nearest: 10 and 20 at weight 64 give (1920 + 1280 + 128) >> 8 = 13.
        mixed[i] = static_cast<std::uint8_t>((a[i] * keep + b[i] * weight + 128) >> 8);
    }
}

}  // namespace

PackedPalette PackPalette(const std::array<DacRegister, 256>& registers,
                          const PixelPacking& packing) {
    PackedPalette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const DacRegister& shown = registers[i];
        // Each channel is widened to 32 unsigned bits before its shift, so a shift of 24 stays
        // well defined. Bits outside the three channels stay 0.
        palette[i] = static_cast<std::uint32_t>(ExpandIntensity(shown.red)) << packing.redShift |
                     static_cast<std::uint32_t>(ExpandIntensity(shown.green))
                         << packing.greenShift |
                     static_cast<std::uint32_t>(ExpandIntensity(shown.blue)) << packing.blueShift;
    }
    return palette;
}

FrameScaler::FrameScaler(const FrameLayout& fitted)
    : layout(fitted),
      width(fitted.destination.width),
      columns(Runs(Taps(kScreenWidth, fitted.factorX, fitted.destination.width))),
      rows(Taps(kScreenHeight, fitted.factorY, fitted.destination.height)) {
    // Sized once here, so Draw allocates nothing and the pointers WideRow returns stay valid.
    for (auto& row : wideRows) row.resize(static_cast<std::size_t>(width));
}

// The destination pixel d samples the enlarged picture (sourceSize * factor texels across) at
// t = (d + 0.5) * texels / destinationSize - 0.5, clamped to the first and last texel, and
// mixes texels floor(t) and floor(t) + 1 by the fraction of t. Kept in whole numbers: t is
// numerator / (2 * destinationSize).
std::vector<FrameScaler::Tap> FrameScaler::Taps(int sourceSize, int factor, int destinationSize) {
    const long long texels      = static_cast<long long>(sourceSize) * factor;
    const long long denominator = 2LL * destinationSize;
    std::vector<Tap> taps(static_cast<std::size_t>(destinationSize));
    for (long long d = 0; d < destinationSize; ++d) {
        // For 320 pixels, factor 2 and 960 destination pixels, d = 2 gives 5 * 640 - 960 = 2240
        // over 1920: texel 1 and weight 43, which mixes frame pixels 0 and 1. At d = 0 the value
        // is negative and is clamped to 0.
        const long long numerator =
            std::clamp((2 * d + 1) * texels - destinationSize, 0LL, (texels - 1) * denominator);
        const long long below = numerator / denominator;
        const long long above = std::min(below + 1, texels - 1);
        const auto weight     = static_cast<std::uint16_t>(
            ((numerator % denominator) * 256 + denominator / 2) / denominator);
        Tap& tap   = taps[static_cast<std::size_t>(d)];
        tap.first  = static_cast<std::uint16_t>(below / factor);
        tap.second = static_cast<std::uint16_t>(above / factor);
        // Rounding can bring the weight to 0 or 256, where one pixel counts alone. Both cases
        // leave tap.weight at 0 with first equal to second, so the drawing code can take weight 0
        // as a plain copy.
        if (tap.first == tap.second || weight == 0) {
            tap.second = tap.first;
        } else if (weight == 256) {
            tap.first = tap.second;
        } else {
            tap.weight = weight;
        }
    }
    return taps;
}

std::vector<FrameScaler::Run> FrameScaler::Runs(const std::vector<Tap>& taps) {
    std::vector<Run> runs;
    for (const Tap& tap : taps) {
        // Only neighbours are joined, so the runs keep the column order and their lengths add up
        // to the number of taps.
        const bool same = !runs.empty() && runs.back().tap.first == tap.first &&
                          runs.back().tap.second == tap.second &&
                          runs.back().tap.weight == tap.weight;
        if (same) {
            ++runs.back().length;
        } else {
            runs.push_back(Run{tap, 1});
        }
    }
    return runs;
}

const std::uint32_t* FrameScaler::WideRow(int row, int kept) {
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (wideRowNumbers[slot] == row) return wideRows[slot].data();
    }
    // Draw may still hold a pointer to row `kept`, so the other slot is overwritten. With rows 3
    // and 4 at hand and a tap of 4 and 5, row 4 is found and row 5 replaces row 3.
    const std::size_t slot = wideRowNumbers[0] == kept ? 1 : 0;
    wideRowNumbers[slot]   = row;
    const std::uint8_t* source =
        &framePixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(kScreenWidth)];
    const PackedPalette& palette = *framePalette;
    std::uint32_t* out           = wideRows[slot].data();
    for (const Run& run : columns) {
        const Tap& tap            = run.tap;
        const std::uint32_t first = palette[source[tap.first]];
        // fill_n returns the end of what it filled, where the next run starts; the colour is mixed
        // once for the whole run.
        out                       = std::fill_n(
                                  out, run.length,
            tap.weight == 0 ? first : MixPixels(first, palette[source[tap.second]], tap.weight));
    }
    return wideRows[slot].data();
}

void FrameScaler::Draw(std::span<const std::uint8_t> pixels, const PackedPalette& palette,
                       std::uint32_t* target, std::size_t pitch) {
    framePixels      = pixels;
    framePalette     = &palette;
    // The rows at hand belong to the previous frame and palette; -1 matches no row, so both are
    // made anew.
    wideRowNumbers   = {-1, -1};
    const auto bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    for (const Tap& tap : rows) {
        const std::uint32_t* first = WideRow(tap.first, tap.second);
        if (tap.weight == 0) {
            std::memcpy(target, first, bytes);
        } else {
            MixRows(first, WideRow(tap.second, tap.first), tap.weight, target, bytes);
        }
        // The pitch counts pixels, not bytes, because target points to 32-bit values.
        target += pitch;
    }
}

}  // namespace ctecka
