// A window that presents the picture memory as the window host does: for the benchmarks only,
// never part of the window module.

#include "hosts/window/frame_bench_window.h"

#include <SDL.h>

#include <string_view>

#include "hosts/window/frame_presenter.h"

namespace ctecka {

struct FrameBenchWindow::Parts {
    SDL_Window* window = nullptr;
    bool videoStarted  = false;
    explicit Parts(const Machine& shown) : frame(shown) {}
    FramePresenter frame;
};

FrameBenchWindow::FrameBenchWindow(const Machine& shown, int width, int height, bool textureSurface)
    : parts(std::make_unique<Parts>(shown)) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, textureSurface ? "1" : "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return;
    }
    parts->videoStarted = true;
    // Shown on a display, so that each frame really reaches the screen; a hidden window on
    // X11 would have its pixels dropped by the server.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    const Uint32 flags =
        driver == "x11" || driver == "wayland" ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    parts->window = SDL_CreateWindow("ctecka frame", SDL_WINDOWPOS_UNDEFINED,
                                     SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (parts->window == nullptr || SDL_GetWindowSurface(parts->window) == nullptr) {
        error = SDL_GetError();
        return;
    }
    description = std::string(driver) + " driver, " +
                  (textureSurface ? "surface through a texture" : "the driver's own surface");
}

FrameBenchWindow::~FrameBenchWindow() {
    if (parts->window != nullptr) SDL_DestroyWindow(parts->window);
    if (parts->videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void FrameBenchWindow::PresentFrame() {
    if (parts->frame.TakeFrame()) parts->frame.Present(parts->window);
}

}  // namespace ctecka
