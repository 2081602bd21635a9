// The archive module's one entry point: the reading of archives with libarchive, for the
// programs that load it.

#include "sources/archive_module.h"

#include "sources/archive_unpack.h"

namespace {

void UnpackFile(const char* path, ctecka::sources::ArchiveEntries& target) {
    ctecka::sources::UnpackArchiveFile(path, target);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ctecka::ModuleHeader*
CteckaArchiveModule() {
    static constexpr ctecka::sources::ArchiveModuleTable table{
        ctecka::sources::kArchiveModuleHeader, &UnpackFile};
    return &table.header;
}
