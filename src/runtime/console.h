#pragma once

#include <string>
#include <string_view>

namespace ctecka {

// The text screen. Bytes are code page 852; the console shows them as UTF-8, with the control
// bytes 0-31 and 127 in caret notation (^M, ^[, ^?) so that no text from a book can drive the
// user's terminal.

// Writes the text and a line end. A break noted before the line ends the program instead.
void ConsoleWriteLine(std::string_view bytes);

// The console's rendering of code page 852 bytes.
std::string ConsoleText(std::string_view bytes);

}  // namespace ctecka
