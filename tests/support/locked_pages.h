#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/permission_bits.h"

namespace ctecka::testing {

// A book's TEXTY with the page P2, which links to P3 (a page of mode 000), P4 (a FIFO) and P5
// (a link that leads nowhere), and to itself in small letters.
inline void WriteLockablePages(const std::filesystem::path& root) {
    namespace fs        = std::filesystem;
    const fs::path from = root / "TEXTY";
    fs::create_directories(from);
    const auto write = [&](const char* name, const char* text) {
        std::FILE* file = std::fopen((from / name).c_str(), "wb");
        if (file == nullptr) return;
        std::fputs(text, file);
        std::fclose(file);
    };
    write("P2", "Druha#e#t1P3#jedna#t2P4#dve#t3P5#tri#t4p2#ctyri");
    write("P3", "Treti");
    mkfifo((from / "P4").c_str(), 0644);
    fs::create_symlink("NOWHERE", from / "P5");
}

// Runs `body` with the book's TEXTY searchable but not listable and P3 unreadable, held to the
// permission bits; nullopt when this machine lists or reads them all the same.
template <typename Result>
std::optional<Result> WithOtherPagesLocked(const std::filesystem::path& root,
                                           const std::function<Result()>& body) {
    namespace fs        = std::filesystem;
    const fs::path from = root / "TEXTY";
    fs::permissions(from / "P3", fs::perms::none);
    fs::permissions(from, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    std::optional<Result> result;
    {
        const PermissionBitsHold hold;
        DIR* listing          = opendir(from.c_str());
        std::FILE* otherPage  = std::fopen((from / "P3").c_str(), "rb");
        const bool stillOpens = listing != nullptr || otherPage != nullptr;
        if (listing != nullptr) closedir(listing);
        if (otherPage != nullptr) std::fclose(otherPage);
        if (!stillOpens) result = body();
    }
    fs::permissions(from, fs::perms::owner_all);
    fs::permissions(from / "P3", fs::perms::owner_read | fs::perms::owner_write);
    return result;
}

}  // namespace ctecka::testing
