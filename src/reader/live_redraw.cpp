#include "reader/live_redraw.h"

#include <memory>
#include <string>

#include "pages/page.h"
#include "reader/startup.h"
#include "runtime/exit.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

// What a failed redraw puts back: the screen, the colours, the font and the links shown.
struct ShownState {
    std::array<std::uint8_t, kFrameWindowSize> frame;
    std::array<DacRegister, 256> registers;
    std::array<PaletteEntry, 256> palette;
    PaletteReadingState paletteReading;
    FontImage font;
    std::array<LinkSlot, 10> links;

    static std::unique_ptr<ShownState> Take() {
        return std::make_unique<ShownState>(ShownState{machine.FrameWindow, machine.DacRegisters,
                                                       machine.Palette, machine.PaletteReading,
                                                       machine.FontAtlas, machine.LinkTable});
    }
    void Restore() const {
        machine.FrameWindow    = frame;
        machine.DacRegisters   = registers;
        machine.Palette        = palette;
        machine.PaletteReading = paletteReading;
        machine.FontAtlas      = font;
        machine.LinkTable      = links;
    }
};

}  // namespace

namespace {

enum class Drawing : std::uint8_t { Redraw, Link };

// True when the page was drawn; else the screen from before is back.
bool DrawKeepingScreen(const BoundedString& name, Drawing drawing) {
    const std::unique_ptr<ShownState> before = ShownState::Take();
    wiring.live.failure.clear();
    wiring.live.redrawing = true;
    wiring.live.following = drawing == Drawing::Link;
    const auto done       = [] {
        wiring.live.redrawing = false;
        wiring.live.following = false;
    };
    try {
        if (drawing == Drawing::Redraw) ReloadStartUpFiles();
        ShowPage(name);
    } catch (const RedrawSuperseded&) {
        // The redraw asked for since draws on the screen from before this one.
        done();
        machine.SharedStream.Abandon();
        before->Restore();
        return false;
    } catch (const ProgramExit& exit) {
        done();
        machine.SharedStream.Abandon();
        // What the reader's user asked for ends the run as it would have.
        if (machine.BreakNoted.noted.load() || machine.CloseNoted.noted.load()) throw;
        before->Restore();
        if (wiring.live.failure.empty()) {
            wiring.live.failure = "the page cannot be drawn: the reader ends with exit code " +
                                  std::to_string(exit.code);
        }
        return false;
    }
    done();
    return true;
}

}  // namespace

void RedrawEditedPage(const BoundedString& name) {
    DrawKeepingScreen(name, Drawing::Redraw);
}

bool ShowFollowedEditedPage(const BoundedString& name) {
    return DrawKeepingScreen(name, Drawing::Link);
}

}  // namespace ctecka
