#include "runtime/keyboard.h"

#include <chrono>

#include "runtime/exit.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka {

void ActOnNotedBreak() {
    if (!machine.BreakNoted.noted.load()) return;
    machine.KeyQueue.clear();
    // The display adapter's own character output: it shows in the graphics mode too.
    ActiveHost().WriteConsoleText("^C\n");
    ExitProgram(255);
}

void AtFileOperation() {
    // Outside a run (a tool reading a file of the book on its own) there is no host to ask.
    if (machine.ActiveHost == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= machine.NextHostPoll) {
        machine.NextHostPoll = now + machine.HostPollInterval;
        machine.ActiveHost->Poll();
    }
    ActOnNotedBreak();
    // The window closed: the run ends here, and the entry leaves it as Esc leaves it.
    if (machine.CloseNoted.noted.load()) {
        machine.KeyQueue.clear();
        ExitProgram(0);
    }
}

std::uint8_t GetKey() {
    for (;;) {
        ActOnNotedBreak();
        if (!machine.KeyQueue.empty()) {
            const std::uint8_t key = machine.KeyQueue.front();
            machine.KeyQueue.pop_front();
            return key;
        }
        ActiveHost().WaitForKey();
    }
}

}  // namespace ctecka
