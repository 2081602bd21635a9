#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/exit.h"

#include "platform/window_host.h"

namespace ctecka {
namespace {

// Until a window can be opened, an interactive run has no graphics mode: the reader reports
// that and ends with exit code 2.
class NoWindowHost : public Host {
  public:
    bool ShowGraphicsMode() override { return false; }
    void ShowTextMode() override {}
    void WaitForKey() override { ExitProgram(0); }
    void Sleep(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void WriteConsoleText(std::string_view utf8) override {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    }
    void WriteStandardOutput(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const std::string& bookDirectory) {
    (void)bookDirectory;
    return std::make_unique<NoWindowHost>();
}

}  // namespace ctecka
