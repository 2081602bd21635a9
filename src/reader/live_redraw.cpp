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

void RedrawEditedPage(const BoundedString& name) {
    const std::unique_ptr<ShownState> before = ShownState::Take();
    wiring.live.failure.clear();
    wiring.live.redrawing = true;
    try {
        ReloadStartUpFiles();
        ShowPage(name);
    } catch (const RedrawSuperseded&) {
        // The redraw asked for since draws on the screen from before this one.
        wiring.live.redrawing = false;
        machine.SharedStream.Abandon();
        before->Restore();
        return;
    } catch (const ProgramExit& exit) {
        wiring.live.redrawing = false;
        machine.SharedStream.Abandon();
        // What the reader's user asked for ends the run as it would have.
        if (machine.BreakNoted.noted.load() || machine.CloseNoted.noted.load()) throw;
        before->Restore();
        if (wiring.live.failure.empty()) {
            wiring.live.failure = "the page cannot be drawn: the reader ends with exit code " +
                                  std::to_string(exit.code);
        }
        return;
    }
    wiring.live.redrawing = false;
}

}  // namespace ctecka
