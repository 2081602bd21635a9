// The entry of the window module, which the reader loads only for an interactive run: so SDL
// and the libraries behind it cost a headless run nothing. The module takes no symbol from the
// program: everything it needs of the runtime is compiled into it, and the machine it serves
// is handed to it.

#include "hosts/window/window_module.h"
#include "hosts/window/window_host.h"

namespace {

ctecka::Host* MakeHost(ctecka::Machine& served, ctecka::Wiring& wired, const char* bookDirectory,
                       ctecka::WindowHostSetup setup) {
    return ctecka::MakeWindowHost(served, wired, bookDirectory, setup).release();
}

constexpr ctecka::WindowModuleTable kTable{ctecka::kWindowModuleHeader, MakeHost};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ctecka::ModuleHeader* CteckaWindowModule() {
    return &kTable.header;
}
