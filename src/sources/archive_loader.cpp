// The programs' way to archives: the archive module, loaded the first time a book is a file.
// A book in a folder never loads libarchive and the many libraries behind it.

#include <string>

#include "l10n/translate.h"
#include "modules/module_load.h"
#include "sources/archive_module.h"
#include "sources/archive_unpack.h"

namespace ctecka::sources {
namespace {

// Why the archive module cannot be used, after the program's own words.
std::string Why(const LoadedModule& loaded) {
    return loaded.refused.empty() ? loaded.why : loaded.refused.string() + " " + loaded.why;
}

}  // namespace

void UnpackArchiveFile(const std::string& path, ArchiveEntries& target) {
    static const LoadedModule loaded =
        LoadModule({kArchiveModuleName, kArchiveModuleEntry, kArchiveModuleHeader});
    const auto* table = TableOf<ArchiveModuleTable>(loaded);
    if (table == nullptr) {
        return target.Fail(
            Filled(Translated("archives cannot be read: the archive module cannot be loaded: %s"),
                   Why(loaded).c_str()));
    }
    table->unpackFile(path.c_str(), target);
}

}  // namespace ctecka::sources
