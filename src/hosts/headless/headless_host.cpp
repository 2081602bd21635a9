/*
 * Feeds a run from a prepared key list: a wait takes the next entry and either notes a break or
 * posts its bytes, and the end of the run may save the screen.
 */
#include "hosts/headless/headless_host.h"

#include <utility>

#include "hosts/png_file.h"
#include "runtime/exit.h"
#include "runtime/key_queue.h"

namespace ctecka {

HeadlessHost::HeadlessHost(Machine& served, std::vector<ScriptKey> scriptKeys,
                           std::string screenshotFile)
    : machine(served), keys(std::move(scriptKeys)), screenshotPath(std::move(screenshotFile)) {}

void HeadlessHost::WaitForKey() {
    // The script used up: the run ends as if the reader had been left there.
    if (nextKey == keys.size()) ExitProgram(0);
    // Relies on ExitProgram not returning, as the index would otherwise run past the end.
    const ScriptKey& key = keys[nextKey++];
    if (key.isBreak) {
        NoteBreak(machine);
        return;
    }
    for (const std::uint8_t byte : key.bytes) PostCharacterKey(machine, byte);
}

void HeadlessHost::EndRun(int exitCode) {
    (void)exitCode;
    if (screenshotPath.empty() || machine.CurrentVideoMode != VideoMode::Graphics) return;
    screenshotError = WriteScreenshot(machine, screenshotPath);
}

}  // namespace ctecka
