#pragma once

#include <string_view>

#include "runtime/bounded_string.h"

namespace ctecka {

// The first console line of every run.
inline constexpr std::string_view kTitleLine = "ctecka 1.0 - ctecka obrazkovych knih";

// Opens a start-up file on the shared stream and pauses 111 ms; when it cannot be opened,
// writes "CHYBA! Nenalezen soubor NAME!" and ends the program with exit code 1.
void OpenRequiredFile(const BoundedString& name);

// Checks the start page, loads both palettes and the font, enters the graphics mode and
// programs the colour registers, with the fixed pauses in between.
void StartUp();

// Reads both palettes and the font again as StartUp reads them, from a fresh palette reading
// state, without pauses or console lines, and programs the colour registers. A file that
// cannot be opened leaves "CHYBA! Nenalezen soubor NAME!" in wiring.live.failure and ends the
// program with exit code 1.
void ReloadStartUpFiles();

}  // namespace ctecka
