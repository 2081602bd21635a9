#include "platform/headless_host.h"

#include <cstdio>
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

void HeadlessHost::WriteConsoleText(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

void HeadlessHost::WriteStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void HeadlessHost::EndRun(int exitCode) {
    (void)exitCode;
    if (screenshotPath.empty() || CurrentVideoMode != VideoMode::Graphics) return;
    screenshotError = WriteScreenshot(screenshotPath);
}

}  // namespace ctecka
