#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/headless/key_script.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka {

// Runs the reader without a window: the picture lives in memory, pauses do not wait, keys come
// from a script, and the run ends when the script is used up, with a screenshot when the
// display is still in the graphics mode.
class HeadlessHost : public Host {
  public:
    HeadlessHost(Machine& machine, std::vector<ScriptKey> keys, std::string screenshotPath);

    bool ShowGraphicsMode() override { return true; }
    void ShowTextMode() override {}
    void WaitForKey() override;
    void Sleep(unsigned milliseconds) override { (void)milliseconds; }
    void EndRun(int exitCode) override;

    // Set when the screenshot could not be written.
    [[nodiscard]] const std::string& ScreenshotError() const { return screenshotError; }

  private:
    Machine& machine;
    std::vector<ScriptKey> keys;
    std::size_t nextKey = 0;
    std::string screenshotPath;
    std::string screenshotError;
};

}  // namespace ctecka
