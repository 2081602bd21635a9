#include "reader/startup.h"

#include <string>

#include "display/font.h"
#include "display/screen.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/book_layout.h"
#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/exit_codes.h"
#include "runtime/machine.h"
#include "runtime/pause.h"
#include "runtime/text_stream.h"

namespace ctecka {

void OpenRequiredFile(const BoundedString& name) {
    if (!machine.SharedStream.Open(name)) {
        // Still in text mode: no mode switch before the message.
        ConsoleWriteLine("CHYBA! Nenalezen soubor " + std::string(name.View()) + "!");
        ExitProgram(kExitFileNotOpened);
    }
    Pause(111);
}

namespace {

// How the start-up files are opened: with the pauses and messages of a start-up, or quietly
// for a page redrawn while it is edited.
enum class Loading : std::uint8_t { StartUp, Reload };

void OpenStartUpFile(const BoundedString& name, Loading loading) {
    if (loading == Loading::StartUp) {
        OpenRequiredFile(name);
        return;
    }
    if (!machine.SharedStream.Open(name)) {
        wiring.live.failure = "CHYBA! Nenalezen soubor " + std::string(name.View()) + "!";
        ExitProgram(kExitFileNotOpened);
    }
}

// Named with "StartUp", as every function on the stack at a pause of start-up: the browser
// build instruments those by name to wait there.
void LoadStartUpPalettesAndFont(Loading loading) {
    TextStream& stream = machine.SharedStream;
    // The palette reading state carries over from one file to the other.
    OpenStartUpFile(book::kFontPalette, loading);
    LoadPaletteRange(stream, book::kFontColours.first, book::kFontColours.last);
    stream.Close();
    OpenStartUpFile(book::kPicturePalette, loading);
    LoadPaletteRange(stream, book::kPictureColours.first, book::kPictureColours.last);
    stream.Close();

    OpenStartUpFile(book::kFontImage, loading);
    if (loading == Loading::StartUp) {
        ConsoleWriteLine("Inicializuji ...");
        Pause(99);
    }
    LoadFontAtlas(stream);
    stream.Close();
}

}  // namespace

void ReloadStartUpFiles() {
    machine.PaletteReading = PaletteReadingState{};
    LoadStartUpPalettesAndFont(Loading::Reload);
    ProgramPalette();
}

void StartUp() {
    TextStream& stream = machine.SharedStream;
    Pause(333);

    // Only makes sure the start page is there before anything else is loaded.
    OpenRequiredFile(book::kStartFile);
    stream.Close();

    LoadStartUpPalettesAndFont(Loading::StartUp);
    Pause(77);

    if (!EnterGraphicsMode()) {
        ConsoleWriteLine("CHYBA! Nelze inicializovat videomod VESA 320x200x256!");
        ExitProgram(kExitNoGraphicsMode);
    }
    ProgramPalette();
}

}  // namespace ctecka
