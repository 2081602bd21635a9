#pragma once

// Pictures in the formats authors have them, made in memory for the tests of the kit.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/png_file.h"

namespace ctecka::testing {

using Rgba = std::array<int, 4>;

// A picture of one colour.
RgbaImage FlatImage(int width, int height, Rgba colour);

// The picture as a file of each format: PNG with its alpha, JPEG (quality 100, no chroma
// subsampling), 24-bit BMP (no alpha), and GIF (the picture's colours, at most 255 of them,
// and pixels of alpha 0 as its transparent colour).
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
std::vector<std::uint8_t> EncodeJpeg(const RgbaImage& image);
std::vector<std::uint8_t> EncodeBmp(const RgbaImage& image);
std::vector<std::uint8_t> EncodeGif(const RgbaImage& image);

// A baseline JPEG (libjpeg, no chroma subsampling) of the colour of each pixel, made row by row
// so that a picture of many megapixels takes little memory.
std::vector<std::uint8_t> EncodeJpeg(
    int width, int height, int quality,
    const std::function<std::array<std::uint8_t, 3>(int, int)>& colour);

}  // namespace ctecka::testing
