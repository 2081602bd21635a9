#pragma once

// The picture memory shown through an SDL renderer, shared by the window host and the frame
// benchmark.

#include <SDL.h>

#include <memory>

#include "hosts/window/window_layout.h"
#include "runtime/machine.h"
#include "runtime/video_memory.h"

namespace ctecka {

// The picture memory on a renderer: converted through the colour registers into a 320x200
// texture whenever it differs from what was shown, enlarged sharply and fitted at 4:3.
class FramePresenter {
  public:
    // The owner destroys the textures: on X11 the host leaves them to the process exit.
    explicit FramePresenter(const Machine& shownMachine) : machine(shownMachine) {}
    FramePresenter(const FramePresenter&)            = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    bool CreateTextures(SDL_Renderer* target) {
        renderer     = target;
        frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        if (frameTexture == nullptr) return false;
        SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
        uploadNeeded = true;
        return true;
    }

    void DestroyTextures() {
        if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
        if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
        scaledTexture = nullptr;
        frameTexture  = nullptr;
    }

    // Takes the picture memory as the program left it; true if the window must show it.
    bool TakeFrame() {
        ConvertFrameToRgb(machine, *current);
        if (*current != *shown) {
            *shown       = *current;
            uploadNeeded = true;
        }
        return uploadNeeded;
    }

    void Present() {
        if (uploadNeeded) {
            SDL_UpdateTexture(frameTexture, nullptr, shown->data(), kScreenWidth * 3);
            uploadNeeded = false;
        }
        int outputWidth  = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
        const FrameLayout layout = FitFrame(outputWidth, outputHeight);
        SDL_Texture* enlarged    = EnlargedFrame(layout);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect target{layout.destination.x, layout.destination.y, layout.destination.width,
                              layout.destination.height};
        SDL_RenderCopy(renderer, enlarged, nullptr, &target);
        SDL_RenderPresent(renderer);
    }

    // What the window shows, for the screenshots.
    [[nodiscard]] const RgbFrame& Shown() const { return *shown; }

  private:
    // The frame enlarged by the whole factors of `layout` with nearest-neighbour, in a
    // texture that the final copy filters linearly; the frame itself where the renderer has
    // no render targets.
    SDL_Texture* EnlargedFrame(const FrameLayout& layout) {
        if (SDL_RenderTargetSupported(renderer) == SDL_FALSE) return frameTexture;
        const int width  = kScreenWidth * layout.factorX;
        const int height = kScreenHeight * layout.factorY;
        int haveWidth    = 0;
        int haveHeight   = 0;
        if (scaledTexture != nullptr) {
            SDL_QueryTexture(scaledTexture, nullptr, nullptr, &haveWidth, &haveHeight);
        }
        if (scaledTexture == nullptr || haveWidth != width || haveHeight != height) {
            if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
            scaledTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_TARGET, width, height);
            if (scaledTexture == nullptr) return frameTexture;
            SDL_SetTextureScaleMode(scaledTexture, SDL_ScaleModeLinear);
        }
        SDL_SetRenderTarget(renderer, scaledTexture);
        SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        return scaledTexture;
    }

    const Machine& machine;
    SDL_Renderer* renderer            = nullptr;
    SDL_Texture* frameTexture         = nullptr;
    SDL_Texture* scaledTexture        = nullptr;
    bool uploadNeeded                 = false;
    std::unique_ptr<RgbFrame> current = std::make_unique<RgbFrame>();
    std::unique_ptr<RgbFrame> shown   = std::make_unique<RgbFrame>();
};

}  // namespace ctecka
