/*
 * Remembers, for each book, the page it was left on, as a small text file in a per-user state
 * folder. The start page's bytes and the book's path are hashed into the file name, so a change in
 * either leads to a different record. Saving formats the target and writes it through a descriptor
 * of the folder; loading reads a bounded amount and parses it back. Failed loads give nullopt,
 * failed saves a message.
 */
#include "hosts/window/resume_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output/whole_file.h"
#include "runtime/ascii.h"
#include "runtime/book_layout.h"
#include "runtime/bounded_string.h"
#include "runtime/descriptor.h"

namespace ctecka {
namespace {

// Far more than a record takes, and than the start page of any book; a larger start page is
// hashed by its first bytes.
constexpr std::size_t kLargestRecord    = 4096;
constexpr std::size_t kStartPageHashed  = std::size_t{1} << 20;
constexpr std::string_view kRecordStart = "page ";

// Up to `most` bytes of the regular file open as `fd`.
std::optional<std::string> ReadUpTo(int fd, std::size_t most) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string bytes(most, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read_ = read(fd, bytes.data() + got, bytes.size() - got);
        // An interrupted read is tried again; other errors drop the bytes already read, so a
        // partial file is not taken for a whole one.
        if (read_ < 0 && errno == EINTR) continue;
        if (read_ < 0) return std::nullopt;
        if (read_ == 0) break;
        got += static_cast<std::size_t>(read_);
    }
    bytes.resize(got);
    return bytes;
}

std::uint64_t Fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // Through unsigned char, as a negative char would be sign-extended and flip the upper bits
        // of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

}  // namespace

std::string StateFolder(std::string_view stateHome, std::string_view home) {
    // A relative or empty path is passed over: "" and "/home/a" give
    // "/home/a/.local/state/ctecka".
    if (stateHome.starts_with('/')) return std::string(stateHome) + "/ctecka";
    if (home.starts_with('/')) return std::string(home) + "/.local/state/ctecka";
    return {};
}

std::string ResumeRecordName(std::string_view canonicalBookPath, std::string_view startPage) {
    std::uint64_t hash = Fnv1a(0xCBF29CE484222325ULL, canonicalBookPath);
    // The zero byte keeps path and page apart, so "ab" with "c" does not hash the same bytes as
    // "a" with "bc". Its length is given because a plain "\0" would make an empty view.
    hash               = Fnv1a(hash, std::string_view("\0", 1));
    hash               = Fnv1a(hash, startPage);
    char name[32];
    std::snprintf(name, sizeof name, "book-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::optional<std::string> ReadStartPage(int bookRootFd) {
    // Opened anew, so that reading the folder does not move the position of bookRootFd, and
    // closedir closes this descriptor and not the caller's.
    const int listed = openat(bookRootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return std::nullopt;
    DIR* folder = fdopendir(listed);
    if (folder == nullptr) {
        close(listed);
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    while (const dirent* entry = readdir(folder)) {
        if (AsciiLower(std::string(entry->d_name)) != book::kStartPage) continue;
        const Descriptor file(
            openat(bookRootFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.Get() >= 0) bytes = ReadUpTo(file.Get(), kStartPageHashed);
        // When a matching name cannot be read, the search goes on, as a case-sensitive folder may
        // hold another spelling.
        if (bytes) break;
    }
    closedir(folder);
    return bytes;
}

std::string FormatResumeRecord(std::string_view target) {
    return "# The page this book was left on, as a link names it.\n" + std::string(kRecordStart) +
           std::string(target) + "\n";
}

std::optional<std::string> ParseResumeRecord(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end       = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with(kRecordStart)) {
            const std::string_view target = line.substr(kRecordStart.size());
            // The first page line decides: if its target is empty or too long, later lines are not
            // tried.
            if (target.empty() || target.size() > BoundedString::kCapacity) return std::nullopt;
            return std::string(target);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::string> LoadResumeRecord(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    const Descriptor file(
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return std::nullopt;
    // One byte more than allowed is asked for, so that 4097 bytes tell an oversized record from
    // one of exactly 4096.
    const std::optional<std::string> text = ReadUpTo(file.Get(), kLargestRecord + 1);
    if (!text || text->size() > kLargestRecord) return std::nullopt;
    return ParseResumeRecord(*text);
}

std::string SaveResumeRecord(const std::string& folder, const std::string& name,
                             std::string_view target) {
    std::error_code ignored;
    // An error here can be ignored, since mkdir below then fails and reports why.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    // EEXIST also comes back for a plain file or a link of that name; the open below turns those
    // away with O_DIRECTORY and O_NOFOLLOW.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder + ": " + std::strerror(errno);
    }
    const Descriptor directory(
        open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.Get() < 0) return folder + ": " + std::strerror(errno);
    const std::string failure =
        output::WriteWholeFile(directory.Get(), name, 0600, FormatResumeRecord(target));
    return failure.empty() ? failure : folder + "/" + name + ": " + failure;
}

}  // namespace ctecka
