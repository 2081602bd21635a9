#pragma once

// Any file of a book as a picture for its author: a picture in its colours, the font image
// with its cells outlined and labelled by character, a palette as numbered swatches.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/make/label_font.h"
#include "runtime/machine.h"

namespace ctecka::kit {

// What the screen shows for each of the 256 colour numbers, 0xRRGGBB.
using ScreenColours = std::array<std::uint32_t, 256>;

// The colours of a run of the reader: the standard VGA palette of the mode switch, with
// colours 0-24 from FONT.PAL and 25-255 from GRAFIKA.PAL where their paths are given, read as
// start-up reads them (the reading state carried from the one into the other).
struct BookColours {
    ScreenColours shown{};
    std::string error;  // empty when every palette given was read
};
BookColours ReadBookColours(const std::string& fontPalette, const std::string& picturePalette);

// A picture file read as the reader reads it: width and height high byte first, then the
// pixels, 26 for every byte past the end of the file. One that claims more than `mostPixels`
// is refused before its pixels are read.
struct PictureFile {
    int width  = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint64_t pixelsInFile = 0;  // the rest are 26
    std::string error;
};
PictureFile ReadPictureFile(const std::string& path, std::uint64_t mostPixels);

// The font image file as the reader loads it into its atlas; `error` as ReadPictureFile's.
struct FontImageFile {
    FontImage atlas{};
    std::uint64_t bytes = 0;  // of the file
    std::string error;
};
FontImageFile ReadFontImageFile(const std::string& path);

// The picture `scale` times its size, transparent pixels (colour 0) as a grey checkerboard.
RgbCanvas DrawPicture(const PictureFile& picture, const ScreenColours& colours, int scale);

// Every glyph cell of the font image, four times its size and outlined, beside the character
// it is for and its code page 852 byte in hex.
RgbCanvas DrawFontCells(const FontImage& atlas, const ScreenColours& colours);

// Colours numbered from `first` as swatches with their numbers; a colour with a component of
// 254 or 255, which the screen shows as 0, is marked with a cross.
RgbCanvas DrawSwatches(const std::vector<PaletteEntry>& colours, int first);

}  // namespace ctecka::kit
