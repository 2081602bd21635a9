#pragma once

#include <cstdint>

#include "sources/archive_entries.h"

namespace ctecka::sources {

// What the programs and the archive module agree on: this table and ArchiveEntries. Raised
// whenever either changes; a module of another version is not used.
inline constexpr std::uint32_t kArchiveModuleInterface = 1;

// The table the module's one entry point returns.
struct ArchiveModuleTable {
    std::uint32_t interfaceVersion;
    // Unpacks the archive file at `path` into `target`, as UnpackArchiveFile does.
    void (*unpackFile)(const char* path, ArchiveEntries& target);
};

inline constexpr const char* kArchiveModuleName  = "ctecka-archive.so";
inline constexpr const char* kArchiveModuleEntry = "CteckaArchiveModule";

}  // namespace ctecka::sources

extern "C" const ctecka::sources::ArchiveModuleTable* CteckaArchiveModule();
