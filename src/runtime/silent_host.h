#pragma once

#include <string_view>

#include "runtime/exit.h"
#include "runtime/host.h"

namespace ctecka {

// A host that shows nothing, waits for nothing and writes nothing; a wait for a key ends the
// run. For a piece of the reader run on its own (a search of the book's pages, a fuzz target).
class SilentHost : public Host {
  public:
    bool ShowGraphicsMode() override { return true; }
    void ShowTextMode() override {}
    void WaitForKey() override { ExitProgram(0); }
    void Sleep(unsigned milliseconds) override { (void)milliseconds; }
    void WriteConsoleText(std::string_view utf8) override { (void)utf8; }
    void WriteStandardOutput(std::string_view text) override { (void)text; }
};

}  // namespace ctecka
