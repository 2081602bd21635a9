#pragma once

// Archives of every kind libarchive reads (ZIP, LHA/LZH, 7z, tar and its compressions,
// ISO 9660, CAB, ...), unpacked entry by entry. The programs read them through the archive
// module, loaded only for a book that is a file (archive_module.h), so that a book in a
// folder never loads libarchive and the libraries behind it; tests and the fuzz target link
// the reading itself.

#include <cstddef>
#include <string>

#include "sources/archive_entries.h"

namespace ctecka::sources {

// Unpacks the archive file at `path`; a damaged or unknown archive stops `target` with a
// message, as an archive module that cannot be loaded does.
void UnpackArchiveFile(const std::string& path, ArchiveEntries& target);

// The same for an archive held in memory: the path that the fuzz target drives.
void UnpackArchiveBytes(const void* data, std::size_t size, ArchiveEntries& target);

}  // namespace ctecka::sources
