#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hosts/headless/key_script.h"
#include "runtime/host.h"
#include "runtime/machine.h"
#include "runtime/video_memory.h"

namespace ctecka {

// The reader in a web page: the frame window goes through the colour registers into the canvas
// "screen" (a 320x200 backing store that the page shows at 4:3), the console into the page's
// text screen, and the page's keys into the key queue. The waits give the browser back its
// thread (emscripten's Asyncify): a key wait awaits the page's next key, a pause sleeps.
class BrowserHost final : public Host {
  public:
    explicit BrowserHost(Machine& served) : machine(served) {}

    // Before each run: whether the pauses wait, and the keys pressed once start-up is done.
    void BeginRun(bool pauses, std::vector<ScriptKey> keys);
    // The run's first pause counts from when the page asked for the reader, so that loading
    // and compiling the reader passes in it, as the window host loads its display there.
    void CountFirstPauseFromRequest();

    bool ShowGraphicsMode() override;
    void ShowTextMode() override;
    void WaitForKey() override;
    void Sleep(unsigned milliseconds) override;
    void WriteConsoleText(std::string_view utf8) override;
    void WriteStandardOutput(std::string_view text) override;
    void EndRun(int exitCode) override;

  private:
    // Draws the visible screen into the canvas through the colour registers.
    void Present();

    Machine& machine;
    bool pausesWait = true;
    // In milliseconds of the page's clock; negative once the first pause is over.
    double firstPauseFrom = -1;
    std::vector<ScriptKey> scriptKeys;
    std::size_t nextScriptKey = 0;
    std::array<std::uint8_t, kVisibleBytes * 4> rgba{};
    RgbFrame rgb{};
};

}  // namespace ctecka
