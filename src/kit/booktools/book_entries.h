#pragma once

// The files and folders of the open book as the reader's own resolution reaches them: which
// file a name opens, and what the book's folders hold, listed without ever leaving the book.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// Which file a descriptor is: its device and inode. Two names are one file exactly when what
// they open has one identity.
struct FileId {
    std::uint64_t device                                  = 0;
    std::uint64_t inode                                   = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// A file of the book as the reader's open finds it.
struct BookFile {
    std::string path{};  // where it really is in the book, "/" between folders; empty for none
    FileId id{};
};

// The file that OpenBookFile opens for `name`, named by the path the kernel gives back for the
// descriptor: the target of a link as the kernel took it, ".." after a link included
// ("TEXTY\D\..\P2" is "X/P2" when TEXTY/D leads to X/SUB). Empty when it opens nothing.
BookFile FileOpenedBy(std::string_view name);

// One entry of a folder of the book.
struct BookEntry {
    std::string path{};    // as listed, "/" between folders: "TEXTY/sub/P5"
    bool folder  = false;  // a folder, or a link to one inside the book
    bool link    = false;  // a symbolic link
    bool regular = false;  // a regular file, or a link to one inside the book
    // What it leads to inside the book, when it is a folder or a regular file: where that
    // really is, and which it is. A link out of the book leads nowhere.
    std::string real{};
    FileId id{};
};

// Adds the entries of the book's folder `folder` (a path as listed, "" for the book itself)
// to `entries`. The folder is opened beneath the book root as the reader opens its files, and
// each entry is looked at the same way. 0, or the errno that stopped the listing; what it
// listed up to there is kept.
int ReadBookFolder(const std::string& folder, std::vector<BookEntry>& entries);

}  // namespace ctecka::kit
