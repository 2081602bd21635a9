#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctecka {

// A square of a screenshot, each of its pixels enlarged to a sharp block.
struct IconSquare {
    int left   = 0;
    int top    = 0;
    int side   = 0;  // pixels of the screenshot
    int factor = 1;  // each becomes factor x factor pixels of the icon
};

// The square `square` of the RGBA image `rgba` (width x height) as RGB pixels of
// side * factor on each side. Returns an error text, empty on success; a square that does not
// lie wholly inside the image is an error.
std::string CropIcon(const std::vector<std::uint8_t>& rgba, int width, int height,
                     const IconSquare& square, std::vector<std::uint8_t>& rgb);

}  // namespace ctecka
