#include "runtime/book_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/ascii.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

constexpr std::size_t kNameBytesUsed = 79;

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

// The flags every open adds; O_PATH allows no others beside it.
int WithOpenFlags(int flags) {
    return (flags & O_PATH) != 0 ? flags | O_CLOEXEC : flags | O_CLOEXEC | O_NOCTTY;
}

// openat2 with RESOLVE_BENEATH: the kernel refuses absolute paths, ".." above the root and
// symbolic links that lead out of it. -1 with errno ENOSYS when the kernel (or a filter in
// front of it) does not offer the call.
int OpenWithOpenat2(const std::string& path, int flags) {
    if (!machine.Book.openat2Enabled) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags     = static_cast<std::uint64_t>(static_cast<unsigned>(WithOpenFlags(flags)));
    how.resolve   = static_cast<std::uint64_t>(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    const long fd = syscall(SYS_openat2, machine.Book.Fd(), path.c_str(), &how, sizeof how);
    if (fd < 0 && errno == EPERM) errno = ENOSYS;  // seccomp filters answer EPERM
    return static_cast<int>(fd);
}

std::string ProcLinkTarget(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length   = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool IsInsideRoot(std::string_view file, std::string_view root) {
    if (root.empty() || file.empty()) return false;
    if (file == root) return true;
    if (!file.starts_with(root)) return false;
    return root == "/" || file[root.size()] == '/';
}

// Kernels without openat2: locate the file with O_PATH, which opens nothing (a device or a
// FIFO outside the book is never touched), check where the descriptor really is, and only
// then open it through its /proc link.
int OpenCheckingLocation(const std::string& path, int flags) {
    const int located = openat(machine.Book.Fd(), path.c_str(), WithOpenFlags(O_PATH));
    if (located < 0) return -1;
    const bool inside = IsInsideRoot(ProcLinkTarget(located), ProcLinkTarget(machine.Book.Fd()));
    int fd            = -1;
    if (inside) {
        const std::string link = "/proc/self/fd/" + std::to_string(located);
        fd                     = open(link.c_str(), WithOpenFlags(flags));
    }
    const int error = inside ? errno : ENOENT;
    close(located);
    errno = error;
    return fd;
}

int OpenBeneathRoot(const std::string& path, int flags) {
    const int fd = OpenWithOpenat2(path, flags);
    if (fd >= 0 || errno != ENOSYS) return fd;
    return OpenCheckingLocation(path, flags);
}

// The device and inode of a regular file at `path`, found without opening it; nullopt for
// anything else (a folder, a FIFO, a device) or when it is not there. One look at the entry,
// which may follow a link out of the book: what it finds there is never opened, as the open
// that follows stays inside the book and must find this very file.
std::optional<std::pair<dev_t, ino_t>> RegularFileIdentity(const std::string& path) {
    struct stat info {};
    if (fstatat(machine.Book.Fd(), path.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return std::pair{info.st_dev, info.st_ino};
}

// The real entry of `directory` (a path inside the book, "" for its root) that matches `part`.
std::optional<std::string> FindEntry(const std::string& directory, const std::string& part) {
    if (part == "." || part == "..") return part;
    const int fd = OpenBeneathRoot(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == part) return part;  // an exact match wins over any other spelling
        if (SameIgnoringAsciiCase(entryName, part) && (!found || entryName < *found)) {
            found = std::string(entryName);
        }
    }
    return found;
}

}  // namespace

BookFolder& BookFolder::operator=(BookFolder&& other) noexcept {
    if (this != &other) {
        Close();
        fd             = other.fd;
        openat2Enabled = other.openat2Enabled;
        other.fd       = -1;
    }
    return *this;
}

void BookFolder::SetRoot(int directoryFd) {
    Close();
    fd = directoryFd;
}

void BookFolder::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

void SetBookRoot(int directoryFd) {
    machine.Book.SetRoot(directoryFd);
}

bool OpenBookRoot(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    SetBookRoot(fd);
    return true;
}

int BookRootFd() {
    return machine.Book.Fd();
}

namespace {

// Whether a name split into its parts can name a file at all: not "TEXTY\" alone, not "\\"
// twice, no drive letter.
bool CanNameAFile(const std::vector<std::string>& parts) {
    if (IsDriveLetter(parts.front())) return false;
    return std::none_of(parts.begin(), parts.end(),
                        [](const std::string& part) { return part.empty(); });
}

std::string ResolveParts(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        const auto entry = FindEntry(path, part);
        if (!entry) return {};
        if (!path.empty()) path.push_back('/');
        path.append(*entry);
    }
    return path;
}

std::string JoinParts(const std::vector<std::string>& parts) {
    std::string path = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) path += "/" + parts[i];
    return path;
}

// Where the exact spelling of a name is no entry of the book and only its last part is not in
// capitals, the search takes the all-capital spelling of that part if there is one: every other
// spelling has a small letter where that one has a capital, and sorts after it. That path, or ""
// to leave the name to the search.
std::string CapitalSpelling(const std::vector<std::string>& parts) {
    std::vector<std::string> capitals = parts;
    for (std::string& part : capitals) part = AsciiUpper(part);
    if (!std::equal(parts.begin(), parts.end() - 1, capitals.begin()) ||
        parts.back() == capitals.back()) {
        return {};
    }
    // Not even a dangling link may have the exact name, or the search would take it. The
    // folder is the capital path's own, which is looked up inside the book before it is used.
    struct stat entry {};
    if (fstatat(machine.Book.Fd(), JoinParts(parts).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT) {
        return {};
    }
    return JoinParts(capitals);
}

}  // namespace

std::string ResolveBookName(std::string_view name) {
    const std::vector<std::string> parts = SplitDosName(name);
    return CanNameAFile(parts) ? ResolveParts(parts) : std::string();
}

int OpenBookFile(std::string_view name) {
    if (machine.Book.Fd() < 0) {
        errno = EBADF;
        return -1;
    }
    const std::vector<std::string> parts = SplitDosName(name);
    if (!CanNameAFile(parts)) {
        errno = ENOENT;
        return -1;
    }
    // A name spelt exactly as in the book needs no search of its folders: an exact match wins
    // at every step of the search anyway. Nor does one whose last part is in capitals there.
    std::string path = JoinParts(parts);
    auto identity    = RegularFileIdentity(path);
    if (!identity) {
        path     = CapitalSpelling(parts);
        identity = path.empty() ? std::nullopt : RegularFileIdentity(path);
    }
    if (!identity) {
        path     = ResolveParts(parts);
        identity = path.empty() ? std::nullopt : RegularFileIdentity(path);
    }
    // Only a regular file is opened at all; the second look makes sure that the file opened
    // is the one checked. O_NONBLOCK keeps a FIFO put in its place from stalling the open; it
    // stays set, as reads of a regular file do not heed it.
    const int fd = identity ? OpenBeneathRoot(path, O_RDONLY | O_NONBLOCK) : -1;
    if (fd < 0) {
        errno = ENOENT;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || std::pair{info.st_dev, info.st_ino} != *identity) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int OpenBookFolder(const std::string& path) {
    return OpenBeneathRoot(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
}

int LocateBookEntry(const std::string& path) {
    return OpenBeneathRoot(path.empty() ? "." : path, O_PATH);
}

}  // namespace ctecka
