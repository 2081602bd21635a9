#include "sources/book_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "l10n/translate.h"
#include "runtime/book_files.h"
#include "runtime/book_layout.h"
#include "runtime/machine.h"
#include "runtime/name_match.h"
#include "sources/archive_unpack.h"
#include "sources/disk_image.h"

namespace ctecka::sources {
namespace {

// Whether the reader would find its start page in the folder `folderFd`: the reader's own open
// answers, in that folder as a book of its own.
bool HoldsStartPage(int folderFd) {
    BookFolder folder;
    folder.SetRoot(dup(folderFd));
    folder.openat2Enabled = wiring.book.openat2Enabled;
    const int page        = OpenBookFile(folder, book::kStartFile);
    if (page >= 0) close(page);
    return page >= 0;
}

// The names of the folders in `folderFd`, in name order; never a link.
std::vector<std::string> SubFolders(int folderFd) {
    std::vector<std::string> names;
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name == "." || name == "..") continue;
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void CollectStartPages(int folderFd, const std::string& path, std::vector<std::string>& found) {
    if (HoldsStartPage(folderFd)) found.push_back(path);
    for (const std::string& name : SubFolders(folderFd)) {
        const int sub =
            openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        CollectStartPages(sub, path.empty() ? name : path + "/" + name, found);
        close(sub);
    }
}

}  // namespace

std::vector<std::string> FoldersWithStartPage(int folderFd) {
    std::vector<std::string> found;
    CollectStartPages(folderFd, "", found);
    return found;
}

namespace {

// The folder `inside` names beneath `folderFd`, each part matched as the reader matches the
// parts of a name; "" when there is none.
std::string FindFolderInside(int folderFd, const std::string& inside, std::string& error) {
    const auto parts = EntryParts(inside);
    if (!parts) {
        error = Filled(Translated("--book %s leads out of the book"), inside.c_str());
        return {};
    }
    std::string path;
    int folder = dup(folderFd);
    for (const std::string& part : *parts) {
        const std::vector<std::string> folders = SubFolders(folder);
        const std::optional<NameMatch> match   = MatchName(part, folders);
        const std::string found                = match ? folders[match->entry] : "";
        const int next                         = found.empty() ? -1
                                                               : openat(folder, found.c_str(),
                                                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        if (next < 0) {
            error = Filled(Translated("--book %s: no such folder inside"), inside.c_str());
            return {};
        }
        folder = next;
        path += "/" + found;
    }
    close(folder);
    return path;
}

// Where the book lies in the unpacked folder, as a path inside it ("" for the top):
// `inside`, or the one folder with a start page.
std::string LocateBook(const SourceRequest& request, OpenedBook& book) {
    const int root = book.unpacked->Fd();
    if (!request.inside.empty()) return FindFolderInside(root, request.inside, book.error);
    const std::vector<std::string> found = FoldersWithStartPage(root);
    if (found.size() == 1 && !found.front().empty()) return "/" + found.front();
    if (found.size() <= 1 || found.front().empty()) return {};
    std::string books;
    for (const std::string& path : found) books += (books.empty() ? "" : " ") + ShownName(path);
    book.error =
        Filled(Translated("holds several books: %s; --book PATH chooses one"), books.c_str());
    return {};
}

// The parts of a path inside the unpacked folder ("/A/B").
std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at + 1), path.size());
        parts.push_back(path.substr(at + 1, end - at - 1));
        at = end;
    }
    return parts;
}

// Ends `book` with the error that stopped `target`, if one did.
bool Failed(const UnpackTarget& target, OpenedBook& book) {
    book.skipped = target.Skipped();
    if (target.Error().empty()) return false;
    book.error     = target.Error();
    book.overLimit = target.OverLimit();
    book.unpacked.reset();
    return true;
}

// Lists the entries with `unpack` into a new private folder, finds the book among them and
// unpacks it with `unpack` again.
template <typename Unpack>
OpenedBook Unpacked(const SourceRequest& request, Unpack&& unpack) {
    OpenedBook book;
    book.unpacked = PrivateFolder::Make(book.error);
    if (!book.unpacked) return book;
    UnpackTarget target(book.unpacked->Fd(), request.limits, request.interrupted);
    unpack(target);
    if (Failed(target, book)) return book;
    const std::string path = LocateBook(request, book);
    if (!book.error.empty()) return book;
    target.UnpackOnly(PartsOf(path));
    unpack(target);
    if (!Failed(target, book)) book.folder = book.unpacked->Path() + path;
    return book;
}

bool HoldsBook(const OpenedBook& book) {
    return book.unpacked && !FoldersWithStartPage(book.unpacked->Fd()).empty();
}

// The first FAT file system of the image that holds a book, else the first one.
OpenedBook FromDiskImage(const SourceRequest& request, int fd,
                         const std::vector<std::uint64_t>& starts) {
    std::optional<OpenedBook> first;
    for (const std::uint64_t start : starts) {
        OpenedBook book =
            Unpacked(request, [&](UnpackTarget& target) { UnpackDiskImage(fd, start, target); });
        if (book.overLimit) return book;
        if (HoldsBook(book)) return book;
        if (!first) first = std::move(book);
    }
    return std::move(*first);
}

OpenedBook FromFolder(const SourceRequest& request) {
    OpenedBook book{.folder = request.path};
    if (request.inside.empty()) return book;
    const int fd = open(request.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return book;  // the reader reports a folder it cannot open
    const std::string path = FindFolderInside(fd, request.inside, book.error);
    close(fd);
    if (book.error.empty()) book.folder = request.path + path;
    return book;
}

}  // namespace

OpenedBook OpenBookSource(const SourceRequest& request) {
    struct stat info {};
    if (stat(request.path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return FromFolder(request);
    }
    if (!S_ISREG(info.st_mode)) {
        return {.error = Translated("neither a folder, nor an archive, nor a disk image")};
    }
    const int fd = open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {.error = Filled(Translated("cannot open it: %s"), std::strerror(errno))};
    const std::vector<std::uint64_t> starts = FatFileSystems(fd);
    const auto fromArchive                  = [&] {
        return Unpacked(request, [&](UnpackTarget& target) {
            UnpackArchiveFile("/proc/self/fd/" + std::to_string(fd), target);
        });
    };
    OpenedBook book = starts.empty() ? fromArchive() : FromDiskImage(request, fd, starts);
    // A file whose first sector only looks like a partition table (an ISO 9660 image made to
    // boot from a disk too, an archive by chance) is read as an archive when that holds a book.
    if (!starts.empty() && !book.overLimit && !HoldsBook(book)) {
        OpenedBook archived = fromArchive();
        if (archived.overLimit || HoldsBook(archived)) book = std::move(archived);
    }
    close(fd);
    return book;
}

}  // namespace ctecka::sources
