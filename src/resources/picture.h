#pragma once

#include <cstdint>

#include "runtime/bounded_string.h"

namespace ctecka {

struct TextStream;

// Draws the picture file `name` with its top-left corner at (x, y): a header of width and
// height (high byte first), then one byte per pixel, row by row; 0 is transparent. Ends the
// program with a message when the file cannot be opened.
void DrawPicture(const BoundedString& name, std::uint16_t x, std::uint16_t y);

}  // namespace ctecka
