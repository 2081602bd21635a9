#pragma once

#include <memory>
#include <string>

namespace ctecka {

struct Machine;

// A window of `width` x `height` that shows the picture memory as the window host does at its
// wait points: for the benchmarks. It takes whichever video driver SDL is told to use, offscreen
// or dummy included, and is shown on a display. With `textureSurface`, SDL draws the window's
// surface through a texture of its own (OpenGL where there is one), as the window host lets it
// when SDL_FRAMEBUFFER_ACCELERATION=1.
class FrameBenchWindow {
  public:
    FrameBenchWindow(const Machine& shown, int width, int height, bool textureSurface = false);
    ~FrameBenchWindow();
    FrameBenchWindow(const FrameBenchWindow&)            = delete;
    FrameBenchWindow& operator=(const FrameBenchWindow&) = delete;

    // Why the window could not be opened; empty when it is open.
    [[nodiscard]] const std::string& Error() const { return error; }
    // The video driver and renderer in use.
    [[nodiscard]] const std::string& Description() const { return description; }
    // The picture memory through the colour registers, and presented if it changed.
    void PresentFrame();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts;
    std::string error;
    std::string description;
};

}  // namespace ctecka
