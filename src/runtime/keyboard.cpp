#include "runtime/keyboard.h"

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
