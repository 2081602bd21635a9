#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ctecka::testing {

// What drawing the picture file `file` at (x, y) leaves in the 64 KiB picture memory `frame`,
// worked out the slow, obvious way: one pixel at a time, every byte past the end of the file
// 26, colour 0 skipped, 24 stored as 23, offset (y * 320 + x) mod 65536. Uses nothing of the
// reader. Takes width x height steps, so only for pictures of moderate size.
inline void DrawPictureByPixels(std::array<std::uint8_t, 65536>& frame, std::string_view file,
                                std::uint32_t x, std::uint32_t y) {
    const auto byteAt = [&](std::size_t i) {
        return i < file.size() ? static_cast<std::uint8_t>(file[i]) : std::uint8_t{26};
    };
    const std::uint32_t width  = byteAt(0) * 256u + byteAt(1);
    const std::uint32_t height = byteAt(2) * 256u + byteAt(3);
    if (width == 0 || height == 0) return;
    if (x + width - 1 > 65535 || y + height - 1 > 65535) return;
    std::size_t next = 4;
    for (std::uint32_t row = y; row < y + height; ++row) {
        for (std::uint32_t column = x; column < x + width; ++column) {
            const std::uint8_t pixel = byteAt(next++);
            if (pixel == 0) continue;
            frame[(row * 320 + column) % 65536] = pixel == 24 ? 23 : pixel;
        }
    }
}

// The number of pixel steps DrawPictureByPixels takes for `file`.
inline std::uint64_t PixelSteps(std::string_view file) {
    const auto byteAt = [&](std::size_t i) {
        return i < file.size() ? static_cast<std::uint8_t>(file[i]) : std::uint8_t{26};
    };
    return std::uint64_t{byteAt(0) * 256u + byteAt(1)} * (byteAt(2) * 256u + byteAt(3));
}

}  // namespace ctecka::testing
