/*
 * Cuts a square out of an RGBA image and enlarges it by repeating pixels, dropping the alpha byte.
 * The arguments are checked before `rgb` is touched, so an error leaves it as it was.
 */
#include "tools/icon_crop.h"

#include <cstddef>

namespace ctecka {

std::string CropIcon(const std::vector<std::uint8_t>& rgba, int width, int height,
                     const IconSquare& square, std::vector<std::uint8_t>& rgb) {
    // The upper bounds also keep the icon's side within an int: at most 4096 * 64 = 262144.
    if (square.side <= 0 || square.factor <= 0 || square.side > 4096 || square.factor > 64) {
        return "the square must have a side of 1 to 4096 and a factor of 1 to 64";
    }
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return "the image holds no pixels of the size it claims";
    }
    // Subtracting the side avoids a sum that could overflow. A square larger than the image makes
    // the difference negative, which refuses every remaining left or top.
    if (square.left < 0 || square.top < 0 || square.left > width - square.side ||
        square.top > height - square.side) {
        return "the square reaches outside the " + std::to_string(width) + "x" +
               std::to_string(height) + " image";
    }
    const int iconSide = square.side * square.factor;
    rgb.assign(static_cast<std::size_t>(iconSide) * static_cast<std::size_t>(iconSide) * 3, 0);
    std::size_t out = 0;
    for (int y = 0; y < iconSide; ++y) {
        // Integer division repeats each source row: with top 10 and factor 3, y 0 to 2 read row 10
        // and y 3 reads row 11.
        const int sourceRow = square.top + y / square.factor;
        for (int x = 0; x < iconSide; ++x) {
            const int sourceColumn = square.left + x / square.factor;
            const std::size_t in =
                (static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(sourceColumn)) *
                4;
            for (std::size_t channel = 0; channel < 3; ++channel) rgb[out++] = rgba[in + channel];
        }
    }
    return {};
}

}  // namespace ctecka
