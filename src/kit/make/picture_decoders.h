#pragma once

// The decoders behind ReadPictureSource. Each reads a whole file of its format into `image`
// (8-bit RGBA) and returns an error text without the file's name, empty on success; the size
// is checked against `limit` before memory is taken for the pixels. On an error `image` may
// hold anything: the caller drops it.

#include <cstdint>
#include <span>
#include <string>

#include "hosts/png_file.h"

namespace ctecka::kit {

using PictureBytes = std::span<const std::uint8_t>;

// "W x H pixels, more than ..." when a picture of that size passes `limit`, else empty.
std::string PictureSizeError(std::uint64_t width, std::uint64_t height, const PngSizeLimit& limit);

// Little-endian numbers at `at`; the caller has checked that the bytes are there.
inline std::uint32_t Little16(PictureBytes bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}
inline std::uint32_t Little32(PictureBytes bytes, std::size_t at) {
    return Little16(bytes, at) | Little16(bytes, at + 2) << 16;
}

// Uncompressed BMP of 1, 4, 8, 16, 24 and 32 bits a pixel (16 and 32 with bit fields too), RLE8
// and RLE4; rows from the bottom or, with a negative height, from the top.
std::string DecodeBmp(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit);

// TGA of a colour map (8-bit indices), true colour (15, 16, 24 and 32 bits) or grey (8 bits, 16
// with alpha), uncompressed or run-length encoded, in any of the four orientations.
std::string DecodeTga(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit);

}  // namespace ctecka::kit
