#include "kit/authoring/book_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "l10n/translate.h"
#include "output/whole_file.h"

namespace ctecka::kit {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> PartsOf(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        parts.push_back(name.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

bool IsPlainPart(const std::string& part) {
    return !part.empty() && part != "." && part != "..";
}

}  // namespace

BookFolder::~BookFolder() {
    Discard();
    if (fd >= 0) ::close(fd);
    if (parentFd >= 0) ::close(parentFd);
}

std::string BookFolder::Open(const std::string& folderPath, bool make) {
    path = folderPath;
    if (fd >= 0) ::close(fd);
    if (parentFd >= 0) ::close(parentFd);
    fd = parentFd = -1;
    // "a/b/" is the folder "b" of "a": a trailing separator would follow a link in its place.
    std::string clean = folderPath;
    while (clean.size() > 1 && clean.ends_with('/')) clean.pop_back();
    const std::size_t slash = clean.rfind('/');
    const std::string above = slash == std::string::npos ? "." : clean.substr(0, slash + 1);
    lastPart                = slash == std::string::npos ? clean : clean.substr(slash + 1);
    if (lastPart.empty()) lastPart = ".";  // the root folder
    // The folders above may be links the user made; the book folder itself never is.
    parentFd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0 && !make && errno == ENOENT) return {};
    if (parentFd < 0 && make) outputFailed = true;
    if (parentFd < 0) {
        return (make ? Filled(Translated("cannot write %s"), path.c_str()) : path) + ": " +
               std::strerror(errno);
    }
    if (make && ::mkdirat(parentFd, lastPart.c_str(), 0777) == 0) {
        madeFolder = true;
    } else if (make && errno != EEXIST) {
        outputFailed = true;
        return Filled(Translated("cannot write %s"), path.c_str()) + ": " + std::strerror(errno);
    }
    fd = ::openat(parentFd, lastPart.c_str(), kFolderFlags);
    if (fd < 0 && !make && errno == ENOENT) return {};
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat status {};
        const bool link =
            ::fstatat(parentFd, lastPart.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode);
        return path + (link ? ": a link, not the book's folder: name the folder it leads to"
                            : ": not a folder");
    }
    if (fd < 0) return path + ": " + std::strerror(errno);
    return {};
}

int BookFolder::OpenParent(const std::string& name, std::vector<std::string>* madeFolders,
                           std::string& last, std::string& error, bool& refused) const {
    const std::vector<std::string> parts = PartsOf(name);
    refused                              = false;
    if (fd < 0) {
        error = path + ": the folder is not open";
        return -1;
    }
    int folder = ::dup(fd);
    std::string inside;
    for (std::size_t i = 0; i < parts.size() && folder >= 0; ++i) {
        if (!IsPlainPart(parts[i])) {
            error   = name + ": not a plain name of the book";
            refused = true;
            ::close(folder);
            return -1;
        }
        if (i + 1 == parts.size()) {
            last = parts[i];
            return folder;
        }
        inside += (inside.empty() ? "" : "/") + parts[i];
        int next = ::openat(folder, parts[i].c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && madeFolders != nullptr) {
            const bool madeNow = ::mkdirat(folder, parts[i].c_str(), 0777) == 0;
            if (madeNow) madeFolders->push_back(inside);
            if (madeNow || errno == EEXIST) next = ::openat(folder, parts[i].c_str(), kFolderFlags);
        }
        if (next < 0) {
            refused = errno == ELOOP || errno == ENOTDIR;
            error   = path + "/" + name + ": " +
                    (refused ? std::string(Translated("a folder on the way is a link or a file"))
                             : std::string(std::strerror(errno)));
        }
        ::close(folder);
        folder = next;
    }
    return -1;
}

int BookFolder::OpenParentToWrite(const std::string& name, std::string& last, std::string& error) {
    bool refused     = false;
    const int folder = OpenParent(name, &made, last, error, refused);
    if (folder < 0 && !refused) outputFailed = true;
    return folder;
}

std::string BookFolder::CannotWrite(const std::string& name, const std::string& why) {
    outputFailed            = true;
    const std::string place = path + "/" + name;
    return Filled(Translated("cannot write %s"), place.c_str()) + ": " + why;
}

std::optional<std::vector<std::uint8_t>> BookFolder::Read(const std::string& name,
                                                          std::size_t limit) const {
    std::string last, error;
    bool refused     = false;
    const int folder = OpenParent(name, nullptr, last, error, refused);
    if (folder < 0) return std::nullopt;
    const int file = ::openat(folder, last.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (file < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::vector<std::uint8_t>> bytes;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= limit) {
        bytes.emplace(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t got = ::read(file, bytes->data() + done, bytes->size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done != bytes->size()) bytes.reset();  // it changed while read, or failed
    }
    ::close(file);
    return bytes;
}

namespace {

// Whether the folder `folder` (its descriptor, taken over) at `inside` ("" for the book) and
// everything below it is one of `files` or `folders`.
bool FolderHoldsOnly(int folder, const std::string& inside, const std::set<std::string>& files,
                     const std::set<std::string>& folders) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool only = true;
    errno     = 0;
    while (const dirent* entry = only ? ::readdir(listing) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = inside.empty() ? name : inside + "/" + name;
        struct stat status {};
        if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            only = false;
        } else if (S_ISREG(status.st_mode)) {
            only = files.contains(path);
        } else if (S_ISDIR(status.st_mode) && folders.contains(path)) {
            const int below = ::openat(::dirfd(listing), name.c_str(), kFolderFlags);
            only            = below >= 0 && FolderHoldsOnly(below, path, files, folders);
        } else {
            only = false;
        }
        errno = 0;
    }
    if (errno != 0) only = false;
    ::closedir(listing);
    return only;
}

}  // namespace

bool BookFolder::HoldsOnly(const std::set<std::string>& files,
                           const std::set<std::string>& folders) const {
    if (fd < 0) return true;
    const int folder = ::openat(fd, ".", kFolderFlags);  // a listing of its own, from the start
    return folder >= 0 && FolderHoldsOnly(folder, "", files, folders);
}

std::string BookFolder::MakeFolder(const std::string& name) {
    std::string last, error;
    const int folder = OpenParentToWrite(name, last, error);
    if (folder < 0) return error;
    const bool madeNow = ::mkdirat(folder, last.c_str(), 0777) == 0;
    if (madeNow) made.push_back(name);
    if (!madeNow && errno != EEXIST) {
        error = CannotWrite(name, std::strerror(errno));
    } else if (const int opened = ::openat(folder, last.c_str(), kFolderFlags); opened >= 0) {
        ::close(opened);
    } else {
        error = path + "/" + name + ": a link or a file stands where the folder belongs";
    }
    ::close(folder);
    return error;
}

std::string BookFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::string last, error;
    const int folder = OpenParentToWrite(name, last, error);
    if (folder < 0) return error;
    std::string hidden;
    error = output::WriteHiddenFile(
        folder, last, 0666,
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), hidden);
    ::close(folder);
    if (!error.empty()) return CannotWrite(name, error);
    written.push_back({name, hidden});
    return {};
}

std::string BookFolder::Remove(const std::string& name) {
    removed.push_back(name);
    return {};
}

std::string BookFolder::Commit() {
    std::string failure;
    for (const Pending& file : written) {
        std::string last, error;
        bool refused     = false;
        const int folder = OpenParent(file.name, nullptr, last, error, refused);
        if (folder < 0) {
            if (failure.empty()) failure = CannotWrite(file.name, error);
            continue;
        }
        // A link in the file's place is replaced, never followed.
        error = failure.empty() ? output::PutHiddenFileInPlace(folder, file.hidden, last)
                                : std::string();
        if (!failure.empty()) ::unlinkat(folder, file.hidden.c_str(), 0);
        if (!error.empty()) failure = CannotWrite(file.name, error);
        ::close(folder);
    }
    written.clear();
    made.clear();
    madeFolder = false;
    // After a failed rename the files that were to go stay: more of the book is as it was.
    if (!failure.empty()) removed.clear();
    for (const std::string& name : removed) {
        std::string last, error;
        bool refused     = false;
        const int folder = OpenParent(name, nullptr, last, error, refused);
        if (folder < 0) continue;  // its folder is gone: so is the file
        struct stat status {};
        if (::fstatat(folder, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) &&
            ::unlinkat(folder, last.c_str(), 0) != 0 && failure.empty()) {
            failure = CannotWrite(name, std::strerror(errno));
        }
        ::close(folder);
    }
    removed.clear();
    return failure;
}

void BookFolder::Discard() {
    for (const Pending& file : written) {
        std::string last, error;
        bool refused = false;
        if (const int folder = OpenParent(file.name, nullptr, last, error, refused); folder >= 0) {
            ::unlinkat(folder, file.hidden.c_str(), 0);
            ::close(folder);
        }
    }
    // Inner folders first; each is empty again, and one that is not stays.
    for (auto folder = made.rbegin(); fd >= 0 && folder != made.rend(); ++folder) {
        ::unlinkat(fd, folder->c_str(), AT_REMOVEDIR);
    }
    if (madeFolder && fd >= 0) {
        // Only the folder made, when its name still holds it: its path may name another now.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 &&
            ::fstatat(parentFd, lastPart.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            ::unlinkat(parentFd, lastPart.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
        fd = -1;
    }
    written.clear();
    made.clear();
    removed.clear();
    madeFolder = false;
}

}  // namespace ctecka::kit
