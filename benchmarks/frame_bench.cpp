// One frame of a window: the picture memory through the colour registers into a 320 x 200
// texture, scaled to 960 x 720 and presented without waiting for the vertical retrace.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "display/screen.h"
#include "platform/video_memory.h"

namespace ctecka::bench {
namespace {

constexpr int kWindowWidth  = 960;
constexpr int kWindowHeight = 720;

// A window and renderer for the frame; without a display, SDL's dummy video driver and its
// software renderer.
struct FrameTarget {
    SDL_Window* window     = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture   = nullptr;
    std::string description;

    FrameTarget() {
        const bool display =
            std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        if (!display && std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("ctecka bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  kWindowWidth, kWindowHeight, SDL_WINDOW_HIDDEN);
        if (window == nullptr) return;
        renderer = SDL_CreateRenderer(window, -1, 0);  // no SDL_RENDERER_PRESENTVSYNC
        if (renderer == nullptr) return;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        description =
            std::string(SDL_GetCurrentVideoDriver()) + " driver, " + info.name + " renderer";
    }
    ~FrameTarget() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    FrameTarget(const FrameTarget&)            = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;
};

// A screen of every colour, so that no conversion can take a short cut.
void FillFrameWindow() {
    LoadStandardVgaPalette();
    for (std::size_t i = 0; i < FrameWindow.size(); ++i)
        FrameWindow[i] = static_cast<std::uint8_t>(i * 7);
}

void BM_PresentFrame(benchmark::State& state) {
    FrameTarget target;
    if (target.texture == nullptr) {
        state.SkipWithError((std::string("no SDL window: ") + SDL_GetError()).c_str());
        return;
    }
    FillFrameWindow();
    auto rgb = std::make_unique<RgbFrame>();
    for (auto _ : state) {
        ConvertFrameToRgb(*rgb);
        SDL_UpdateTexture(target.texture, nullptr, rgb->data(), kScreenWidth * 3);
        SDL_RenderCopy(target.renderer, target.texture, nullptr, nullptr);
        SDL_RenderPresent(target.renderer);
    }
    state.SetLabel(target.description);
}

// Writing the 960 x 720 pixels of the window once.
void BM_PresentFrameLowerBound(benchmark::State& state) {
    const std::size_t bytes = std::size_t{kWindowWidth} * kWindowHeight * 4;
    auto source             = std::make_unique<std::uint8_t[]>(bytes);
    auto window             = std::make_unique<std::uint8_t[]>(bytes);
    for (auto _ : state) {
        std::memcpy(window.get(), source.get(), bytes);
        benchmark::DoNotOptimize(window.get());
    }
}

}  // namespace

BENCHMARK(BM_PresentFrame)->UseRealTime();
BENCHMARK(BM_PresentFrameLowerBound)->UseRealTime();

}  // namespace ctecka::bench
