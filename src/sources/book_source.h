#pragma once

// Where a book is read from: a folder as it is, or an archive or a disk image unpacked into a
// private folder that is removed when the book is closed. The reader and the tools read the
// folder that comes out through the same confined resolution, whichever it was.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/exit_codes.h"
#include "sources/unpack_folder.h"

namespace ctecka::sources {

// What the user named on the command line.
struct SourceRequest {
    std::string path{};    // a folder, an archive or a disk image
    std::string inside{};  // --book: the folder inside it that is the book; "" to find it
    UnpackLimits limits{};
    UnpackInterrupted interrupted{};  // none: the unpacking runs to its end
};

// The options as given, limits in MiB.
struct SourceOptions {
    std::string inside{};
    std::uint64_t fileMiB = 64;
    std::uint64_t bookMiB = 512;

    [[nodiscard]] SourceRequest Request(const std::string& path) const {
        return {.path   = path,
                .inside = inside,
                .limits = {.fileBytes = fileMiB * kMiB, .bookBytes = bookMiB * kMiB}};
    }
};

// Exit code when a book passes an unpacking limit, as for any input that cannot be read.
inline constexpr int kPastUnpackLimit = kNoInput;

// A book ready to be read from `folder`, or the reason there is none.
struct OpenedBook {
    std::string folder{};
    std::optional<PrivateFolder> unpacked{};  // where an archive or image was unpacked
    std::vector<std::string> skipped{};       // entries that were not unpacked, and why
    std::string error{};                      // empty when there is a book
    bool overLimit = false;                   // the error is a limit that was passed
};

// Opens the book the user named. For an archive or an image, the book is its top folder when
// that holds a start page, else the one folder inside that holds one; several such folders are
// an error that lists them, unless `inside` chooses one. The entries are listed first, and
// only those of the book's folder are unpacked.
OpenedBook OpenBookSource(const SourceRequest& request);

// The folders beneath `folderFd` that hold a start page, as paths inside it ("" for itself
// first when it holds one; then depth first, in name order).
std::vector<std::string> FoldersWithStartPage(int folderFd);

}  // namespace ctecka::sources
