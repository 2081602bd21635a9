#pragma once

// FAT12/16/32 floppy and disk images, read through mtools: the files are listed with mdir and
// each one UnpackTarget wants is copied out with mtype through a pipe, so that every byte and
// every name passes through UnpackTarget, within its limits and confined to its folder. A file
// that is not wanted is never read.

#include <cstdint>
#include <string>
#include <vector>

#include "sources/unpack_folder.h"

namespace ctecka::sources {

// Where the FAT file systems of the image open as `fd` begin, in bytes, in the order they are
// tried: 0 for an image that is one file system (a floppy), else each FAT partition of its
// partition table in turn. Empty when it is no FAT image.
std::vector<std::uint64_t> FatFileSystems(int fd);

// Unpacks the file system that begins `offset` bytes into the image open as `fd`. Names come
// as the image's code page 852 short names and its long names give them; a name that code
// page 852 can spell is written in it, as DOS saw it, any other in UTF-8.
void UnpackDiskImage(int fd, std::uint64_t offset, UnpackTarget& target);

}  // namespace ctecka::sources
