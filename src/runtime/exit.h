#pragma once

#include <cstdint>

namespace ctecka {

// Thrown to end the program from anywhere; only the entry (and the test helper that stands in
// for it) catches it, so open files close as the stack unwinds. Deliberately not a
// std::exception: no generic handler may swallow the end of the program.
struct ProgramExit {
    int code = 0;
};

// Where a run-time error happened, shown as "SSSS:OOOO" in its report.
struct ErrorPlace {
    std::uint16_t segment = 0;
    std::uint16_t offset  = 0;
};

// Ends the program with the exit code; writes nothing and leaves the display mode alone.
[[noreturn]] void ExitProgram(int code);

// Reports "Runtime error NNN at SSSS:OOOO." on standard output and ends with exit code `number`.
[[noreturn]] void RunTimeError(int number, ErrorPlace place);

// The error number a DOS user would recognise for an errno value.
int DosErrorNumber(int errnoValue);

}  // namespace ctecka
