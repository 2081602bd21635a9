// One frame of a window: the picture memory through the colour registers into the window
// host's texture, scaled to 960 x 720 and presented without waiting for the vertical retrace,
// by the window host's own present step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "display/screen.h"
#include "hosts/window/frame_bench_window.h"
#include "hosts/window/frame_scaler.h"
#include "runtime/machine.h"

namespace ctecka::bench {
namespace {

constexpr int kWindowWidth  = 960;
constexpr int kWindowHeight = 720;

// A screen of every colour, so that no conversion can take a short cut.
void FillFrameWindow() {
    LoadStandardVgaPalette();
    for (std::size_t i = 0; i < machine.FrameWindow.size(); ++i)
        machine.FrameWindow[i] = static_cast<std::uint8_t>(i * 7);
}

void BM_PresentFrame(benchmark::State& state) {
    // Without a display, SDL's dummy video driver and its software renderer.
    const bool display =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!display && std::getenv("SDL_VIDEODRIVER") == nullptr)
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    FrameBenchWindow window(machine, kWindowWidth, kWindowHeight, state.range(0) == 1);
    if (!window.Error().empty()) {
        state.SkipWithError(("no window: " + window.Error()).c_str());
        return;
    }
    FillFrameWindow();
    for (auto _ : state) {
        // A pixel changed since the last frame, as after a page turn: the frame is uploaded.
        ++machine.FrameWindow[0];
        window.PresentFrame();
    }
    state.SetLabel(window.Description());
}

// Of the frame, the scaling on the CPU alone: the colour numbers through the packed palette
// into a buffer of the window's size, without SDL or the X server.
void BM_ScaleFrame(benchmark::State& state) {
    FillFrameWindow();
    FrameScaler scaler(FitFrame(kWindowWidth, kWindowHeight));
    PackedPalette palette = PackPalette(machine.DacRegisters, PixelPacking{});
    std::vector<std::uint32_t> window(std::size_t{kWindowWidth} * kWindowHeight);
    const auto pixels = std::span(machine.FrameWindow).first<kVisibleBytes>();
    for (auto _ : state) {
        scaler.Draw(pixels, palette, window.data(), kWindowWidth);
        benchmark::DoNotOptimize(window.data());
    }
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

// 0: the window's own surface, as the window host draws; 1: SDL's texture in its place.
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_PresentFrameLowerBound)->UseRealTime();
BENCHMARK(BM_ScaleFrame)->UseRealTime();

}  // namespace ctecka::bench
