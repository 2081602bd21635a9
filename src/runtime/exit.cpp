#include "runtime/exit.h"

#include <cerrno>
#include <string>

#include "runtime/host.h"

namespace ctecka {
namespace {

// `value` in `base` with capital digits, at least `width` of them. Formatted here rather than by
// printf, whose formatter would be the largest piece of the standard library in the browser's
// reader.
std::string Digits(unsigned value, unsigned base, std::size_t width) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// As "%03d" shows it: a minus sign counts in the width.
std::string ErrorNumber(int number) {
    if (number >= 0) return Digits(static_cast<unsigned>(number), 10, 3);
    return "-" + Digits(0U - static_cast<unsigned>(number), 10, 2);
}

}  // namespace

void ExitProgram(int code) {
    throw ProgramExit{code};
}

void RunTimeError(int number, ErrorPlace place) {
    const std::string line = "Runtime error " + ErrorNumber(number % 1000) + " at " +
                             Digits(place.segment, 16, 4) + ":" + Digits(place.offset, 16, 4) +
                             ".\n";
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
