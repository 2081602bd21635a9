#pragma once

// Reading a picture as an author has it: the format told by the file's first bytes, the name's
// extension checked against it, and the pixels decoded whole or not at all.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hosts/png_file.h"

namespace ctecka::kit {

// The largest picture decoded, as the pixels held at once: 16384 on a side and 33554432
// (8192 x 4096) in all, 128 MiB as RGBA. A JPEG larger than that is decoded scaled down.
constexpr PngSizeLimit kPictureSourceLimit = {.side = 16384, .pixels = 1U << 25};

// A picture's size, or the box it is to fit into.
struct PictureSize {
    int width  = 0;
    int height = 0;
};

// The size that a picture of `size` is scaled down to, its sides in proportion, to fit into
// `box`; a picture that fits already keeps its size.
PictureSize FittedSize(PictureSize size, PictureSize box);

// Whether a file name ends in the extension of a picture format that ReadPictureSource reads
// (.png, .jpg, .jpeg, .gif, .bmp, .tga, in any letter case); the extension's length, 0 for none.
std::size_t PictureSourceExtension(std::string_view name);

// Reads a picture from the bytes of its file, `path` naming it in messages and its extension
// checked against the format: PNG through libpng, JPEG through libjpeg, GIF (its first image)
// through giflib, BMP and TGA here. A picture larger than `limit` is refused before memory is
// taken for its pixels, except that a JPEG is decoded scaled down (by 1/2, 1/4 or 1/8 and
// between) as far as it still covers its fitting into `fitInto` (no box: its whole size) and
// fits the limit. A picture that does not decode whole is an error and leaves `image` empty.
// `fileSize`, when given, receives the size the file holds. Returns an error text, empty on
// success.
std::string ReadPictureSource(const std::string& path, std::span<const std::uint8_t> bytes,
                              RgbaImage& image, const PngSizeLimit& limit, PictureSize fitInto = {},
                              PictureSize* fileSize = nullptr);

}  // namespace ctecka::kit
