#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ctecka {

// Writes 8-bit RGB pixels (width * height * 3 bytes, row by row) as a PNG file.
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
// Reads a PNG file; returns an error text, empty on success.
std::string ReadRgbaPng(const std::string& path, RgbaImage& image);

struct Machine;

// Writes the visible screen of `machine`, through its colour registers, as a 320x200 PNG.
std::string WriteScreenshot(const Machine& machine, const std::string& path);

}  // namespace ctecka
