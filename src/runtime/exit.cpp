#include "runtime/exit.h"

#include <cerrno>
#include <cstdio>

#include "runtime/host.h"

namespace ctecka {

void ExitProgram(int code) {
    throw ProgramExit{code};
}

void RunTimeError(int number, ErrorPlace place) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", number % 1000,
                  static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
    ActiveHost().WriteStandardOutput(line);
    ExitProgram(number);
}

int DosErrorNumber(int errnoValue) {
    // Device failures are 150 plus the device's own error code: 0 write protected, 2 drive not
    // ready, 4 data (CRC) error, 7 unknown media, 11 read fault.
    switch (errnoValue) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
            return 8;
        case EINVAL:
            return 12;
        case EROFS:
            return 150;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return 152;
        case EIO:
            return 154;
        case EMEDIUMTYPE:
            return 157;
        case ETIMEDOUT:
        case EREMOTEIO:
            return 161;
        default:
            return 100;  // disk read error
    }
}

}  // namespace ctecka
