#include "modules/module_load.h"

#include <dlfcn.h>

#include <string>

#include "modules/module_place.h"

namespace ctecka {
namespace {

// dlerror's text, which may be missing.
std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

// Why a module's table cannot be used by this program: "" when it can.
std::string Refusal(const ModuleHeader& table, const ModuleKind& kind) {
    const ModuleHeader& expected = kind.header;
    if (table.interfaceVersion != expected.interfaceVersion) {
        return "speaks interface version " + std::to_string(table.interfaceVersion) +
               ", this program version " + std::to_string(expected.interfaceVersion);
    }
    const LayoutDifference difference = DifferenceOf(table.layout, expected.layout);
    if (difference.module.empty() && difference.program.empty()) return {};
    return "was built for " + difference.module + ", this program for " + difference.program;
}

}  // namespace

LoadedModule LoadModule(const ModuleKind& kind) {
    LoadedModule loaded{nullptr, {}, "no " + std::string(kind.fileName) + " beside the program"};
    for (const auto& candidate : ModuleCandidates(kind.fileName)) {
        if (!std::filesystem::exists(candidate)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            loaded.why = LoaderError();
            continue;
        }
        auto* entry               = reinterpret_cast<ModuleEntry>(dlsym(module, kind.entryPoint));
        const ModuleHeader* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr) {
            loaded.why = entry != nullptr ? "the module has no table" : LoaderError();
            continue;
        }
        std::string refusal = Refusal(*table, kind);
        if (!refusal.empty()) return {nullptr, candidate, std::move(refusal)};
        return {table, {}, {}};
    }
    return loaded;
}

}  // namespace ctecka
