#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ctecka {

// Writes 8-bit RGB pixels (width * height * 3 bytes, row by row) as a PNG file. The file is
// made under no name in the same folder and renamed into place once it is whole and on the
// disk: whatever happens on the way (a full disk, the program killed), `path` is left as it
// was or holds the whole new PNG. A device or a FIFO is written to as it is.
// Returns an error text, empty on success.
std::string WriteRgbPng(const std::string& path, int width, int height,
                        std::span<const std::uint8_t> rgb);
// The same into `file`, open for writing, which is flushed but left open for the caller to
// close. Returns an error text without a file name, empty on success.
std::string WriteRgbPngTo(std::FILE* file, int width, int height,
                          std::span<const std::uint8_t> rgb);

// A PNG read as 8-bit RGBA, whatever its colour type and depth.
struct RgbaImage {
    int width  = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

// The largest PNG that ReadRgbaPng decodes. A PNG's header may claim any size up to 2^31 - 1
// on each side whatever the file holds, so the claim is checked before memory is taken for
// the pixels.
struct PngSizeLimit {
    std::uint32_t side   = 65535;     // columns, and rows
    std::uint64_t pixels = 1U << 24;  // 16777216, 64 MiB as RGBA
};

// Reads a PNG file; returns an error text, empty on success. A PNG larger than `limit` is an
// error that names its size and the limit.
std::string ReadRgbaPng(const std::string& path, RgbaImage& image, const PngSizeLimit& limit = {});
// The same from the bytes of a file already read, `name` naming it in messages.
std::string ReadRgbaPng(const std::string& name, std::span<const std::uint8_t> bytes,
                        RgbaImage& image, const PngSizeLimit& limit);

struct Machine;

// Writes the visible screen of `machine`, through its colour registers, as a 320x200 PNG.
std::string WriteScreenshot(const Machine& machine, const std::string& path);

}  // namespace ctecka
