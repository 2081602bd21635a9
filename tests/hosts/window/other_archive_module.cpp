// An archive module built for another program, as other_window_module.cpp is a window module.
// The programs must refuse it without ever asking it to unpack.

#include <cstdlib>

#include "hosts/window/other_module_header.h"
#include "sources/archive_module.h"

#ifndef CTECKA_GROWN_TYPE
#define CTECKA_GROWN_TYPE ""
#endif

namespace {

void NeverUnpacked(const char* path, ctecka::sources::ArchiveEntries& target) {
    (void)path;
    (void)target;
    std::abort();
}

constexpr auto kTypes =
    ctecka::testing::OtherTypes(ctecka::sources::kArchiveModuleTypes, CTECKA_GROWN_TYPE);
constexpr ctecka::sources::ArchiveModuleTable kTable{
    ctecka::testing::OtherHeader(ctecka::sources::kArchiveModuleInterface + CTECKA_OTHER_INTERFACE,
                                 kTypes),
    NeverUnpacked};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ctecka::ModuleHeader*
CteckaArchiveModule() {
    return &kTable.header;
}
