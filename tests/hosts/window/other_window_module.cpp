// A window module built for another program: one that speaks the next interface version
// (CTECKA_OTHER_INTERFACE) or in which one type (CTECKA_GROWN_TYPE) is larger. The program must
// refuse it without ever asking it for a host.

#include <cstdlib>

#include "hosts/window/other_module_header.h"
#include "hosts/window/window_module.h"

#ifndef CTECKA_GROWN_TYPE
#define CTECKA_GROWN_TYPE ""
#endif

namespace {

ctecka::Host* NeverMade(ctecka::Machine& served, ctecka::Wiring& wired, const char* bookDirectory,
                        ctecka::WindowHostSetup setup) {
    (void)served;
    (void)wired;
    (void)bookDirectory;
    (void)setup;
    std::abort();
}

constexpr auto kTypes = ctecka::testing::OtherTypes(ctecka::kWindowModuleTypes, CTECKA_GROWN_TYPE);
constexpr ctecka::WindowModuleTable kTable{
    ctecka::testing::OtherHeader(ctecka::kWindowModuleInterface + CTECKA_OTHER_INTERFACE, kTypes),
    NeverMade};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ctecka::ModuleHeader* CteckaWindowModule() {
    return &kTable.header;
}
