#include "hosts/window/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace ctecka {

void PackFrame(const RgbFrame& rgb, const PixelPacking& packing, std::span<std::uint32_t> out) {
    for (std::size_t i = 0; i < kVisibleBytes; ++i) {
        out[i] = static_cast<std::uint32_t>(rgb[i * 3]) << packing.redShift |
                 static_cast<std::uint32_t>(rgb[i * 3 + 1]) << packing.greenShift |
                 static_cast<std::uint32_t>(rgb[i * 3 + 2]) << packing.blueShift;
    }
}

FrameScaler::FrameScaler(const FrameLayout& fitted)
    : layout(fitted),
      columns(Taps(kScreenWidth, fitted.factorX, fitted.destination.width)),
      rows(Taps(kScreenHeight, fitted.factorY, fitted.destination.height)),
      wideRows(static_cast<std::size_t>(kScreenHeight) *
               static_cast<std::size_t>(fitted.destination.width)) {}

// The destination pixel d samples the enlarged picture (sourceSize * factor texels across) at
// t = (d + 0.5) * texels / destinationSize - 0.5, clamped to the first and last texel, and
// mixes texels floor(t) and floor(t) + 1 by the fraction of t. Kept in whole numbers: t is
// numerator / (2 * destinationSize).
std::vector<FrameScaler::Tap> FrameScaler::Taps(int sourceSize, int factor, int destinationSize) {
    const long long texels      = static_cast<long long>(sourceSize) * factor;
    const long long denominator = 2LL * destinationSize;
    std::vector<Tap> taps(static_cast<std::size_t>(destinationSize));
    for (long long d = 0; d < destinationSize; ++d) {
        const long long numerator =
            std::clamp((2 * d + 1) * texels - destinationSize, 0LL, (texels - 1) * denominator);
        const long long below = numerator / denominator;
        const long long above = std::min(below + 1, texels - 1);
        const auto weight     = static_cast<std::uint16_t>(
            ((numerator % denominator) * 256 + denominator / 2) / denominator);
        Tap& tap   = taps[static_cast<std::size_t>(d)];
        tap.first  = static_cast<std::uint16_t>(below / factor);
        tap.second = static_cast<std::uint16_t>(above / factor);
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

void FrameScaler::WidenRow(const std::uint32_t* source, std::uint32_t* out) const {
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const Tap& tap = columns[x];
        out[x]         = tap.weight == 0 ? source[tap.first]
                                         : MixPixels(source[tap.first], source[tap.second], tap.weight);
    }
}

void FrameScaler::Draw(std::span<const std::uint32_t> frame, std::uint32_t* target,
                       std::size_t pitch) {
    const std::size_t width = columns.size();
    for (std::size_t y = 0; y < static_cast<std::size_t>(kScreenHeight); ++y) {
        WidenRow(&frame[y * kScreenWidth], &wideRows[y * width]);
    }
    for (const Tap& tap : rows) {
        const std::uint32_t* first = &wideRows[tap.first * width];
        if (tap.weight == 0) {
            std::memcpy(target, first, width * sizeof(std::uint32_t));
        } else {
            const std::uint32_t* second = &wideRows[tap.second * width];
            for (std::size_t x = 0; x < width; ++x) {
                target[x] = MixPixels(first[x], second[x], tap.weight);
            }
        }
        target += pitch;
    }
}

}  // namespace ctecka
