#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/png_file.h"
#include "resources/palette.h"

namespace ctecka::kit {

// The colours a picture may use: palette entries with their colour numbers.
struct PaletteChoice {
    std::vector<PaletteEntry> colours;
    int firstNumber = 25;  // the colour number of colours[0]
};

// The colour number in `choice` nearest to (red, green, blue), by a distance that weighs green
// most and red least, as the eye does.
std::uint8_t NearestColour(const PaletteChoice& choice, int red, int green, int blue);

// One byte per pixel of `image`, row by row: pixels of alpha below half (under 128) become 0,
// transparent, and every other pixel the nearest colour of `choice` (never 0), opaque. With
// `dither`, Floyd-Steinberg error diffusion spreads each pixel's error over its opaque neighbours,
// each pixel choosing only among the colours near its own, so that no dots of far colours appear
// where the palette is rich, while a coarse one (black and white) still mixes its colours.
std::vector<std::uint8_t> MapToPalette(const RgbaImage& image, const PaletteChoice& choice,
                                       bool dither);

// A picture file: width and height, high byte first, then the pixel bytes. Empty when the
// picture is larger than 65535 in either direction.
std::vector<std::uint8_t> EncodePictureFile(int width, int height,
                                            const std::vector<std::uint8_t>& pixels);

// Writes bytes to a file whole (output/whole_file.h); returns an error text, empty on success.
std::string WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace ctecka::kit
