// A window module built for another interface version: the program must refuse it without
// ever asking it for a host.

#include <cstdlib>

#include "hosts/window/window_module.h"

namespace {

ctecka::Host* NeverMade(ctecka::Machine& served, ctecka::Wiring& wired, const char* bookDirectory,
                        ctecka::BookFileOpener bookFiles) {
    (void)served;
    (void)wired;
    (void)bookDirectory;
    (void)bookFiles;
    std::abort();
}

constexpr ctecka::WindowModuleTable kTable{ctecka::kWindowModuleInterface + 1, NeverMade};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ctecka::WindowModuleTable*
CteckaWindowModule() {
    return &kTable;
}
