#include "app/startup.h"

#include <string>

#include "display/font.h"
#include "display/screen.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/pause.h"
#include "platform/text_stream.h"
#include "resources/palette.h"
#include "resources/picture.h"

namespace ctecka {

void OpenRequiredFile(const BoundedString& name) {
    if (!SharedStream().Open(name)) {
        // Still in text mode: no mode switch before the message.
        ConsoleWriteLine("CHYBA! Nenalezen soubor " + std::string(name.View()) + "!");
        ExitProgram(1);
    }
    Pause(111);
}

void StartUp() {
    TextStream& stream = SharedStream();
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
