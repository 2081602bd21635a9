// The program's side of the window module: finds it when the reader first waits, checks that it
// speaks this program's interface, and asks it for a host.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "hosts/window/window_module.h"
#include "modules/module_load.h"
#include "runtime/exit.h"

namespace ctecka {
namespace {

// A host for when no window can be had: the reader reports the missing graphics mode.
class NoWindowHost : public Host {
  public:
    bool ShowGraphicsMode() override { return false; }
    void ShowTextMode() override {}
    void WaitForKey() override { ExitProgram(0); }
    void Sleep(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

// Loads the window module and makes its host: on its own, the host that says why it cannot.
struct ModuleLoad {
    std::unique_ptr<Host> host;
    std::string afterRun;  // a line for standard error once the run has ended
};

ModuleLoad LoadWindow(Machine& served, Wiring& wired, const std::string& bookDirectory,
                      WindowHostSetup setup) {
    const LoadedModule loaded =
        LoadModule({kWindowModuleName, kWindowModuleEntry, kWindowModuleHeader});
    if (const auto* table = TableOf<WindowModuleTable>(loaded)) {
        return {std::unique_ptr<Host>(table->makeHost(served, wired, bookDirectory.c_str(), setup)),
                {}};
    }
    if (!loaded.refused.empty()) {
        return {std::make_unique<NoWindowHost>(),
                "ctecka: the window module " + loaded.refused.string() + " " + loaded.why};
    }
    std::fprintf(stderr, "ctecka: the window cannot be loaded: %s\n", loaded.why.c_str());
    return {std::make_unique<NoWindowHost>(), {}};
}

// The window host, loaded when the reader first waits: in the first pause of the start-up, so
// that loading SDL and the many libraries behind it (about 10 ms) passes while the book waits
// anyway, as the window's own start does. Text written before then goes to standard error
// directly: the title line, which the window host never needs to show again. Every method of
// Host is passed on: one added to Host must be passed on here too.
class DeferredWindowHost final : public Host {
  public:
    DeferredWindowHost(Machine& served, Wiring& wired, std::string bookDirectory,
                       WindowHostSetup hostSetup)
        : machine(served), wiring(wired), book(std::move(bookDirectory)), setup(hostSetup) {}
    ~DeferredWindowHost() override                           = default;
    DeferredWindowHost(const DeferredWindowHost&)            = delete;
    DeferredWindowHost& operator=(const DeferredWindowHost&) = delete;

    bool ShowGraphicsMode() override { return Loaded().ShowGraphicsMode(); }
    void ShowTextMode() override {
        if (loaded.host) loaded.host->ShowTextMode();
    }
    void WaitForKey() override { Loaded().WaitForKey(); }
    void Sleep(unsigned milliseconds) override {
        if (loaded.host) {
            loaded.host->Sleep(milliseconds);
            return;
        }
        // The pause counts from now, the loading included.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        Host& host      = Loaded();
        const auto left = std::chrono::floor<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() > 0) host.Sleep(static_cast<unsigned>(left.count()));
        std::this_thread::sleep_until(deadline);
    }
    void Poll() override {
        if (loaded.host) loaded.host->Poll();
    }
    void WriteConsoleText(std::string_view utf8) override {
        if (loaded.host) {
            loaded.host->WriteConsoleText(utf8);
        } else {
            Host::WriteConsoleText(utf8);
        }
    }
    void WriteStandardOutput(std::string_view text) override {
        if (loaded.host) {
            loaded.host->WriteStandardOutput(text);
        } else {
            Host::WriteStandardOutput(text);
        }
    }
    void EndRun(int exitCode) override {
        if (loaded.host) loaded.host->EndRun(exitCode);
        if (!loaded.afterRun.empty()) std::fprintf(stderr, "%s\n", loaded.afterRun.c_str());
    }
    std::string TakeNextBook() override {
        return loaded.host ? loaded.host->TakeNextBook() : std::string();
    }

  private:
    Host& Loaded() {
        if (!loaded.host) loaded = LoadWindow(machine, wiring, book, setup);
        return *loaded.host;
    }

    Machine& machine;
    Wiring& wiring;
    std::string book;
    WindowHostSetup setup;
    ModuleLoad loaded;
};

}  // namespace

std::unique_ptr<Host> LoadWindowHost(Machine& served, Wiring& wired,
                                     const std::string& bookDirectory, WindowHostSetup setup) {
    return std::make_unique<DeferredWindowHost>(served, wired, bookDirectory, setup);
}

}  // namespace ctecka
