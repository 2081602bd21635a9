#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/key_script.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka::testing {

// A host that records everything the core asks of it, in order, as readable lines:
// "graphics", "text", "pause 111", "console Inicializuji ...", "stdout ...", "open NAME",
// "open-failed NAME", "close". Keys come from a script; when it is used up the run ends (exit 0).
// Polls are counted, not recorded.
class FakeHost : public Host {
  public:
    // Puts the machine into its power-on state and becomes its host.
    FakeHost();
    // Leaves the machine in its power-on state again.
    ~FakeHost() override;
    FakeHost(const FakeHost&)            = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Becomes the host of the machine as it is, recording its streams.
    void Attach();

    bool ShowGraphicsMode() override;
    void ShowTextMode() override;
    void WaitForKey() override;
    void Sleep(unsigned milliseconds) override;
    void Poll() override;
    void WriteConsoleText(std::string_view utf8) override;
    void WriteStandardOutput(std::string_view text) override;

    void SetKeys(const std::string& script);
    void Record(std::string event) { events.push_back(std::move(event)); }

    // All console text as one string.
    [[nodiscard]] std::string ConsoleOutput() const;
    // The recorded events that begin with `prefix`.
    [[nodiscard]] std::vector<std::string> EventsStartingWith(const std::string& prefix) const;

    bool graphicsAvailable = true;
    std::vector<std::string> events;
    std::string standardOutput;
    unsigned totalPause = 0;
    int keyWaits        = 0;
    int polls           = 0;
    // What each poll does beyond being counted, as a window host notices events there.
    std::function<void()> onPoll;
    // Called first at each wait for a key, as a window host handles its events there: true
    // ends the wait without taking a key of the script.
    std::function<bool()> onKeyWait;

  private:
    std::vector<ScriptKey> keys;
    std::size_t nextKey = 0;
};

// Runs `body` as the entry would and returns the exit code it ends with (-1 when it returns).
template <typename Body>
int ExitCodeOf(Body&& body);

}  // namespace ctecka::testing

#include "runtime/exit.h"

namespace ctecka::testing {

template <typename Body>
int ExitCodeOf(Body&& body) {
    try {
        body();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
    return -1;
}

}  // namespace ctecka::testing
