#include "runtime/keyboard.h"

#include <time.h>

#include <chrono>

#include "runtime/exit.h"
#include "runtime/exit_codes.h"
#include "runtime/host.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"

namespace ctecka {

void ActOnNotedBreak() {
    if (!machine.BreakNoted.noted.load()) return;
    machine.KeyQueue.clear();
    // The display adapter's own character output: it shows in the graphics mode too.
    ActiveHost().WriteConsoleText("^C\n");
    ExitProgram(kExitBreak);
}

namespace {

// The steady clock's time, read as the standard library reads it: its steady_clock::now() would
// bring its system_error (and printf) into the browser's reader for a failure Linux never has.
std::chrono::steady_clock::time_point SteadyNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// Lets the host look at its events, at most every hostPollInterval; false without a host.
bool PollHostWhenDue() {
    // Outside a run (a tool reading a file of the book on its own) there is no host to ask.
    if (wiring.host == nullptr) return false;
    const auto now = SteadyNow();
    if (now >= machine.NextHostPoll) {
        machine.NextHostPoll = now + wiring.hostPollInterval;
        wiring.host->Poll();
    }
    return true;
}

}  // namespace

bool HostAsksToStop() {
    PollHostWhenDue();
    return machine.BreakNoted.noted.load() || machine.CloseNoted.noted.load();
}

void AtFileOperation() {
    if (!PollHostWhenDue()) return;
    ActOnNotedBreak();
    // The window closed: the run ends here, and the entry leaves it as Esc leaves it.
    if (machine.CloseNoted.noted.load()) {
        machine.KeyQueue.clear();
        ExitProgram(kExitNormal);
    }
    if (wiring.live.redrawing && !wiring.live.following && RedrawRequested(machine)) {
        throw RedrawSuperseded{};
    }
}

namespace {

// Waits until the key queue holds a byte (true) or, when `untilPageRequest`, until a host has
// asked the key loop for a page (false). Acts on a noted break first each time.
bool WaitForKeyByte(bool untilPageRequest) {
    for (;;) {
        ActOnNotedBreak();
        if (untilPageRequest && PageRequestPending(machine)) return false;
        if (!machine.KeyQueue.empty()) return true;
        ActiveHost().WaitForKey();
    }
}

std::uint8_t TakeKeyByte() {
    const std::uint8_t key = machine.KeyQueue.front();
    machine.KeyQueue.pop_front();
    return key;
}

}  // namespace

std::uint8_t GetKey() {
    WaitForKeyByte(false);
    return TakeKeyByte();
}

std::optional<std::uint8_t> GetKeyOrPageRequest() {
    if (!WaitForKeyByte(true)) return std::nullopt;
    return TakeKeyByte();
}

}  // namespace ctecka
