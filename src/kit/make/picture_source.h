#pragma once

// Pictures as an author has them (PNG, JPEG, GIF, BMP and TGA), made ready for a book: read
// (picture_read.h), fitted into a box, and a palette chosen for a set of them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/png_file.h"
#include "kit/make/picture_read.h"
#include "resources/palette.h"

namespace ctecka::kit {

// The picture scaled down, its sides in proportion, until it fits into `width` x `height`; a
// picture that fits already is returned as it is. Colours are averaged weighted by their
// opacity, so that a transparent pixel lends no colour to its opaque neighbours.
RgbaImage FitPicture(const RgbaImage& image, int width, int height);

// Chooses colours for a set of pictures together: their opaque pixels (alpha of half or
// more) counted as the screen shows colours, then split by median cut into boxes of similar
// colours, each box's mean one colour. Memory does not grow with the pictures added.
class PictureColourCounter {
  public:
    PictureColourCounter();
    void Add(const RgbaImage& image);
    // `count` colours, each component a multiple of 4 and at most 252, sorted by brightness.
    // When the pictures have no more distinct colours than `count`, each of them is one entry,
    // and the entries left over repeat the first.
    [[nodiscard]] std::vector<PaletteEntry> Choose(std::size_t count) const;

  private:
    std::vector<std::uint64_t> histogram;  // pixels by colour, 6 bits a component
};

}  // namespace ctecka::kit
