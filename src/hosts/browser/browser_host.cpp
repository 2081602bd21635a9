/*
 * Passes the reader's screen, console text, pauses and key waits on to JavaScript functions of the
 * page. A drawn frame reaches the canvas only through Present, so the waits and the end of a run
 * call it first. BeginRun resets the state of a run, and CountFirstPauseFromRequest has to follow
 * it, since BeginRun clears the start time it sets.
 */
#include "hosts/browser/browser_host.h"

#include <emscripten.h>

#include <utility>

#include "runtime/key_queue.h"

// The page's side of these calls is in reader_page.js.

EM_JS(void, JsShowScreen, (int graphics), { Module.cteckaPage.showScreen(graphics ? 1 : 0); });

// The subarray is a view of the program's memory, not a copy: its pixels last only until the next
// Present overwrites them.
EM_JS(void, JsPresent, (const std::uint8_t* rgba, int width, int height), {
    Module.cteckaPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_JS(void, JsWriteConsole, (const char* utf8, int length),
      { Module.cteckaPage.writeConsole(UTF8ToString(utf8, length)); });

EM_JS(void, JsEndRun, (int exitCode), { Module.cteckaPage.endRun(exitCode); });

// Milliseconds since the page's start, when the page asked for the reader.
EM_JS(double, JsReaderAskedAt, (), { return Module.cteckaPage.askedAt(); });

// Resolves at the page's next key, break or page request.
EM_ASYNC_JS(void, JsAwaitEvent, (), { await Module.cteckaPage.nextEvent(); });

namespace ctecka {

void BrowserHost::BeginRun(bool pauses, std::vector<ScriptKey> keys) {
    pausesWait     = pauses;
    scriptKeys     = std::move(keys);
    nextScriptKey  = 0;
    firstPauseFrom = -1;
}

void BrowserHost::CountFirstPauseFromRequest() {
    firstPauseFrom = JsReaderAskedAt();
}

bool BrowserHost::ShowGraphicsMode() {
    JsShowScreen(1);
    return true;
}

void BrowserHost::ShowTextMode() {
    JsShowScreen(0);
}

void BrowserHost::WaitForKey() {
    Present();
    // The keys of the address come first, one at a time, as the headless host gives its script.
    if (nextScriptKey < scriptKeys.size()) {
        const ScriptKey& key = scriptKeys[nextScriptKey++];
        // One scripted key is used per wait, so the frame drawn after each key is presented before
        // the next is taken.
        if (key.isBreak) NoteBreak(machine);
        for (const std::uint8_t byte : key.bytes) PostCharacterKey(machine, byte);
        return;
    }
    JsAwaitEvent();
}

void BrowserHost::Sleep(unsigned milliseconds) {
    // Without pauses nothing is presented here either; the frame shows at the next key wait or at
    // the end of the run.
    if (!pausesWait) return;
    Present();
    if (firstPauseFrom >= 0) {
        const double passed = emscripten_get_now() - firstPauseFrom;
        firstPauseFrom      = -1;
        // Asked for at 1200 ms and reached at 1900 ms, a 2000 ms pause lasts 1300 ms more. The
        // comparison comes first because the unsigned subtraction would wrap once more time has
        // passed than the pause lasts.
        milliseconds = passed >= milliseconds ? 0 : milliseconds - static_cast<unsigned>(passed);
    }
    // Called even for 0 ms, as this still lets the browser paint the frame.
    emscripten_sleep(milliseconds);
}

void BrowserHost::WriteConsoleText(std::string_view utf8) {
    JsWriteConsole(utf8.data(), static_cast<int>(utf8.size()));
}

void BrowserHost::WriteStandardOutput(std::string_view text) {
    JsWriteConsole(text.data(), static_cast<int>(text.size()));
}

void BrowserHost::EndRun(int exitCode) {
    Present();
    JsEndRun(exitCode);
}

void BrowserHost::Present() {
    if (machine.CurrentVideoMode != VideoMode::Graphics) return;
    ConvertFrameToRgb(machine, rgb);
    for (std::size_t pixel = 0; pixel < kVisibleBytes; ++pixel) {
        rgba[pixel * 4]     = rgb[pixel * 3];
        rgba[pixel * 4 + 1] = rgb[pixel * 3 + 1];
        rgba[pixel * 4 + 2] = rgb[pixel * 3 + 2];
        rgba[pixel * 4 + 3] = 255;
    }
    JsPresent(rgba.data(), kScreenWidth, kScreenHeight);
}

}  // namespace ctecka
