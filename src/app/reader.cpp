#include "app/reader.h"

#include "app/startup.h"
#include "display/font.h"
#include "display/screen.h"
#include "pages/page.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/text_stream.h"
#include "platform/video_memory.h"
#include "resources/palette.h"
#include "resources/picture.h"

namespace ctecka {
namespace {

constexpr std::uint8_t kEsc = 27;

void FollowLinks() {
    std::uint8_t key = 0;
    do {
        key = GetKey();
        // A scan code of 48-57 after a 0 is taken as that digit, exactly as a digit key.
        if (key >= '0' && key <= '9') {
            const LinkSlot& slot = LinkTable[key - '0'];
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
    SharedStream().Abandon();
    ActiveHost().EndRun(code);
    return code;
}

void ResetReaderState() {
    ResetVideoMemory();
    ResetKeyboard();
    ResetFontAtlas();
    ResetPalette();
    ResetLinkTable();
    SharedStream().Abandon();
}

}  // namespace ctecka
