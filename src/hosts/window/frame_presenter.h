#pragma once

// The picture memory shown in an SDL window's surface, shared by the window host and the frame
// benchmark.

#include <SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "hosts/window/frame_scaler.h"
#include "hosts/window/window_layout.h"
#include "runtime/machine.h"
#include "runtime/video_memory.h"

namespace ctecka {

// The picture memory in a window: converted through the colour registers whenever it differs
// from what was shown, scaled sharply on the CPU into the window's surface at 4:3 with black
// bars, and put on the screen. No renderer and no GPU: on a machine without one, a software
// OpenGL costs more memory and start-up time than the whole reader, and a frame is drawn only
// at a page turn or when the window asks for it.
class FramePresenter {
  public:
    explicit FramePresenter(const Machine& shownMachine) : machine(shownMachine) {}
    FramePresenter(const FramePresenter&)            = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Takes the picture memory as the program left it; true if it differs from what was shown.
    // A register change recolours the whole picture, as on the VGA.
    bool TakeFrame() {
        const auto visible = std::span(machine.FrameWindow).first<kVisibleBytes>();
        if (std::ranges::equal(visible, shownPixels) && machine.DacRegisters == shownRegisters) {
            return false;
        }
        std::ranges::copy(visible, shownPixels.begin());
        shownRegisters = machine.DacRegisters;
        picture.reset();
        return true;
    }

    // Draws what was taken last into the window's surface (which SDL makes anew when the
    // window's size changes) and shows it; false if the window has no surface.
    bool Present(SDL_Window* window) { return Draw(window) && Put(window); }

    // The two halves of Present: the drawing into the surface, which a hidden window takes
    // too, and putting the surface on the screen.
    bool Draw(SDL_Window* window) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) return false;
        const FrameLayout layout = FitFrame(surface->w, surface->h);
        if (!scaler || scaler->Layout() != layout) scaler.emplace(layout);
        if (DirectlyDrawable(surface->format)) {
            DrawInto(surface, PackingOf(surface->format));
            return true;
        }
        return DrawThroughCopy(surface);
    }
    static bool Put(SDL_Window* window) { return SDL_UpdateWindowSurface(window) == 0; }

    // What the window shows, for the screenshots.
    const RgbFrame& Shown() {
        if (picture == nullptr) {
            picture = std::make_unique<RgbFrame>();
            for (std::size_t i = 0; i < kVisibleBytes; ++i) {
                const DacRegister& colour = shownRegisters[shownPixels[i]];
                (*picture)[i * 3]         = ExpandIntensity(colour.red);
                (*picture)[i * 3 + 1]     = ExpandIntensity(colour.green);
                (*picture)[i * 3 + 2]     = ExpandIntensity(colour.blue);
            }
        }
        return *picture;
    }

  private:
    // A surface of 32-bit pixels with 8-bit channels, which the scaler writes into as they are.
    static bool DirectlyDrawable(const SDL_PixelFormat* format) {
        return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
               format->Bloss == 0;
    }

    static PixelPacking PackingOf(const SDL_PixelFormat* format) {
        return PixelPacking{format->Rshift, format->Gshift, format->Bshift};
    }

    void DrawInto(SDL_Surface* surface, const PixelPacking& packing) {
        const PackedPalette palette = PackPalette(shownRegisters, packing);
        const PixelRect& area       = scaler->Layout().destination;
        FillBars(surface, area);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        const std::size_t pitch = static_cast<std::size_t>(surface->pitch) / 4;
        auto* pixels            = static_cast<std::uint32_t*>(surface->pixels);
        scaler->Draw(
            shownPixels, palette,
            pixels + static_cast<std::size_t>(area.y) * pitch + static_cast<std::size_t>(area.x),
            pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }

    // Any other surface (16-bit colour, say): drawn into a copy of 32-bit pixels of its size,
    // which SDL converts as it copies it over.
    bool DrawThroughCopy(SDL_Surface* surface) {
        if (copy == nullptr || copy->w != surface->w || copy->h != surface->h) {
            copy.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                      SDL_PIXELFORMAT_XRGB8888));
            if (copy == nullptr) return false;
        }
        DrawInto(copy.get(), PackingOf(copy->format));
        return SDL_BlitSurface(copy.get(), nullptr, surface, nullptr) == 0;
    }

    // The black around the 4:3 rectangle.
    static void FillBars(SDL_Surface* surface, const PixelRect& area) {
        const Uint32 black    = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect bars[] = {
            {0, 0, surface->w, area.y},
            {0, area.y + area.height, surface->w, surface->h - area.y - area.height},
            {0, area.y, area.x, area.height},
            {area.x + area.width, area.y, surface->w - area.x - area.width, area.height},
        };
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
        }
    }

    struct SurfaceDeleter {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };

    const Machine& machine;
    std::optional<FrameScaler> scaler;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> copy;
    // The colour numbers and registers shown, and the picture they make once it is asked for.
    std::vector<std::uint8_t> shownPixels = std::vector<std::uint8_t>(kVisibleBytes);
    std::array<DacRegister, 256> shownRegisters{};
    std::unique_ptr<RgbFrame> picture;
};

}  // namespace ctecka
