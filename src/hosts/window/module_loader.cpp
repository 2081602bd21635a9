// The program's side of the window module: finds it, checks that it speaks this program's
// interface, and asks it for a host.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "hosts/window/window_module.h"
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

std::vector<std::filesystem::path> ModuleCandidates() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::filesystem::path programDir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    return {programDir / kWindowModuleName,
            programDir / CTECKA_MODULE_DIR_FROM_BIN / kWindowModuleName};
}

// dlerror's text, which may be missing.
std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

}  // namespace

LoadedWindowHost LoadWindowHost(Machine& served, const std::string& bookDirectory) {
    std::string why = "no " + std::string(kWindowModuleName) + " beside the program";
    for (const auto& candidate : ModuleCandidates()) {
        if (!std::filesystem::exists(candidate)) continue;
        // Never closed: the host's code must stay until the program ends.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            why = LoaderError();
            continue;
        }
        auto* entry =
            reinterpret_cast<decltype(&CteckaWindowModule)>(dlsym(module, kWindowModuleEntry));
        const WindowModuleTable* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr) {
            why = entry != nullptr ? "the module has no table" : LoaderError();
            continue;
        }
        if (table->interfaceVersion != kWindowModuleInterface) {
            return {std::make_unique<NoWindowHost>(),
                    "ctecka: the window module " + candidate.string() +
                        " speaks interface version " + std::to_string(table->interfaceVersion) +
                        ", this program version " + std::to_string(kWindowModuleInterface)};
        }
        return {std::unique_ptr<Host>(table->makeHost(served, bookDirectory.c_str())), {}};
    }
    std::fprintf(stderr, "ctecka: the window cannot be loaded: %s\n", why.c_str());
    return {std::make_unique<NoWindowHost>(), {}};
}

}  // namespace ctecka
