#pragma once

#include <cstdio>
#include <string_view>

namespace ctecka {

// Everything the reader asks of the machine it runs on beyond files: the screen, the keyboard,
// the clock and the text console. Each host implements it and is handed the Machine it serves:
// the picture memory and the colour registers are plain tables there that a host reads
// whenever it shows a frame, and the key queue is where it posts the keys it is given.
// Defined wholly in this header, so that a loaded module takes nothing from the program.
class Host {
  public:
    Host()                       = default;
    Host(const Host&)            = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host()              = default;

    // Starts showing the 320x200x256 picture; false when no graphics mode can be had.
    virtual bool ShowGraphicsMode() = 0;
    // Goes back to showing the text console.
    virtual void ShowTextMode() = 0;
    // Blocks until the key queue holds a byte, a break has been noted or a page request has been
    // posted (runtime/navigation.h). May end the program.
    virtual void WaitForKey() = 0;
    // Waits the given time without reading keys.
    virtual void Sleep(unsigned milliseconds) = 0;
    // Called by the core at its file operations, at most every few milliseconds, so that a host
    // that gathers its events only at the waits above can look at them during a long page: it
    // may note a break or a close, and repaint what it shows. Must not end the program.
    virtual void Poll() {}
    // Text console output, already converted to UTF-8: standard error, unless a host keeps it.
    virtual void WriteConsoleText(std::string_view utf8) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
    // Process standard output (run-time error reports).
    virtual void WriteStandardOutput(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    // Called once by the entry when the program ends with `exitCode`.
    virtual void EndRun(int exitCode) { (void)exitCode; }
};

// The host the core talks to: the machine's ActiveHost, which must be set before the core runs.
Host& ActiveHost();

}  // namespace ctecka
