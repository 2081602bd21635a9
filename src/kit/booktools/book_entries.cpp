#include "kit/booktools/book_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "runtime/book_files.h"
#include "runtime/machine.h"

namespace ctecka::kit {
namespace {

// The path the kernel gives for what `fd` is, absolute; empty when it gives none.
std::string KernelPath(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length   = readlink(link.c_str(), path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return {};
    return std::string(path, static_cast<std::size_t>(length));
}

// Where the kernel says the book root is; kept while a tool that keeps listings reads it.
std::string RootPath() {
    if (!wiring.book.keepListings) return KernelPath(BookRootFd());
    if (wiring.book.keptRootPath.empty()) wiring.book.keptRootPath = KernelPath(BookRootFd());
    return wiring.book.keptRootPath;
}

// Where what `fd` is lies in the book, and which file it is; an empty path when the kernel
// gives no path inside the book for it.
BookFile Identify(int fd) {
    BookFile file;
    struct stat info {};
    if (fstat(fd, &info) != 0) return file;
    file.id                  = {static_cast<std::uint64_t>(info.st_dev), info.st_ino};
    const std::string root   = RootPath();
    const std::string path   = KernelPath(fd);
    const std::string prefix = root == "/" ? root : root + "/";
    if (!root.empty() && path.starts_with(prefix)) file.path = path.substr(prefix.size());
    return file;
}

}  // namespace

namespace {

BookFile OpenAndIdentify(std::string_view name) {
    const int fd = OpenBookFile(name);
    if (fd < 0) return {};
    BookFile file = Identify(fd);
    close(fd);
    // A path longer than the kernel gives back: the name as the search resolves it.
    if (file.path.empty()) file.path = ResolveBookName(name);
    return file;
}

}  // namespace

BookFile FileOpenedBy(std::string_view name) {
    if (!wiring.book.keepListings) return OpenAndIdentify(name);
    // The book does not change while the tool reads it: each name is opened once.
    auto& kept = wiring.book.keptOpens;
    if (const auto found = kept.find(std::string(name)); found != kept.end()) {
        return {found->second.path, {found->second.device, found->second.inode}};
    }
    const BookFile file = OpenAndIdentify(name);
    kept.emplace(std::string(name),
                 BookFolder::OpenedFile{file.path, file.id.device, file.id.inode});
    return file;
}

int ReadBookFolder(const std::string& folder, std::vector<BookEntry>& entries) {
    const int fd = OpenBookFolder(folder);
    if (fd < 0) return errno;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        const int error = errno;
        close(fd);
        return error;
    }
    for (;;) {
        errno               = 0;
        const dirent* found = readdir(dir.get());
        if (found == nullptr) return errno;
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        BookEntry entry{.path = folder.empty() ? name : folder + "/" + name};
        struct stat own {};
        entry.link = fstatat(dirfd(dir.get()), found->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISLNK(own.st_mode);
        // Whatever the entry leads to is looked up from the book root again, confined to it.
        const int located = LocateBookEntry(entry.path);
        struct stat info {};
        if (located >= 0 && fstat(located, &info) == 0) {
            entry.folder  = S_ISDIR(info.st_mode);
            entry.regular = S_ISREG(info.st_mode);
            if (entry.folder || entry.regular) {
                const BookFile file = Identify(located);
                entry.real          = file.path;
                entry.id            = file.id;
            }
        }
        if (located >= 0) close(located);
        entries.push_back(std::move(entry));
    }
}

}  // namespace ctecka::kit
