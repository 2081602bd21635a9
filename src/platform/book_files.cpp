/*
 * Opens a book's files by their DOS names, inside one root folder whose descriptor the functions
 * here share. A name is cut into parts, each part is matched against the real folder without
 * regard to case, and the path so built is opened relative to the root. The folder searches and
 * the final open both go through OpenBeneathRoot, which holds them under the root. The root must
 * be set before a file is opened.
 */
#include "platform/book_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace ctecka {
namespace {

int bookRoot = -1;

constexpr std::size_t kNameBytesUsed = 79;

// Only the first 79 bytes count, and of those only what precedes a NUL. "TEXTY\UVOD.TXT" gives two
// parts; an empty name gives one empty part, so front() is valid on the result.
std::vector<std::string> SplitDosName(std::string_view name) {
    name = name.substr(0, kNameBytesUsed);
    if (const auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
    std::vector<std::string> parts(1);
    for (const char c : name) {
        if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

bool IsDriveLetter(const std::string& part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Folds ASCII letters only; other bytes must match exactly.
char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// openat2 with RESOLVE_BENEATH: the kernel refuses absolute paths, ".." above the root and
// symbolic links that lead out of it.
int OpenBeneathRoot(const std::string& path, int flags) {
    open_how how{};
    how.flags     = static_cast<std::uint64_t>(static_cast<unsigned>(flags | O_CLOEXEC | O_NOCTTY));
    how.resolve   = static_cast<std::uint64_t>(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    const long fd = syscall(SYS_openat2, bookRoot, path.c_str(), &how, sizeof how);
    // EPERM falls back too, since a sandbox's system call filter may answer so for a call it does
    // not know.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);

    // Kernels without openat2: open normally, then check where the descriptor really is.
    const int plain = openat(bookRoot, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (plain < 0) return -1;
    char rootPath[PATH_MAX];
    char filePath[PATH_MAX];
    const std::string rootLink = "/proc/self/fd/" + std::to_string(bookRoot);
    const std::string fileLink = "/proc/self/fd/" + std::to_string(plain);
    const ssize_t rootLength   = readlink(rootLink.c_str(), rootPath, sizeof rootPath - 1);
    const ssize_t fileLength   = readlink(fileLink.c_str(), filePath, sizeof filePath - 1);
    const std::string_view root(rootPath,
                                rootLength > 0 ? static_cast<std::size_t>(rootLength) : 0);
    const std::string_view file(filePath,
                                fileLength > 0 ? static_cast<std::size_t>(fileLength) : 0);
    // A common prefix is not enough: with the root /book, the file /books/a starts with it but has
    // 's' where the slash must be. The root "/" already ends in its slash, so it needs no such
    // test.
    const bool inside =
        !root.empty() &&
        (file == root || (file.starts_with(root) && (root == "/" || file[root.size()] == '/')));
    if (!inside) {
        close(plain);
        errno = ENOENT;
        return -1;
    }
    return plain;
}

// The real entry of `directory` (a path inside the book, "" for its root) that matches `part`.
std::optional<std::string> FindEntry(const std::string& directory, const std::string& part) {
    if (part == "." || part == "..") return part;
    const int fd = OpenBeneathRoot(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        // closedir would have closed fd, but without a stream it still has to be closed here.
        close(fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == part) return part;  // an exact match wins over any other spelling
        // Of several spellings the smallest in byte order is kept, so the order of readdir does
        // not matter: "Uvod.txt" goes before "uvod.txt".
        if (SameIgnoringCase(entryName, part) && (!found || entryName < *found)) {
            found = std::string(entryName);
        }
    }
    return found;
}

}  // namespace

// Takes over the descriptor and closes the one held before; -1 leaves no root.
void SetBookRoot(int directoryFd) {
    if (bookRoot >= 0) close(bookRoot);
    bookRoot = directoryFd;
}

bool OpenBookRoot(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    SetBookRoot(fd);
    return true;
}

int BookRootFd() {
    return bookRoot;
}

std::string ResolveBookName(std::string_view name) {
    const std::vector<std::string> parts = SplitDosName(name);
    if (parts.front().empty() || IsDriveLetter(parts.front())) return {};
    std::string path;
    for (const std::string& part : parts) {
        if (part.empty()) return {};  // "TEXTY\" alone, or "\\" twice, names no file
        // path holds the real spellings found so far, so the next part is sought in the folder as
        // it is named on the disk.
        const auto entry = FindEntry(path, part);
        if (!entry) return {};
        if (!path.empty()) path.push_back('/');
        path.append(*entry);
    }
    return path;
}

int OpenBookFile(std::string_view name) {
    if (bookRoot < 0) {
        errno = EBADF;
        return -1;
    }
    const std::string path = ResolveBookName(name);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK so that a FIFO in a book cannot stall the open; only regular files are kept.
    const int fd = OpenBeneathRoot(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = EISDIR;
        return -1;
    }
    // Nonblocking mode serves the open alone; the caller gets a descriptor with ordinary blocking
    // reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace ctecka
