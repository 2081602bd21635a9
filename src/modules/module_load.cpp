/*
 * Turns a module kind into a checked table, or into the reason why there is none. Each candidate
 * path that exists is opened and asked for its table through the entry point. A failure there is
 * noted and the next path tried, while the first table obtained settles the result, accepted or
 * refused.
 */
#include "modules/module_load.h"

#include <dlfcn.h>

#include <string>

#include "l10n/translate.h"
#include "modules/module_place.h"

namespace ctecka {
namespace {

// dlerror's text, which may be missing.
std::string LoaderError() {
    // dlerror gives the latest error once and then null, so it is asked right after the call that
    // failed.
    const char* error = dlerror();
    return error != nullptr ? error : Translated("no reason given");
}

// Why a module's table cannot be used by this program: "" when it can.
std::string Refusal(const ModuleHeader& table, const ModuleKind& kind) {
    const ModuleHeader& expected = kind.header;
    if (table.interfaceVersion != expected.interfaceVersion) {
        return Filled(Translated("speaks interface version %u, this program version %u"),
                      static_cast<unsigned>(table.interfaceVersion),
                      static_cast<unsigned>(expected.interfaceVersion));
    }
    const LayoutDifference difference = DifferenceOf(table.layout, expected.layout);
    if (difference.module.empty() && difference.program.empty()) return {};
    return Filled(Translated("was built for %s, this program for %s"), difference.module.c_str(),
                  difference.program.c_str());
}

}  // namespace

LoadedModule LoadModule(const ModuleKind& kind) {
    // This reason stands when no candidate exists; a later failure replaces it, and the last one
    // is reported.
    LoadedModule loaded{nullptr, {}, Filled(Translated("no %s beside the program"), kind.fileName)};
    for (const auto& candidate : ModuleCandidates(kind.fileName)) {
        if (!std::filesystem::exists(candidate)) continue;
        // RTLD_NOW makes a function that cannot be resolved fail the load here, not its first call
        // later.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            loaded.why = LoaderError();
            continue;
        }
        auto* entry               = reinterpret_cast<ModuleEntry>(dlsym(module, kind.entryPoint));
        const ModuleHeader* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr) {
            loaded.why = entry != nullptr ? Translated("the module has no table") : LoaderError();
            continue;
        }
        std::string refusal = Refusal(*table, kind);
        if (!refusal.empty()) return {nullptr, candidate, std::move(refusal)};
        return {table, {}, {}};
    }
    return loaded;
}

}  // namespace ctecka
