/*
 * Stands in for a real host and turns what the core does into text lines in one `events` list, so
 * a test can check the order of display, console and stream actions together. Stream events arrive
 * through an observer registered in Attach, the rest through the overridden host methods. Keys
 * flow the other way: WaitForKey posts the next scripted key into `machine`, and ends the program
 * when none is left.
 */
#include "support/fake_host.h"

#include "runtime/exit.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka::testing {
namespace {

void RecordStreamEvent(const StreamEvent& event, void* context) {
    // `context` is the `this` that Attach registered along with the function.
    auto* host = static_cast<FakeHost*>(context);
    switch (event.kind) {
        case StreamEvent::Kind::Opened:
            host->Record("open " + std::string(event.name));
            break;
        case StreamEvent::Kind::OpenFailed:
            host->Record("open-failed " + std::string(event.name));
            break;
        case StreamEvent::Kind::Closed:
            host->Record("close");
            break;
        case StreamEvent::Kind::ReadFailed:
            host->Record("read-failed");
            break;
    }
}

}  // namespace

FakeHost::FakeHost() {
    machine = Machine{};
    wiring  = Wiring{};
    // Must follow the resets, since a fresh Wiring would drop the host pointer set here.
    Attach();
}

FakeHost::~FakeHost() {
    machine = Machine{};
    wiring  = Wiring{};
}

void FakeHost::Attach() {
    wiring.host = this;
    SetStreamObserver(RecordStreamEvent, this);
}

bool FakeHost::ShowGraphicsMode() {
    events.emplace_back(graphicsAvailable ? "graphics" : "graphics-refused");
    return graphicsAvailable;
}

void FakeHost::ShowTextMode() {
    events.emplace_back("text");
}

void FakeHost::WaitForKey() {
    ++keyWaits;
    // The hook runs before the script is looked at, so a wait it ends leaves `nextKey` where it
    // was and works even with the script used up.
    if (onKeyWait && onKeyWait()) return;
    // The code relies on ExitProgram not returning: the next line would read past the end of
    // `keys`.
    if (nextKey == keys.size()) ExitProgram(0);
    const ScriptKey& key = keys[nextKey++];
    if (key.isBreak) {
        NoteBreak(machine);
        return;
    }
    // One script key may carry several bytes; they are all posted in this single wait.
    for (const auto byte : key.bytes) PostCharacterKey(machine, byte);
}

void FakeHost::Sleep(unsigned milliseconds) {
    totalPause += milliseconds;
    events.push_back("pause " + std::to_string(milliseconds));
}

void FakeHost::Poll() {
    ++polls;
    if (onPoll) onPoll();
}

void FakeHost::WriteConsoleText(std::string_view utf8) {
    events.push_back("console " + std::string(utf8));
}

void FakeHost::WriteStandardOutput(std::string_view text) {
    standardOutput.append(text);
    events.push_back("stdout " + std::string(text));
}

void FakeHost::SetKeys(const std::string& script) {
    // Replaces the whole script, so the position has to go back to the first key.
    keys    = ParseKeyScript(script).keys;
    nextKey = 0;
}

std::string FakeHost::ConsoleOutput() const {
    std::string out;
    for (const auto& event : events) {
        // 8 is the length of "console "; the pieces are joined without separators, as a console
        // would show them.
        if (event.starts_with("console ")) out += event.substr(8);
    }
    return out;
}

std::vector<std::string> FakeHost::EventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& event : events) {
        if (event.starts_with(prefix)) found.push_back(event);
    }
    return found;
}

}  // namespace ctecka::testing
