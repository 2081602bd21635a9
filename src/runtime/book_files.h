#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Opens a file named the DOS way, read-only: "\" or "/" between folders, letters matched
// without regard to case against the real entries, only the first 79 bytes used, a byte 0
// ending the name. A name that is absolute, carries a drive letter, climbs out of the book,
// follows a link out of it or names anything but a regular file fails like a missing file; a
// folder, a FIFO or a device is never opened. Returns a descriptor, or -1 with errno ENOENT
// whatever the reason (EBADF before a book root is set): the reader treats every failure alike.
int OpenBookFile(std::string_view name);

// The entry of a folder's `listing` that one part of a name (`wanted`) opens: its exact spelling
// first, else, of the spellings that differ from it only in letter case, the first in byte
// order; nullopt when none does. The one rule that matches a part of a name, for the book's
// folders and for any other listing of a book's entries.
std::optional<std::string> MatchEntryName(std::string_view wanted,
                                          const std::vector<std::string>& listing);

// The path inside the book that `name` resolves to ("TEXTY/p2" for "texty\P2"), or empty
// when it names nothing that `OpenBookFile` would open.
std::string ResolveBookName(std::string_view name);

// For tools that list a book's folders: `path` is a path inside the book as its folders spell
// it ("TEXTY/sub", "" for the book itself), "/" between folders and no DOS rules, resolved
// beneath the book root as OpenBookFile resolves: ".." above the book and links out of it
// fail. OpenBookFolder opens a folder read-only, for reading its entries, and nothing else;
// LocateBookEntry gives an O_PATH descriptor of whatever is there, which opens nothing. Each
// returns a descriptor, or -1 with errno set.
int OpenBookFolder(const std::string& path);
int LocateBookEntry(const std::string& path);

}  // namespace ctecka
