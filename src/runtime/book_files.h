#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/name_match.h"

namespace ctecka {

// The folder of the book being read, as an open O_DIRECTORY descriptor that it owns: every name
// a book gives is resolved inside it.
class BookFolder {
  public:
    BookFolder() = default;
    ~BookFolder() { Close(); }
    BookFolder(const BookFolder&)            = delete;
    BookFolder& operator=(const BookFolder&) = delete;
    BookFolder(BookFolder&& other) noexcept
        : openat2Enabled(other.openat2Enabled),
          keepListings(other.keepListings),
          listings(std::move(other.listings)),
          keptRootPath(std::move(other.keptRootPath)),
          keptOpens(std::move(other.keptOpens)),
          fd(other.fd) {
        other.fd = -1;
    }
    BookFolder& operator=(BookFolder&& other) noexcept;

    // Takes ownership of `directoryFd`; -1 closes the current one.
    void SetRoot(int directoryFd);
    [[nodiscard]] int Fd() const { return fd; }

    // Cleared by tests to resolve every name as on kernels without openat2.
    bool openat2Enabled = true;

    // The names of one folder of the book, as listed, each filed under the keys it answers
    // by (EntryNameKeys, name_match.h), so that the search matches only those that answer.
    struct Listing {
        std::vector<std::string> names;
        std::unordered_multimap<std::string, std::size_t> byKey;  // index into `names`
    };
    // Set by a tool that reads a whole book, which does not change while it is read: each
    // folder is then listed once, the first time the search looks into it, and the search
    // looks at that listing from then on. The reader lists a folder at every search, as a
    // book may change while it is read. A new root forgets the listings.
    bool keepListings = false;
    std::map<std::string, Listing> listings;  // by the folder's path in the book
    // Where the kernel says the root is, kept by such a tool on its first look; "" until then.
    std::string keptRootPath;
    // What a name opened, kept by such a tool: where the kernel says the file is ("" for
    // nothing) and which file it is.
    struct OpenedFile {
        std::string path;
        std::uint64_t device = 0;
        std::uint64_t inode  = 0;
    };
    std::unordered_map<std::string, OpenedFile> keptOpens;

  private:
    void Close();
    int fd = -1;
};

// The book root of the machine: takes ownership of `directoryFd`; -1 closes the current one.
void SetBookRoot(int directoryFd);
// Opens `path` (relative to the working directory) as the book root; false when it is no folder.
bool OpenBookRoot(const std::string& path);
int BookRootFd();

// Opens a file named the DOS way, read-only: "\" or "/" between folders, each part matched
// against the real entries by MatchName (name_match.h), only the first 79 bytes used, a byte 0
// ending the name. A name that is absolute, carries a drive letter, climbs out of the book,
// follows a link out of it or names anything but a regular file fails like a missing file; a
// folder, a FIFO or a device is never opened. Returns a descriptor, or -1 with errno ENOENT
// whatever the reason (EBADF before a book root is set): the reader treats every failure alike.
int OpenBookFile(std::string_view name);
// The same in `book`, which need not be the machine's.
int OpenBookFile(BookFolder& book, std::string_view name);

// The path inside the book that `name` resolves to ("TEXTY/p2" for "texty\P2"), or empty
// when it names nothing that `OpenBookFile` would open.
std::string ResolveBookName(std::string_view name);

// The entries of one folder that could answer one part of a name, the one opened first.
struct NameCandidates {
    std::vector<std::string> entries{};
    std::vector<NameMatch> matches{};  // indices into `entries`, in the order of preference
};

// One part of a name as the search of its folder finds it.
struct NamePartCandidates {
    std::string folder{};  // the path inside the book searched, "" for the book itself
    std::string part{};    // the part as the name gives it
    NameCandidates candidates{};
};

// For tools that tell how a name is found: each part of `name` that is searched for ("." and
// ".." are not), with every entry of its folder that answers it, up to the last part or the
// first that nothing answers. Empty when the name cannot name a file.
std::vector<NamePartCandidates> MatchBookNameParts(std::string_view name);

// For tools that list a book's folders: `path` is a path inside the book as its folders spell
// it ("TEXTY/sub", "" for the book itself), "/" between folders and no DOS rules, resolved
// beneath the book root as OpenBookFile resolves: ".." above the book and links out of it
// fail. OpenBookFolder opens a folder read-only, for reading its entries, and nothing else;
// LocateBookEntry gives an O_PATH descriptor of whatever is there, which opens nothing. Each
// returns a descriptor, or -1 with errno set.
int OpenBookFolder(const std::string& path);
int LocateBookEntry(const std::string& path);

// For a tool that keeps listings (BookFolder::keepListings) and has listed the book's folder
// `path` ("" for the book itself) whole: its entries' `names`, which the search then uses
// instead of listing the folder again.
void KeepBookListing(const std::string& path, const std::vector<std::string>& names);

}  // namespace ctecka
