#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/bounded_string.h"
#include "runtime/machine.h"

namespace ctecka {

struct TextStream;

// Draws the picture file `name` with its top-left corner at (x, y): a header of width and
// height (high byte first), then one byte per pixel, row by row; 0 is transparent. Ends the
// program with a message when the file cannot be opened.
void DrawPicture(const BoundedString& name, std::uint16_t x, std::uint16_t y);

// What DrawPicture read and drew, told once a picture is drawn, for tools that check books.
// Watching changes nothing of what is drawn.
struct PictureEvent {
    std::string_view name{};  // as DrawPicture was given it
    std::uint16_t x          = 0;
    std::uint16_t y          = 0;
    std::uint16_t width      = 0;  // as read from the header, a byte past the end of the file as 26
    std::uint16_t height     = 0;
    std::uint8_t headerBytes = 0;  // how many of the header's 4 bytes the file held
    std::uint64_t pixelBytes = 0;  // the pixels that came from the file
    bool ranOut = false;  // the file ended before the pixels did: the rest were drawn in colour 26
};
// Installs the one observer of DrawPicture; nullptr removes it.
void SetPictureObserver(PictureObserver observer, void* context);

}  // namespace ctecka
