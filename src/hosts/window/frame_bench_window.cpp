// A hidden window that presents the picture memory as the window host does: for the
// benchmarks only, never part of the window module.

#include "hosts/window/frame_bench_window.h"

#include <SDL.h>

#include "hosts/window/frame_presenter.h"

namespace ctecka {

struct FrameBenchWindow::Parts {
    SDL_Window* window     = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool videoStarted      = false;
    explicit Parts(const Machine& shown) : frame(shown) {}
    FramePresenter frame;
};

FrameBenchWindow::FrameBenchWindow(const Machine& shown, int width, int height)
    : parts(std::make_unique<Parts>(shown)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return;
    }
    parts->videoStarted = true;
    parts->window       = SDL_CreateWindow("ctecka frame", SDL_WINDOWPOS_UNDEFINED,
                                           SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_HIDDEN);
    if (parts->window != nullptr) parts->renderer = SDL_CreateRenderer(parts->window, -1, 0);
    if (parts->renderer == nullptr || !parts->frame.CreateTextures(parts->renderer)) {
        error = SDL_GetError();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(parts->renderer, &info);
    description = std::string(SDL_GetCurrentVideoDriver()) + " driver, " + info.name + " renderer";
}

FrameBenchWindow::~FrameBenchWindow() {
    parts->frame.DestroyTextures();
    if (parts->renderer != nullptr) SDL_DestroyRenderer(parts->renderer);
    if (parts->window != nullptr) SDL_DestroyWindow(parts->window);
    if (parts->videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void FrameBenchWindow::PresentFrame() {
    if (parts->frame.TakeFrame()) parts->frame.Present();
}

}  // namespace ctecka
