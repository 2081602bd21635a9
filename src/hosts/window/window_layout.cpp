#include "hosts/window/window_layout.h"

#include <algorithm>
#include <cstddef>

#include "runtime/video_memory.h"

namespace ctecka {

FrameLayout FitFrame(int width, int height) {
    width  = std::max(width, 1);
    height = std::max(height, 1);
    PixelRect rect;
    // 4:3 held exactly where the sizes allow it, otherwise to the nearest pixel.
    if (static_cast<long long>(width) * 3 <= static_cast<long long>(height) * 4) {
        rect.width  = width;
        rect.height = std::max(1, static_cast<int>((static_cast<long long>(width) * 3 + 2) / 4));
    } else {
        rect.height = height;
        rect.width  = std::max(1, static_cast<int>((static_cast<long long>(height) * 4 + 1) / 3));
    }
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    // The whole factors never exceed the final size, so the linear step only enlarges (or
    // shrinks a little, in a window smaller than 320x200).
    return FrameLayout{rect, std::max(1, rect.width / kScreenWidth),
                       std::max(1, rect.height / kScreenHeight)};
}

WindowSize OpeningWindowSize(int desktopWidth, int desktopHeight) {
    // A tenth of the desktop is left for the frame, title bar and panels.
    const int fitsAcross = desktopWidth * 9 / 10 / 320;
    const int fitsDown   = desktopHeight * 9 / 10 / 240;
    const int multiple   = std::max(1, std::min(fitsAcross, fitsDown));
    return WindowSize{320 * multiple, 240 * multiple};
}

std::vector<std::uint8_t> EnlargeRgb(std::span<const std::uint8_t> rgb, int width, int height,
                                     int factorX, int factorY) {
    const auto outWidth = static_cast<std::size_t>(width * factorX);
    std::vector<std::uint8_t> out(outWidth * static_cast<std::size_t>(height * factorY) * 3);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height * factorY); ++y) {
        const std::size_t sourceRow = y / static_cast<std::size_t>(factorY);
        for (std::size_t x = 0; x < outWidth; ++x) {
            const std::size_t from = (sourceRow * static_cast<std::size_t>(width) +
                                      x / static_cast<std::size_t>(factorX)) *
                                     3;
            std::copy_n(&rgb[from], 3, &out[(y * outWidth + x) * 3]);
        }
    }
    return out;
}

}  // namespace ctecka
