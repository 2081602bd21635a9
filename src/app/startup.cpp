#include "app/startup.h"

#include <string>

#include "display/font.h"
#include "display/screen.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/machine.h"
#include "runtime/pause.h"
#include "runtime/text_stream.h"

namespace ctecka {

void OpenRequiredFile(const BoundedString& name) {
    if (!machine.SharedStream.Open(name)) {
        // Still in text mode: no mode switch before the message.
        ConsoleWriteLine("CHYBA! Nenalezen soubor " + std::string(name.View()) + "!");
        ExitProgram(1);
    }
    Pause(111);
}

void StartUp() {
    TextStream& stream = machine.SharedStream;
    Pause(333);

    // Only makes sure the start page is there before anything else is loaded.
    OpenRequiredFile("MENU.BRT");
    stream.Close();

    // The palette reading state carries over from one file to the other.
    OpenRequiredFile("FONT.PAL");
    LoadPaletteRange(stream, 0, 24);
    stream.Close();
    OpenRequiredFile("GRAFIKA.PAL");
    LoadPaletteRange(stream, 25, 255);
    stream.Close();

    OpenRequiredFile("FONTY.OBR");
    ConsoleWriteLine("Inicializuji ...");
    Pause(99);
    LoadFontAtlas(stream);
    stream.Close();
    Pause(77);

    if (EnterGraphicsMode()) {
        ConsoleWriteLine("CHYBA! Nelze inicializovat videomod VESA 320x200x256!");
        ExitProgram(2);
    }
    ProgramPalette();
}

}  // namespace ctecka
