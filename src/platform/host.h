#pragma once

#include <string_view>

namespace ctecka {

// Everything the reader asks of the machine it runs on beyond files: the screen, the keyboard,
// the clock and the text console. The headless host and the window host implement it; the
// picture memory and the colour registers themselves are plain tables (video_memory.h) that a
// host reads whenever it shows a frame.
class Host {
  public:
    virtual ~Host() = default;

    // Starts showing the 320x200x256 picture; false when no graphics mode can be had.
    virtual bool ShowGraphicsMode() = 0;
    // Goes back to showing the text console.
    virtual void ShowTextMode() = 0;
    // Blocks until KeyQueue holds a byte or a break has been noted. May end the program.
    virtual void WaitForKey() = 0;
    // Waits the given time without reading keys.
    virtual void Sleep(unsigned milliseconds) = 0;
    // Text console output, already converted to UTF-8: standard error, unless a host keeps it.
    virtual void WriteConsoleText(std::string_view utf8);
    // Process standard output (run-time error reports).
    virtual void WriteStandardOutput(std::string_view text);
    // Called once by the entry when the program ends with `exitCode`.
    virtual void EndRun(int exitCode) { (void)exitCode; }
};

// The host the core talks to; set by the entry (or a test) before the core runs.
Host& ActiveHost();
void SetActiveHost(Host* host);

}  // namespace ctecka
