#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ctecka::sources {

// Where an archive's reader puts the entries it reads, one at a time. Only virtual calls cross
// it, so the archive module that reads them takes nothing from the program it serves.
class ArchiveEntries {
  public:
    ArchiveEntries()                                 = default;
    ArchiveEntries(const ArchiveEntries&)            = delete;
    ArchiveEntries& operator=(const ArchiveEntries&) = delete;

    // A folder entry. False when the entry is skipped or the unpacking must stop.
    virtual bool AddFolder(std::string_view name) = 0;
    // Starts the regular file an entry names. False as AddFolder.
    virtual bool StartFile(std::string_view name) = 0;
    // Adds bytes to the file started last; false when the unpacking must stop.
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Ends the file started last; false when it cannot be written.
    virtual bool EndFile() = 0;
    // Notes an entry that is not unpacked, and why: a link, a device.
    virtual void Skip(std::string_view name, std::string_view why) = 0;
    // Stops the unpacking with `message`; the first message stays.
    virtual void Fail(std::string message) = 0;
    // Whether the unpacking has been stopped.
    [[nodiscard]] virtual bool Stopped() const = 0;

  protected:
    ~ArchiveEntries() = default;
};

}  // namespace ctecka::sources
