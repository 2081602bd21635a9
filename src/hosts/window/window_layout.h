#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ctecka {

// A rectangle in pixels of the window's drawable area.
struct PixelRect {
    int x                                                      = 0;
    int y                                                      = 0;
    int width                                                  = 0;
    int height                                                 = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How the 320x200 frame is drawn into a drawable area: first enlarged by whole factors with
// nearest-neighbour into a texture of 320*factorX x 200*factorY, then fitted into `destination`
// with linear filtering. The whole factors keep every pixel the same size; the linear step
// only smooths the edges between them, so no row or column comes out thicker than another.
struct FrameLayout {
    PixelRect destination;
    int factorX                                                    = 1;
    int factorY                                                    = 1;
    friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

// The largest 4:3 rectangle centred in a drawable area of `width` x `height` pixels, as a VGA
// monitor showed the 320x200 mode, and the whole factors of the first step.
FrameLayout FitFrame(int width, int height);

// The window size to open with: the largest whole multiple of 320x240 that fits the usable
// desktop with room to spare for the window's frame and the desktop's panels.
struct WindowSize {
    int width                                                    = 0;
    int height                                                   = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
WindowSize OpeningWindowSize(int desktopWidth, int desktopHeight);

// An RGB image (3 bytes a pixel) enlarged so that each pixel becomes a factorX x factorY block.
std::vector<std::uint8_t> EnlargeRgb(std::span<const std::uint8_t> rgb, int width, int height,
                                     int factorX, int factorY);

}  // namespace ctecka
