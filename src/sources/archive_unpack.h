#pragma once

// Archives of every kind libarchive reads (ZIP, LHA/LZH, 7z, tar and its compressions,
// ISO 9660, CAB, ...), unpacked entry by entry into an UnpackTarget.

#include <cstddef>
#include <string>

#include "sources/unpack_folder.h"

namespace ctecka::sources {

// Unpacks the archive file at `path`; a damaged or unknown archive stops `target` with a
// message.
void UnpackArchiveFile(const std::string& path, UnpackTarget& target);

// The same for an archive held in memory: the path that the fuzz target drives.
void UnpackArchiveBytes(const void* data, std::size_t size, UnpackTarget& target);

}  // namespace ctecka::sources
