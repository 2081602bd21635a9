#pragma once

// The book folder that `build` and `new` write: every file is written whole under a name of
// its own and renamed into place, and nothing is written or read through a link, so that
// nothing outside the folder is touched whatever the folder holds.

#include <cstdint>
#include <optional>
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

    // Opens the folder `path`; with `make` it is made first (not its parents) when it is
    // missing, without it a missing folder reads as an empty one. Each returns an error text,
    // empty on success.
    std::string Open(const std::string& path, bool make);
    // The file `name` ("TEXTY/P2") of the folder as it is, when it is a regular file of at most
    // `limit` bytes reached through no link; nullopt otherwise.
    std::optional<std::vector<std::uint8_t>> Read(const std::string& name, std::size_t limit) const;
    // Makes the folder `name` and the folders above it where they are missing.
    std::string MakeFolder(const std::string& name);
    // Writes the file `name`, its folders made where they are missing: a new file beside it,
    // renamed into its place once whole, so that it is the old file or the whole new one.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes);
    // Removes the file `name` when it is a regular file or a link (never what a link leads to).
    std::string Remove(const std::string& name);

  private:
    // The folder that holds `name`, opened beneath the book without following a link, and the
    // last part of `name`; with `make` missing folders are made. -1 with `error` set.
    int OpenParent(const std::string& name, bool make, std::string& last, std::string& error) const;

    std::string path{};
    int fd = -1;
};

}  // namespace ctecka::kit
