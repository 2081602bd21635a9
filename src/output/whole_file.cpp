#include "output/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace ctecka::output {
namespace {

namespace fs = std::filesystem;

// Writes the new file's bytes into the open file; returns why it failed, empty when it did not.
using FileFiller = std::function<std::string(int)>;

std::string Reason(int error) {
    return std::strerror(error);
}

// A new file in the folder; `name` is its hidden name, empty while it has none.
struct NewFile {
    int fd = -1;
    std::string name{};
};

// A hidden name beside `name` that no other writer picks: ".NAME.PID-N.tmp".
std::string HiddenName(const std::string& name) {
    thread_local std::minstd_rand numbers(std::random_device{}());
    return "." + name.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(numbers()) + ".tmp";
}

// Links the file without a name to `to` in the folder, through its entry in /proc (linkat of
// the descriptor itself needs a privilege on older systems).
bool Link(int fd, int folderFd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folderFd, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A file with no name until it is whole; -1 with errno set. Only where the file it becomes can
// be given a name through /proc afterwards.
int CreateUnnamed(int folderFd, mode_t mode) {
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool UnnamedUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

NewFile CreateNamed(int folderFd, const std::string& name, mode_t mode) {
    NewFile file;
    for (int attempt = 0; file.fd < 0 && attempt < 100; ++attempt) {
        file.name = HiddenName(name);
        file.fd   = ::openat(folderFd, file.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) file.name.clear();
    return file;
}

// Gives the whole file without a name a hidden name; empty, or why not.
std::string GiveHiddenName(NewFile& file, int folderFd, const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = HiddenName(name);
        if (Link(file.fd, folderFd, hidden)) {
            file.name = hidden;
            return {};
        }
        if (errno != EEXIST) break;
    }
    return Reason(errno);
}

// Writes the new file whole under a hidden name beside `name`, which `file` then holds; on
// the disk too unless it is to be synced with its folder. Nothing is left on a failure.
std::string WriteHidden(int folderFd, const std::string& name, mode_t mode, const FileFiller& fill,
                        Sync sync, NewFile& file) {
    file.fd = CreateUnnamed(folderFd, mode);
    if (file.fd < 0 && UnnamedUnsupported(errno)) file = CreateNamed(folderFd, name, mode);
    if (file.fd < 0) return Reason(errno);
    std::string failure = fill(file.fd);
    if (failure.empty() && sync == Sync::BeforeNaming && ::fsync(file.fd) != 0) {
        failure = Reason(errno);
    }
    if (failure.empty() && file.name.empty()) failure = GiveHiddenName(file, folderFd, name);
    if (::close(file.fd) != 0 && failure.empty()) failure = Reason(errno);
    file.fd = -1;
    if (!failure.empty() && !file.name.empty()) {
        ::unlinkat(folderFd, file.name.c_str(), 0);
        file.name.clear();
    }
    return failure;
}

// Renames the hidden file into `name`'s place and, unless it is synced with its folder later,
// puts the folder on the disk.
std::string Rename(int folderFd, const std::string& hidden, const std::string& name, Sync sync) {
    // renameat replaces a link of that name itself: nothing is written through it.
    if (::renameat(folderFd, hidden.c_str(), folderFd, name.c_str()) != 0) {
        const std::string failure = Reason(errno);
        ::unlinkat(folderFd, hidden.c_str(), 0);
        return failure;
    }
    // Some file systems cannot sync a folder; the file is in place all the same.
    if (sync == Sync::BeforeNaming && ::fsync(folderFd) != 0 && errno != EINVAL) {
        return Reason(errno);
    }
    return {};
}

std::string Replace(int folderFd, const std::string& name, mode_t mode, const FileFiller& fill,
                    Sync sync) {
    NewFile file;
    if (std::string failure = WriteHidden(folderFd, name, mode, fill, sync, file);
        !failure.empty()) {
        return failure;
    }
    return Rename(folderFd, file.name, name, sync);
}

// Writes through `file`, flushes it and closes it; the writer's reason first, then the system's.
std::string WriteAndClose(std::FILE* file, const StreamWriter& write) {
    std::string failure = write(file);
    const bool flushed  = std::fflush(file) == 0;
    const int unflushed = errno;
    const bool closed   = std::fclose(file) == 0;
    if (failure.empty() && !flushed) failure = Reason(unflushed);
    if (failure.empty() && !closed) failure = Reason(errno);
    return failure;
}

FileFiller BytesFiller(std::string_view bytes) {
    return [bytes](int fd) { return WriteAll(fd, bytes) ? std::string() : Reason(errno); };
}

// The writer's stream over its own descriptor of the file, which stays open for its naming.
FileFiller StreamFiller(const StreamWriter& write) {
    return [&write](int fd) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return Reason(errno);
        std::FILE* file = ::fdopen(copy, "wb");
        if (file == nullptr) {
            const int failed = errno;
            ::close(copy);
            return Reason(failed);
        }
        return WriteAndClose(file, write);
    };
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::string WriteWholeFile(int folderFd, const std::string& name, mode_t mode,
                           std::string_view bytes, Sync sync) {
    return Replace(folderFd, name, mode, BytesFiller(bytes), sync);
}

std::string WriteWholeFile(int folderFd, const std::string& name, mode_t mode,
                           const StreamWriter& write, Sync sync) {
    return Replace(folderFd, name, mode, StreamFiller(write), sync);
}

std::string WriteHiddenFile(int folderFd, const std::string& name, mode_t mode,
                            std::string_view bytes, std::string& hidden) {
    NewFile file;
    std::string failure =
        WriteHidden(folderFd, name, mode, BytesFiller(bytes), Sync::BeforeNaming, file);
    hidden = file.name;
    return failure;
}

std::string PutHiddenFileInPlace(int folderFd, const std::string& hidden, const std::string& name) {
    return Rename(folderFd, hidden, name, Sync::BeforeNaming);
}

std::string SyncFileSystemOf(int folderFd) {
    return ::syncfs(folderFd) == 0 ? std::string() : Reason(errno);
}

std::string WriteWholeFile(const std::string& path, mode_t mode, const StreamWriter& write) {
    const fs::path whole(path);
    const std::string name = whole.filename().string();
    if (name.empty() || name == "." || name == "..") return Reason(EISDIR);
    const fs::path folder = whole.has_parent_path() ? whole.parent_path() : fs::path(".");
    const int folderFd    = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return Reason(errno);
    std::string failure = WriteWholeFile(folderFd, name, mode, write);
    ::close(folderFd);
    return failure;
}

std::string WriteNamedFile(const std::string& path, mode_t mode, std::string_view bytes) {
    return WriteNamedFile(path, mode, [bytes](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? std::string()
                                                                                : Reason(errno);
    });
}

std::string WriteNamedFile(const std::string& path, mode_t mode, const StreamWriter& write) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a FIFO keeps no file to replace; a folder fails to open.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return Reason(errno);
        return WriteAndClose(file, write);
    }
    std::error_code unresolved;
    fs::path target = path;
    if (fs::is_symlink(target, unresolved)) target = fs::canonical(path, unresolved);
    if (unresolved) target = path;
    return WriteWholeFile(target.string(), mode, write);
}

}  // namespace ctecka::output
