#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ctecka::sources {

// Up to `size` bytes of an image from `offset`; fewer past its end.
using ReadImage = std::function<std::string(std::uint64_t offset, std::size_t size)>;

// Why the directories of an ISO 9660 image do not hold together, or "" when they do. Each
// directory of each tree (the primary one, Joliet's) is walked record by record: a record must
// lie within its sector, and after a record of length 0, which ends the records of a sector,
// nothing but zeros may follow. libarchive ends a directory's listing quietly at such a place,
// so that the files after it would be missing without a word.
std::string IsoDirectoryDamage(const ReadImage& read);

}  // namespace ctecka::sources
