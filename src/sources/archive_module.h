#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/module_layout.h"
#include "sources/archive_entries.h"

namespace ctecka::sources {

// What the programs and the archive module agree on: this table and the methods of
// ArchiveEntries. Raised whenever either changes; a module of another version is not used. The
// sizes and alignments of the types that cross (kArchiveModuleTypes) and the compiler are
// compared as well.
inline constexpr std::uint32_t kArchiveModuleInterface = 4;

// The table the module's one entry point returns.
struct ArchiveModuleTable {
    ModuleHeader header;
    // Unpacks the archive file at `path` into `target`, as UnpackArchiveFile does.
    void (*unpackFile)(const char* path, ArchiveEntries& target);
};

inline constexpr const char* kArchiveModuleName  = "ctecka-archive.so";
inline constexpr const char* kArchiveModuleEntry = "CteckaArchiveModule";

// The types whose layout the programs and the archive module must agree on.
inline constexpr TypeLayout kArchiveModuleTypes[] = {
    TypeLayoutOf<ArchiveModuleTable>("ArchiveModuleTable"),
    TypeLayoutOf<ArchiveEntries>("ArchiveEntries"),
    TypeLayoutOf<std::string>("std::string"),
    TypeLayoutOf<std::string_view>("std::string_view"),
};
inline constexpr ModuleHeader kArchiveModuleHeader{kArchiveModuleInterface,
                                                   LayoutOfModule(kArchiveModuleTypes)};

}  // namespace ctecka::sources

// The one symbol the archive module exports: its ArchiveModuleTable, which starts with the
// header.
extern "C" const ctecka::ModuleHeader* CteckaArchiveModule();
