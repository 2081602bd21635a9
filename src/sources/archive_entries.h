#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ctecka::sources {

// Where an archive's reader puts the entries it reads, one at a time. Only virtual calls cross
// it, so the archive module that reads them takes nothing from the program it serves.
//
// An archive is read twice: once to list its entries, when no file is started and every entry
// is passed, and once to unpack the entries of the book, the others passed. An entry is passed
// without reading it where the format allows; where it does not (a compressed stream, a solid
// block), its bytes are read and counted with Pass.
class ArchiveEntries {
  public:
    ArchiveEntries()                                 = default;
    ArchiveEntries(const ArchiveEntries&)            = delete;
    ArchiveEntries& operator=(const ArchiveEntries&) = delete;

    // A folder entry. False when the entry is skipped or the unpacking must stop.
    virtual bool AddFolder(std::string_view name) = 0;
    // Starts the regular file an entry names. False when the entry is passed, as AddFolder.
    virtual bool StartFile(std::string_view name) = 0;
    // Adds bytes to the file started last; false when the unpacking must stop.
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Ends the file started last; false when it cannot be written.
    virtual bool EndFile() = 0;
    // A hard link with no data of its own: `name` gets the bytes of the file `linked` names,
    // unpacked before. False when it is skipped or the unpacking must stop.
    virtual bool AddHardLink(std::string_view name, std::string_view linked) = 0;
    // After the data of a hard link that carries them, written as the file `name`: the names
    // of the same file before it, left empty, get its bytes.
    virtual void FillEarlierLinks(std::string_view name, std::string_view linked) = 0;
    // Counts bytes of an entry that were read only to get past it; false when the unpacking
    // must stop.
    virtual bool Pass(std::size_t size) = 0;
    // Notes an entry that is not unpacked, and why: a link, a device.
    virtual void Skip(std::string_view name, std::string_view why) = 0;
    // Stops the unpacking with `message`; the first message stays.
    virtual void Fail(std::string message) = 0;
    // Whether the unpacking has been stopped.
    [[nodiscard]] virtual bool Stopped() const = 0;
    // Whether this reading only lists the entries.
    [[nodiscard]] virtual bool Listing() const = 0;
    // Whether every entry wanted has been read: the rest of the archive need not be.
    [[nodiscard]] virtual bool Finished() const = 0;

  protected:
    ~ArchiveEntries() = default;
};

}  // namespace ctecka::sources
