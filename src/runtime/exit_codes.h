#pragma once

// Every exit code the programs end with, in one place.

namespace ctecka {

// The reader's own, as a book's readers know them.
inline constexpr int kExitNormal         = 0;    // Esc, or a window closed
inline constexpr int kExitFileNotOpened  = 1;    // a start-up file, a page or a picture
inline constexpr int kExitNoGraphicsMode = 2;    // no display
inline constexpr int kExitBreak          = 255;  // Ctrl+Break
// A run-time error ends with its error number (RunTimeError, runtime/exit.h).

// The programs' own, around the reader, as sysexits.h numbers them.
inline constexpr int kUsageError = 64;  // the command line asks for what cannot be done
// An input named on the command line (the book, the key file) cannot be read, or a book passes
// an unpacking limit.
inline constexpr int kNoInput      = 66;
inline constexpr int kCannotCreate = 73;  // an output file (a screenshot) cannot be made
inline constexpr int kOutputError  = 74;  // what the program writes cannot be written

}  // namespace ctecka
