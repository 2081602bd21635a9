/*
 * Settles which folder a user's path means: a directory as it stands, otherwise the parent of a
 * path whose last part is the start file's name.
 */
#include "runtime/book_location.h"

#include <filesystem>
#include <string_view>

#include "runtime/ascii.h"
#include "runtime/book_layout.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;

// Only the last part counts, lowered before the comparison, so `kStartPage` must stay in lower
// case: "BOOKS/Menu.Brt" matches.
bool IsStartFileName(const fs::path& name) {
    return AsciiLower(name.filename().string()) == book::kStartPage;
}

}  // namespace

std::optional<std::string> BookFolderOf(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return path;
    // Typed in another letter case than the disk has it, the start file still names its book.
    if (!IsStartFileName(path)) return std::nullopt;
    const fs::path parent    = fs::path(path).parent_path();
    // A bare "menu.brt" has an empty parent, so the working directory is searched.
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (!HoldsStartFile(folder)) return std::nullopt;
    return folder;
}

bool HoldsStartFile(const std::string& folder) {
    std::error_code error;
    // With `error` passed in, a folder that cannot be listed ends the loop instead of throwing.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (IsStartFileName(entry->path()) && entry->is_regular_file(error)) return true;
    }
    return false;
}

}  // namespace ctecka
