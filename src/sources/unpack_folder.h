#pragma once

// The private folder a book from an archive or a disk image is unpacked into, and the one way
// anything is written there: entry by entry, confined to the folder and within the limits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/archive_entries.h"

namespace ctecka::sources {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// How much a book may unpack to: bytes actually written, whatever the headers claim.
struct UnpackLimits {
    std::uint64_t fileBytes = 64 * kMiB;
    std::uint64_t bookBytes = 512 * kMiB;
    // Entries of every kind, so that an archive of empty names cannot fill the folder table.
    std::size_t entries = 65536;
};

// A new folder of its own under $TMPDIR (or /tmp), readable by this user alone, removed with
// everything in it when the object goes. A watcher process removes it too once this process
// has ended, however it ended: killed, it leaves nothing behind either. Its name holds this
// process's number and start time, so that the next run removes it should the watcher have
// been killed too.
class PrivateFolder {
  public:
    // nullopt with `error` set when no folder can be made.
    static std::optional<PrivateFolder> Make(std::string& error);
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return path; }
    // An O_DIRECTORY descriptor of the folder, which everything written is placed beneath.
    [[nodiscard]] int Fd() const { return fd; }

  private:
    PrivateFolder(std::string madePath, int madeFd) : path(std::move(madePath)), fd(madeFd) {}
    void Watch();
    std::string path;
    int fd = -1;
    // The writing end of the pipe the watcher waits on, and the watcher.
    int watchPipe = -1;
    int watcher   = -1;
};

// The folders and name of an entry as the book will hold them: "\" and "/" both part folders,
// "." and empty parts are dropped. nullopt for a name that would lead out of the book: an
// absolute one, one with a drive letter, one with a ".." part.
std::optional<std::vector<std::string>> EntryParts(std::string_view name);

// Whether the unpacking is to stop now (the window the book was dropped on closes): asked
// between blocks and entries.
using UnpackInterrupted = std::function<bool()>;

// Writes the entries of one archive or image beneath a folder, counting what it reads. It is
// read twice (ArchiveEntries): the listing makes the folders and an empty file for each file,
// so that the book's folder is chosen there as in any folder; UnpackOnly then turns it to
// writing the files of that folder alone.
class UnpackTarget final : public ArchiveEntries {
  public:
    UnpackTarget(int folderFd, const UnpackLimits& most, UnpackInterrupted stop = {})
        : root(folderFd), limits(most), interrupted(std::move(stop)) {}
    ~UnpackTarget();
    UnpackTarget(const UnpackTarget&)            = delete;
    UnpackTarget& operator=(const UnpackTarget&) = delete;

    // From now on the entries in `folder` (its parts beneath the root; none for all) are
    // unpacked, the others passed.
    void UnpackOnly(const std::vector<std::string>& folder);

    // Makes the folder an entry names. False when the entry is skipped (noted in Skipped()) or
    // the unpacking must stop (Error()).
    bool AddFolder(std::string_view name) override;
    // Starts the regular file an entry names, replacing an earlier entry of that name. False
    // as AddFolder, and while listing, once the empty file is made.
    bool StartFile(std::string_view name) override;
    // Adds bytes to the file started last; false past a limit, with Error() set.
    bool Write(const char* data, std::size_t size) override;
    // Ends the file started last; false when the system fails the write.
    bool EndFile() override;
    // Makes `name` a copy of the file `linked` names, when that is one of the files unpacked
    // (within the book's folder); else the link is skipped, noted.
    bool AddHardLink(std::string_view name, std::string_view linked) override;
    // Copies the file `name` to the empty files of the names linked with `linked`.
    void FillEarlierLinks(std::string_view name, std::string_view linked) override;
    // Counts bytes read to get past an entry toward the book's limit.
    bool Pass(std::size_t size) override;
    // Notes an entry that is not unpacked: a link, a device, a name that leads out.
    void Skip(std::string_view name, std::string_view why) override;
    // Stops the unpacking with `message`.
    void Fail(std::string message) override { Stop(std::move(message), false); }
    [[nodiscard]] bool Stopped() const override { return !error.empty(); }
    [[nodiscard]] bool Listing() const override { return listing; }
    [[nodiscard]] bool Finished() const override { return !listing && entries >= lastWanted; }

    [[nodiscard]] const std::string& Error() const { return error; }
    [[nodiscard]] bool OverLimit() const { return overLimit; }
    [[nodiscard]] const std::vector<std::string>& Skipped() const { return skipped; }
    [[nodiscard]] std::uint64_t BytesWritten() const { return bookBytes; }

  private:
    // Stops the unpacking, at a limit or otherwise; the first reason stays.
    void Stop(std::string message, bool pastLimit);
    bool CountEntry(std::string_view name);
    // Counts `size` bytes read toward the book's limit; false past it or when interrupted.
    bool CountBookBytes(std::size_t size);
    bool Interrupted();
    // The parts of an entry's name, or nullopt for one that is not unpacked (noted, unless it
    // is only outside the book's folder).
    std::optional<std::vector<std::string>> PartsToUnpack(std::string_view name);
    // Notes an entry that the system refused to make, with its reason.
    void SkipFailed(std::string_view name);
    // Fails with why `name` cannot be unpacked, as errno says.
    void FailToUnpack(std::string_view name);
    int OpenFolderOf(const std::vector<std::string>& parts, std::size_t count);
    // Starts the file `parts` names, replacing one of that name; false, noted, when it cannot.
    bool OpenNewFile(const std::vector<std::string>& parts, std::string_view name);
    // A descriptor to read the file `parts` names, unpacked before; -1 for none.
    int OpenUnpacked(const std::vector<std::string>& parts);
    // Whether `parts` lie in the folder unpacked.
    [[nodiscard]] bool InWantedFolder(const std::vector<std::string>& parts) const;
    // Writes the bytes of the file open as `from` to the file `parts` names.
    bool CopyFile(int from, const std::vector<std::string>& parts, std::string_view name);

    int root;
    UnpackLimits limits;
    UnpackInterrupted interrupted;
    bool listing = true;
    // While listing: each entry with a name that can be unpacked, by its place among the
    // entries (bounded by the limits on entries and names). Then: the folder unpacked, and the
    // place of its last entry.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> listed{};
    std::vector<std::string> wantedFolder{};
    std::size_t lastWanted  = 0;
    std::size_t entries     = 0;
    std::uint64_t bookBytes = 0;
    std::uint64_t fileBytes = 0;
    int file                = -1;
    std::string fileName{};
    std::string error{};
    bool overLimit = false;
    std::vector<std::string> skipped{};
    // The names of each file with hard links, by the name the links give (bounded as entries).
    std::map<std::vector<std::string>, std::vector<std::vector<std::string>>> linkedNames{};
};

// A name from an archive or an image, as a message shows it (ShownText).
std::string ShownName(std::string_view name);

}  // namespace ctecka::sources
