#include "platform/headless_host.h"

#include <utility>

#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/png_file.h"
#include "platform/video_memory.h"

namespace ctecka {

HeadlessHost::HeadlessHost(std::vector<ScriptKey> scriptKeys, std::string screenshotFile)
    : keys(std::move(scriptKeys)), screenshotPath(std::move(screenshotFile)) {}

void HeadlessHost::WaitForKey() {
    // The script used up: the run ends as if the reader had been left there.
    if (nextKey == keys.size()) ExitProgram(0);
    const ScriptKey& key = keys[nextKey++];
    if (key.isBreak) {
        NoteBreak();
        return;
    }
    for (const std::uint8_t byte : key.bytes) PostCharacterKey(byte);
}

void HeadlessHost::EndRun(int exitCode) {
    (void)exitCode;
    if (screenshotPath.empty() || CurrentVideoMode != VideoMode::Graphics) return;
    screenshotError = WriteScreenshot(screenshotPath);
}

}  // namespace ctecka
