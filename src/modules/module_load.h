#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <type_traits>

#include "modules/module_layout.h"

namespace ctecka {

// A module the programs load: its file, looked for where ModuleCandidates says, its one entry
// point, and the header its table must start with.
struct ModuleKind {
    const char* fileName;
    const char* entryPoint;
    ModuleHeader header;
};

// The signature of every module's entry point: its table, which starts with the header.
using ModuleEntry = const ModuleHeader* (*)();

struct LoadedModule {
    // The table of the module loaded, which speaks the program's interface and layout.
    const ModuleHeader* table = nullptr;
    // Without a table: the module found first, when it was refused, and why there is none
    // ("speaks interface version 7, this program version 6").
    std::filesystem::path refused;
    std::string why;
};

// Loads the first module of `kind` that can be opened and checks its table: one that speaks
// another interface version or was built for another layout is refused, with no other tried.
// Never closed: a module's code must stay until the program ends.
LoadedModule LoadModule(const ModuleKind& kind);

// The table of a module loaded for `Table`, which starts with its header.
template <typename Table>
const Table* TableOf(const LoadedModule& loaded) {
    static_assert(std::is_standard_layout_v<Table> && offsetof(Table, header) == 0);
    return reinterpret_cast<const Table*>(loaded.table);
}

}  // namespace ctecka
