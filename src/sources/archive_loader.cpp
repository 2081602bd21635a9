// The programs' way to archives: the archive module, loaded the first time a book is a file.
// A book in a folder never loads libarchive and the many libraries behind it.

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "modules/module_place.h"
#include "sources/archive_module.h"
#include "sources/archive_unpack.h"

namespace ctecka::sources {
namespace {

struct LoadedModule {
    const ArchiveModuleTable* table = nullptr;
    std::string why;  // when there is no table
};

std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

LoadedModule LoadModule() {
    LoadedModule loaded{nullptr, "no " + std::string(kArchiveModuleName) + " beside the program"};
    for (const auto& candidate : ModuleCandidates(kArchiveModuleName)) {
        if (!std::filesystem::exists(candidate)) continue;
        // Never closed: it is needed until the program ends, and loaded once.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            loaded.why = LoaderError();
            continue;
        }
        auto* entry =
            reinterpret_cast<decltype(&CteckaArchiveModule)>(dlsym(module, kArchiveModuleEntry));
        const ArchiveModuleTable* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr) {
            loaded.why = entry != nullptr ? "the module has no table" : LoaderError();
        } else if (table->interfaceVersion != kArchiveModuleInterface) {
            loaded.why = candidate.string() + " speaks interface version " +
                         std::to_string(table->interfaceVersion) + ", this program version " +
                         std::to_string(kArchiveModuleInterface);
        } else {
            return {table, {}};
        }
    }
    return loaded;
}

}  // namespace

void UnpackArchiveFile(const std::string& path, ArchiveEntries& target) {
    static const LoadedModule loaded = LoadModule();
    if (loaded.table == nullptr) {
        return target.Fail("archives cannot be read: the archive module cannot be loaded: " +
                           loaded.why);
    }
    loaded.table->unpackFile(path.c_str(), target);
}

}  // namespace ctecka::sources
