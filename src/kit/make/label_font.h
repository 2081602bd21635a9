#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// An RGB picture that the kit draws to show a book's files.
struct RgbCanvas {
    int width  = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    RgbCanvas(int w, int h, std::uint32_t background);
    // Sets a pixel to 0xRRGGBB; pixels outside are left alone.
    void Set(int x, int y, std::uint32_t colour);
    void Fill(int x, int y, int w, int h, std::uint32_t colour);
    // A frame one pixel wide just around the w x h area at (x, y).
    void Outline(int x, int y, int w, int h, std::uint32_t colour);
};

// The labels' own small font: 5 x 7 pixels a character, with two rows above for the marks of
// the accented letters, each character 6 x 9 pixels (times `scale`) in all.
inline constexpr int kLabelWidth  = 6;
inline constexpr int kLabelHeight = 9;

// Whether the label font can write `character`: printable ASCII and the accented letters made
// of an ASCII letter and an acute, a caron, a ring or a diaeresis.
bool CanLabel(char32_t character);

// Writes `text` with its top-left corner at (x, y); characters it cannot write are left out.
// Returns the x after the last character.
int DrawLabel(RgbCanvas& canvas, int x, int y, std::u32string_view text, std::uint32_t colour,
              int scale = 1);

}  // namespace ctecka::kit
