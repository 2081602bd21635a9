/*
 * Converts text for the console and hands it to the active host, after acting on a noted break.
 */
#include "runtime/console.h"

#include "runtime/cp852.h"
#include "runtime/host.h"
#include "runtime/keyboard.h"

namespace ctecka {

std::string ConsoleText(std::string_view bytes) {
    return Cp852ToCaretUtf8(bytes);
}

void ConsoleWriteLine(std::string_view bytes) {
    ActOnNotedBreak();
    ActiveHost().WriteConsoleText(ConsoleText(bytes) + "\n");
}

}  // namespace ctecka
