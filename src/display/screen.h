#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ctecka {

// Switches to the 320x200 mode with 256 colours (picture memory cleared, the standard VGA
// palette loaded). Returns false, and changes nothing, when the mode cannot be set.
bool EnterGraphicsMode();
// Switches back to the 80x25 colour text mode.
void EnterTextMode();
// Ends the program from the graphics mode: text mode, an empty line, `message`, exit code 1.
[[noreturn]] void FailInGraphicsMode(const std::string& message);
// Colour register `index` holds the given 6-bit intensities from now on; nothing is clamped.
void SetDacRegister(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Stores one pixel at offset y * 320 + x modulo 65536, without clipping; colour 24 becomes 23.
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);

// Runs of pixels along the picture memory, as PutPixel would store them one by one from (x, y)
// towards the right: at offsets PixelOffset (x, y) + i, wrapping at 64 KiB, later ones winning.
// As PutPixel (x + i, y, colour) for i from 0 to count - 1.
void FillPixels(std::uint16_t x, std::uint16_t y, std::size_t count, std::uint8_t colour);
// As PutPixel (x + i, y, pixels[i]) for every i from 0 to count - 1 whose pixel is not 0.
void PutOpaquePixels(std::uint16_t x, std::uint16_t y, const std::uint8_t* pixels,
                     std::size_t count);

// The colour PutPixel actually stores for `colour`.
constexpr std::uint8_t StoredColour(std::uint8_t colour) {
    // Colour register 24 is never used by pixels: a 24 is written as 23.
    return colour == 24 ? std::uint8_t{23} : colour;
}
// The byte offset of pixel (x, y) in the picture memory.
constexpr std::uint16_t PixelOffset(std::uint16_t x, std::uint16_t y) {
    return static_cast<std::uint16_t>(y * 320u + x);
}

// Loads the registers a mode 13h switch sets: 16 CGA colours, 16 greys, 216 hues, 8 black.
void LoadStandardVgaPalette();

}  // namespace ctecka
