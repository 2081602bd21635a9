#pragma once

#include <string>
#include <string_view>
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
    BookFolder(BookFolder&& other) noexcept : openat2Enabled(other.openat2Enabled), fd(other.fd) {
        other.fd = -1;
    }
    BookFolder& operator=(BookFolder&& other) noexcept;

    // Takes ownership of `directoryFd`; -1 closes the current one.
    void SetRoot(int directoryFd);
    [[nodiscard]] int Fd() const { return fd; }

    // Cleared by tests to resolve every name as on kernels without openat2.
    bool openat2Enabled = true;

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

}  // namespace ctecka
