#include "runtime/book_files.h"

#include <dirent.h>
#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <linux/openat2.h>
#endif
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
#include "runtime/descriptor.h"
#include "runtime/machine.h"
#include "runtime/name_match.h"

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

// -1 with errno `error`.
int Failing(int error) {
    errno = error;
    return -1;
}

// openat2 with RESOLVE_BENEATH: the kernel refuses absolute paths and absolute links, ".."
// above the root (even where the path comes back into the book after it) and more than 40
// links. -1 with errno ENOSYS when the kernel (or a filter in front of it) does not offer the
// call.
int LocateWithOpenat2(const BookFolder& book, const std::string& path) {
#ifdef __EMSCRIPTEN__
    (void)book;
    (void)path;
    return Failing(ENOSYS);
#else
    if (!book.openat2Enabled) return Failing(ENOSYS);
    open_how how{};
    how.flags   = static_cast<std::uint64_t>(static_cast<unsigned>(WithOpenFlags(O_PATH)));
    how.resolve = static_cast<std::uint64_t>(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    // A ".." walked while anything on the system is renamed makes the kernel give up with
    // EAGAIN, as it cannot be sure where the ".." led; it asks for the lookup to be tried again.
    constexpr int kTries = 64;
    long fd              = -1;
    for (int tries = 0; tries < kTries; ++tries) {
        fd = syscall(SYS_openat2, book.Fd(), path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd < 0 && errno == EPERM) errno = ENOSYS;  // seccomp filters answer EPERM
    return static_cast<int>(fd);
#endif
}

// The most links one lookup follows, as the kernel counts them.
constexpr int kMostLinks = 40;

// Adds the parts of `path` to `pending`, a stack whose top is the next part to walk. A "/" at
// the end asks for a folder: it adds ".", which only a folder can be followed by.
void PushParts(std::string_view path, std::vector<std::string>& pending) {
    if (path.ends_with('/')) pending.emplace_back(".");
    while (!path.empty()) {
        const std::size_t slash = path.rfind('/');
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (start < path.size()) pending.emplace_back(path.substr(start));
        path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// The target of the link that `link` (an O_PATH descriptor of it) is; nullopt if unreadable.
std::optional<std::string> LinkTarget(int link) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(link, "", target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

// Kernels without openat2: the walk that RESOLVE_BENEATH makes, made here one entry at a time
// from the book root. Each entry is taken with O_PATH | O_NOFOLLOW, which opens nothing (a
// device or a FIFO is never touched) and takes a link as itself; a link's target is then walked
// in its place, from the folder that holds the link. The folders walked into are held open, so
// ".." goes back to the folder that the walk came from, the real parent, and ".." at the root
// fails. An absolute link fails wherever it points, and so does a 41st link.
int LocateByWalking(const BookFolder& book, const std::string& path) {
    // An absolute path fails as RESOLVE_BENEATH fails it, whatever it names.
    if (path.starts_with('/')) return Failing(EXDEV);
    std::vector<Descriptor> folders;  // below the root, the deepest last
    std::vector<std::string> pending;
    PushParts(path, pending);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (folders.empty()) return Failing(EXDEV);
            folders.pop_back();
            continue;
        }
        const int folder = folders.empty() ? book.Fd() : folders.back().Get();
        Descriptor entry(openat(folder, part.c_str(), WithOpenFlags(O_PATH | O_NOFOLLOW)));
        struct stat info {};
        if (entry.Get() < 0 || fstat(entry.Get(), &info) != 0) return -1;
        if (S_ISLNK(info.st_mode)) {
            const std::optional<std::string> target = LinkTarget(entry.Get());
            if (!target) return -1;
            if (++links > kMostLinks) return Failing(ELOOP);
            if (target->starts_with('/')) return Failing(EXDEV);
            PushParts(*target, pending);
            continue;
        }
        if (pending.empty()) return entry.Release();
        if (!S_ISDIR(info.st_mode)) return Failing(ENOTDIR);
        folders.push_back(std::move(entry));
    }
    // The walk ended on a folder it had walked into, or on the root itself.
    if (!folders.empty()) return folders.back().Release();
    return openat(book.Fd(), ".", WithOpenFlags(O_PATH));
}

// An O_PATH descriptor of what `path` names beneath the book root, found by the kernel where it
// has openat2 and by the same walk otherwise; -1 when it is not there or lies outside.
int LocateBeneathRoot(const BookFolder& book, const std::string& path) {
    const int fd = LocateWithOpenat2(book, path);
    if (fd >= 0 || errno != ENOSYS) return fd;
    return LocateByWalking(book, path);
}

// The regular file that `located` (an O_PATH descriptor) names, opened for reading through its
// /proc/self/fd link. WebAssembly's in-memory files (emscripten) have no such link, and no
// openat2 either: there the walk above has located every name, and an O_PATH open is a plain
// read-only open, so the located descriptor is the file opened.
int OpenLocatedFile(Descriptor located) {
#ifdef __EMSCRIPTEN__
    return located.Release();
#else
    const std::string link = "/proc/self/fd/" + std::to_string(located.Get());
    return open(link.c_str(), WithOpenFlags(O_RDONLY));
#endif
}

// Opens the regular file at `path` inside the book for reading; -1 for anything else. The
// entry is located with O_PATH, which opens nothing, and its type is read from that descriptor.
// Only a regular file is then opened, and through that descriptor itself: its /proc/self/fd link
// leads to the very file checked, whatever has become of its name since. So nothing but a
// regular file is ever opened, and the file read is the one checked. Links are followed, the
// last part's too (no O_NOFOLLOW): a link that stays inside the book opens what it points to.
int OpenRegularFile(const BookFolder& book, const std::string& path) {
    Descriptor located(LocateBeneathRoot(book, path));
    struct stat info {};
    if (located.Get() < 0 || fstat(located.Get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) return Failing(ENOENT);
    return OpenLocatedFile(std::move(located));
}

// Opens the folder at `path` inside the book for reading its entries; -1 for anything else.
// Opening "." from the located descriptor fails for anything but a folder, before any open.
int OpenFolder(const BookFolder& book, const std::string& path) {
    const Descriptor located(LocateBeneathRoot(book, path));
    if (located.Get() < 0) return -1;
    return openat(located.Get(), ".", WithOpenFlags(O_RDONLY | O_DIRECTORY));
}

// Files `names`, the whole listing of the book's folder `path`, for the search.
void KeepListing(BookFolder& book, const std::string& path, const std::vector<std::string>& names) {
    BookFolder::Listing listing;
    listing.names = names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::string& key : EntryNameKeys(names[i])) listing.byKey.emplace(std::move(key), i);
    }
    book.listings.insert_or_assign(path, std::move(listing));
}

// The listing of `directory` kept for the search, made on its first use; nullptr when the
// folder cannot be listed (which is not kept: it is tried again the next time).
const BookFolder::Listing* KeptListing(BookFolder& book, const std::string& directory) {
    auto& listings = book.listings;
    if (const auto kept = listings.find(directory); kept != listings.end()) return &kept->second;
    const int fd = OpenFolder(book, directory.empty() ? "." : directory);
    if (fd < 0) return nullptr;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return nullptr;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    KeepListing(book, directory, names);
    return &listings.at(directory);
}

// The entries of a kept listing that answer `part`: those filed under its key, in the order
// of the listing.
NameCandidates KeptCandidates(const BookFolder::Listing& listing, const std::string& part) {
    NameCandidates candidates;
    const auto [first, last] = listing.byKey.equal_range(WantedNameKey(part));
    std::vector<std::size_t> found;
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const std::size_t index : found) candidates.entries.push_back(listing.names[index]);
    candidates.matches = MatchingEntries(part, candidates.entries);
    return candidates;
}

// The entries of `directory` (a path inside the book, "" for its root) that answer `part`,
// the one to open first; none when the folder cannot be read. Only the entries that answer are
// kept, so a folder of any size costs no more than they do.
NameCandidates FindCandidates(BookFolder& book, const std::string& directory,
                              const std::string& part) {
    if (book.keepListings) {
        const BookFolder::Listing* listing = KeptListing(book, directory);
        return listing != nullptr ? KeptCandidates(*listing, part) : NameCandidates{};
    }
    NameCandidates candidates;
    const int fd = OpenFolder(book, directory.empty() ? "." : directory);
    if (fd < 0) return candidates;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return candidates;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        if (MatchEntryName(part, entryName)) candidates.entries.emplace_back(entryName);
    }
    candidates.matches = MatchingEntries(part, candidates.entries);
    return candidates;
}

// The real entry of `directory` that `part` opens.
std::optional<std::string> FindEntry(BookFolder& book, const std::string& directory,
                                     const std::string& part) {
    if (part == "." || part == "..") return part;
    const NameCandidates candidates = FindCandidates(book, directory, part);
    if (candidates.matches.empty()) return std::nullopt;
    return candidates.entries[candidates.matches.front().entry];
}

}  // namespace

BookFolder& BookFolder::operator=(BookFolder&& other) noexcept {
    if (this != &other) {
        Close();
        fd             = other.fd;
        openat2Enabled = other.openat2Enabled;
        keepListings   = other.keepListings;
        listings       = std::move(other.listings);
        keptRootPath   = std::move(other.keptRootPath);
        keptOpens      = std::move(other.keptOpens);
        other.fd       = -1;
    }
    return *this;
}

void BookFolder::SetRoot(int directoryFd) {
    Close();
    fd = directoryFd;
    listings.clear();
    keptRootPath.clear();
    keptOpens.clear();
}

void BookFolder::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

void SetBookRoot(int directoryFd) {
    wiring.book.SetRoot(directoryFd);
}

bool OpenBookRoot(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    SetBookRoot(fd);
    return true;
}

int BookRootFd() {
    return wiring.book.Fd();
}

namespace {

// Whether a name split into its parts can name a file at all: not "TEXTY\" alone, not "\\"
// twice, no drive letter.
bool CanNameAFile(const std::vector<std::string>& parts) {
    if (IsDriveLetter(parts.front())) return false;
    return std::none_of(parts.begin(), parts.end(),
                        [](const std::string& part) { return part.empty(); });
}

std::string ResolveParts(BookFolder& book, const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        const auto entry = FindEntry(book, path, part);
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
// spelling has a small letter where that one has a capital, and sorts after it. That holds for
// ASCII letters only (Č sorts after č in code page 852), so a last part with any other byte is
// left to the search. That path, or "" to leave the name to the search.
std::string CapitalSpelling(const BookFolder& book, const std::vector<std::string>& parts) {
    std::vector<std::string> capitals = parts;
    for (std::string& part : capitals) part = AsciiUpper(part);
    const bool allAscii = std::none_of(parts.back().begin(), parts.back().end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
    });
    if (!allAscii || !std::equal(parts.begin(), parts.end() - 1, capitals.begin()) ||
        parts.back() == capitals.back()) {
        return {};
    }
    // Not even a dangling link may have the exact name, or the search would take it. The
    // folder is the capital path's own, which is looked up inside the book before it is used.
    struct stat entry {};
    if (fstatat(book.Fd(), JoinParts(parts).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT) {
        return {};
    }
    return JoinParts(capitals);
}

}  // namespace

std::string ResolveBookName(std::string_view name) {
    BookFolder& book                     = wiring.book;
    const std::vector<std::string> parts = SplitDosName(name);
    return CanNameAFile(parts) ? ResolveParts(book, parts) : std::string();
}

int OpenBookFile(std::string_view name) {
    return OpenBookFile(wiring.book, name);
}

int OpenBookFile(BookFolder& book, std::string_view name) {
    if (book.Fd() < 0) {
        errno = EBADF;
        return -1;
    }
    const std::vector<std::string> parts = SplitDosName(name);
    if (!CanNameAFile(parts)) {
        errno = ENOENT;
        return -1;
    }
    // With the folders' listings kept, the search costs no more than a try: it is made at once.
    if (book.keepListings) {
        const std::string found = ResolveParts(book, parts);
        const int fd            = found.empty() ? -1 : OpenRegularFile(book, found);
        if (fd < 0) errno = ENOENT;
        return fd;
    }
    // A name spelt exactly as in the book needs no search of its folders: an exact match wins
    // at every step of the search anyway. Nor does one whose last part is in capitals there.
    int fd = OpenRegularFile(book, JoinParts(parts));
    if (fd < 0) {
        const std::string capitals = CapitalSpelling(book, parts);
        if (!capitals.empty()) fd = OpenRegularFile(book, capitals);
    }
    if (fd < 0) {
        const std::string found = ResolveParts(book, parts);
        if (!found.empty()) fd = OpenRegularFile(book, found);
    }
    if (fd < 0) errno = ENOENT;
    return fd;
}

std::vector<NamePartCandidates> MatchBookNameParts(std::string_view name) {
    BookFolder& book                     = wiring.book;
    const std::vector<std::string> parts = SplitDosName(name);
    std::vector<NamePartCandidates> steps;
    if (!CanNameAFile(parts)) return steps;
    std::string path;
    for (const std::string& part : parts) {
        std::string entry = part;
        if (part != "." && part != "..") {
            NamePartCandidates step{.folder = path, .part = part};
            step.candidates = FindCandidates(book, path, part);
            if (step.candidates.matches.empty()) break;
            entry = step.candidates.entries[step.candidates.matches.front().entry];
            steps.push_back(std::move(step));
        }
        if (!path.empty()) path.push_back('/');
        path.append(entry);
    }
    return steps;
}

int OpenBookFolder(const std::string& path) {
    return OpenFolder(wiring.book, path.empty() ? "." : path);
}

void KeepBookListing(const std::string& path, const std::vector<std::string>& names) {
    KeepListing(wiring.book, path, names);
}

int LocateBookEntry(const std::string& path) {
    return LocateBeneathRoot(wiring.book, path.empty() ? "." : path);
}

}  // namespace ctecka
