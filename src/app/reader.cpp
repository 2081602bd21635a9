#include "app/reader.h"

#include "app/startup.h"
#include "display/font.h"
#include "display/screen.h"
#include "pages/page.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/host.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka {
namespace {

constexpr std::uint8_t kEsc = 27;

void FollowLinks() {
    std::uint8_t key = 0;
    do {
        key = GetKey();
        // A scan code of 48-57 after a 0 is taken as that digit, exactly as a digit key.
        if (key >= '0' && key <= '9') {
            const LinkSlot& slot = machine.LinkTable[key - '0'];
            if (slot.defined != 0) ShowPage(Join("TEXTY\\", slot.target));
        }
    } while (key != kEsc);
}

}  // namespace

void RunReader() {
    ConsoleWriteLine(kTitleLine);
    StartUp();
    ShowPage("menu.brt");
    FollowLinks();
    EnterTextMode();
    ExitProgram(0);
}

int RunReaderToExitCode() {
    int code = 0;
    try {
        RunReader();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    // A window closed in the middle of the run ends it at the next file operation; it is left
    // as Esc leaves it, in text mode.
    if (machine.CloseNoted.noted.load() && machine.CurrentVideoMode == VideoMode::Graphics) {
        EnterTextMode();
    }
    machine.SharedStream.Abandon();
    ActiveHost().EndRun(code);
    return code;
}

}  // namespace ctecka
