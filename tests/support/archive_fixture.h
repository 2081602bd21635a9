#pragma once

// Archives and disk images made by the tests themselves, from files given byte for byte.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ctecka::testing {

// One entry of an archive: a regular file, unless `kind` says otherwise.
struct ArchiveEntry {
    enum class Kind { File, Folder, SymbolicLink, HardLink, CharacterDevice, Fifo };
    std::string name;        // the bytes stored as its name
    std::string contents{};  // a file's bytes
    Kind kind = Kind::File;
    std::string target{};  // what a link points to
};

// The files of a folder, "/" between folders, links and others left out.
std::vector<ArchiveEntry> FolderEntries(const std::filesystem::path& folder,
                                        const std::string& prefix = "");

// A ZIP of stored files as a DOS archiver writes them: names as the bytes given, the UTF-8 flag
// (bit 11) set or clear as asked.
std::string StoredZip(const std::vector<ArchiveEntry>& entries, bool utf8Flag);

// A ZIP of one file, `name`, of `zeros` zero bytes deflated: a gigabyte in about a megabyte.
std::string ZeroBombZip(const std::string& name, std::uint64_t zeros);

// An archive written by libarchive in `format` ("ustar", "pax", "7zip", "iso9660", "zip",
// "cpio", "xar"), through `filter` ("none", "gzip", "bzip2", "xz", or several: "bzip2,gzip"),
// with the writer's `options`.
std::string LibarchiveArchive(const std::vector<ArchiveEntry>& entries, const std::string& format,
                              const std::string& filter = "none", const std::string& options = "");

// A cpio in the newc format with hard links as archivers write them there: a file that the
// HardLink entries name as their target is stored under each name, with its data only under
// the last one and with none under those before it.
std::string NewcArchive(const std::vector<ArchiveEntry>& entries);

// A XAR of `entries`, libarchive's, whose last file claims `extra` bytes of compressed data
// more than it holds.
std::string XarClaimingMore(const std::vector<ArchiveEntry>& entries, int extra);

// Writes `bytes` to `path`.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// The code page 852 setting for mtools, so that short names are written as DOS wrote them.
// Writes it to `settingsFile`, which MTOOLSRC is then to name.
void UseCp852ForMtools(const std::filesystem::path& settingsFile);

}  // namespace ctecka::testing
