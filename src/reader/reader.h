#pragma once

namespace ctecka {

// The whole reader: title line, start-up, the start page, then digit keys follow links until
// Esc. Ends by throwing ProgramExit, like every other end of the program.
[[noreturn]] void RunReader();

// Runs the reader on the active host and returns its exit code, closing what is open; the
// host is told how the run ended.
int RunReaderToExitCode();

}  // namespace ctecka
