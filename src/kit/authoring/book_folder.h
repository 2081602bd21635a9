#pragma once

// The book folder that `build` and `new` write: every file is written whole under a name of
// its own and renamed into place, and nothing is written or read through a link, so that
// nothing outside the folder is touched whatever the folder holds. The files are put in place
// all together once every one of them is written and on the disk: until then the book is as
// it was, and a failure on the way (a full disk) leaves it so.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ctecka::kit {

class BookFolder {
  public:
    BookFolder() = default;
    ~BookFolder();
    BookFolder(const BookFolder&)            = delete;
    BookFolder& operator=(const BookFolder&) = delete;

    // Opens the folder `path`, never through a link in its last part; with `make` it is made
    // first (not its parents) when it is missing, without it a missing folder reads as an empty
    // one. It is the folder written from then on, whatever its path comes to name. Each returns
    // an error text, empty on success.
    std::string Open(const std::string& path, bool make);
    // The open folder; -1 when it is missing.
    [[nodiscard]] int Descriptor() const { return fd; }
    // The file `name` ("TEXTY/P2") of the folder as it is, when it is a regular file of at most
    // `limit` bytes reached through no link; nullopt otherwise.
    std::optional<std::vector<std::uint8_t>> Read(const std::string& name, std::size_t limit) const;
    // Whether everything in the folder is one of `files` (regular files, "TEXTY/P2") or of
    // `folders` ("TEXTY"), listed through no link; false when anything else is there or a folder
    // cannot be listed. A missing book holds nothing.
    [[nodiscard]] bool HoldsOnly(const std::set<std::string>& files,
                                 const std::set<std::string>& folders) const;
    // Makes the folder `name` and the folders above it where they are missing.
    std::string MakeFolder(const std::string& name);
    // Writes the file `name`, its folders made where they are missing: a new file beside it,
    // whole and on the disk, which takes its place at Commit.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes);
    // Removes the file `name` at Commit when it is a regular file or a link (never what a link
    // leads to).
    std::string Remove(const std::string& name);
    // Puts every file written in its place, then removes the files to be removed.
    std::string Commit();
    // Removes the files written and the folders made, the book folder among them: the folder is
    // as it was before. Done when the folder is closed without a Commit.
    void Discard();
    // Whether the system failed a write, a rename or a removal, not the book refused one.
    [[nodiscard]] bool OutputFailed() const { return outputFailed; }

  private:
    // The folder that holds `name`, opened beneath the book without following a link, and the
    // last part of `name`; with `madeFolders`, missing folders are made and noted there. -1
    // with `error` set, and `refused` when the book refused it (a link or a file on the way, a
    // name that is not plain) rather than the system failed.
    int OpenParent(const std::string& name, std::vector<std::string>* madeFolders,
                   std::string& last, std::string& error, bool& refused) const;
    // The folder that holds `name` for writing, its folders made; notes a system failure.
    int OpenParentToWrite(const std::string& name, std::string& last, std::string& error);
    // "cannot write BOOK/NAME: " and the system's reason `why`; notes the failure.
    std::string CannotWrite(const std::string& name, const std::string& why);

    struct Pending {
        std::string name;
        std::string hidden;
    };

    std::string path{};
    int fd       = -1;
    int parentFd = -1;                   // the folder that holds it, to remove it from
    std::string lastPart{};              // its name there
    bool madeFolder = false;             // the book folder itself was made by Open
    std::vector<std::string> made{};     // the folders made inside, in the order they were made
    std::vector<Pending> written{};      // the files written, under their hidden names
    std::vector<std::string> removed{};  // the files to be removed
    bool outputFailed = false;
};

}  // namespace ctecka::kit
