/*
 * Walks the directory trees of an ISO 9660 image through the `read` callback and returns a message
 * for the first record found out of place. The volume descriptors give the root directories, which
 * start a stack of extents; checking a sector pushes the folders it names onto the same stack, so
 * the walk needs no recursion. Extents already visited are passed over, which ends loops, so an
 * empty result means that no damage was met within the bounds below.
 */
#include "sources/iso_directories.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "l10n/translate.h"

namespace ctecka::sources {
namespace {

constexpr std::size_t kSector            = 2048;
constexpr std::uint64_t kFirstDescriptor = 16;
constexpr int kMostDescriptors           = 64;
// Bounds on the walk, far beyond any disc of books: past them the rest goes unchecked.
constexpr std::size_t kMostDirectories = 65536;
constexpr std::uint64_t kMostSectors   = 65536;

// Where a directory's records lie.
struct Extent {
    std::uint32_t sector;
    std::uint32_t size;
    auto operator<=>(const Extent&) const = default;
};

std::uint32_t Little32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Through unsigned char, since a signed char of 0x80 would widen to 0xFFFFFF80 and spoil
        // the higher bytes.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The root directories of the trees the volume descriptors name.
std::vector<Extent> RootDirectories(const ReadImage& read) {
    std::vector<Extent> roots;
    for (std::uint64_t i = 0; i < kMostDescriptors; ++i) {
        const std::string descriptor = read((kFirstDescriptor + i) * kSector, kSector);
        // An image without descriptors gives no roots, and so no damage.
        if (descriptor.size() < kSector || descriptor.compare(1, 5, "CD001") != 0) break;
        const auto type = static_cast<unsigned char>(descriptor[0]);
        if (type == 255) break;
        if (type == 1 || type == 2) {
            // The root's own directory record begins at byte 156 of the descriptor, with sector
            // and size at the offsets that CheckSector uses.
            roots.push_back({Little32(descriptor, 156 + 2), Little32(descriptor, 156 + 10)});
        }
    }
    return roots;
}

// Checks the records of one sector of a directory (`used` bytes of it belong to the
// directory), adding the folders they name to `found`.
std::string CheckSector(std::string_view sector, std::size_t used, std::vector<Extent>& found) {
    for (std::size_t at = 0; at < used;) {
        const auto length = static_cast<unsigned char>(sector[at]);
        if (length == 0) {
            const bool zeros = std::all_of(sector.begin() + static_cast<std::ptrdiff_t>(at),
                                           sector.begin() + static_cast<std::ptrdiff_t>(used),
                                           [](char c) { return c == 0; });
            return zeros ? "" : Translated("a directory's records stop before its end");
        }
        // 33 fixed bytes and at least one of the name; this also keeps the reads below within
        // `used` and makes the loop advance.
        if (length < 34 || at + length > used)
            return Translated("a directory record out of its place");
        const auto nameLength = static_cast<unsigned char>(sector[at + 32]);
        if (33u + nameLength > length)
            return Translated("a directory record longer than its place");
        const bool folder = (static_cast<unsigned char>(sector[at + 25]) & 2) != 0;
        // The one-byte names 0 and 1 are the directory itself and its parent, not folders to
        // descend into.
        const bool self   = nameLength == 1 && static_cast<unsigned char>(sector[at + 33]) <= 1;
        if (folder && !self) found.push_back({Little32(sector, at + 2), Little32(sector, at + 10)});
        at += length;
    }
    return {};
}

}  // namespace

std::string IsoDirectoryDamage(const ReadImage& read) {
    std::vector<Extent> waiting = RootDirectories(read);
    std::set<Extent> seen;
    std::uint64_t sectors = 0;
    while (!waiting.empty() && seen.size() < kMostDirectories && sectors < kMostSectors) {
        const Extent directory = waiting.back();
        waiting.pop_back();
        if (!seen.insert(directory).second) continue;
        for (std::uint64_t done = 0; done < directory.size && sectors < kMostSectors;
             done += kSector, ++sectors) {
            const std::string sector =
                read(std::uint64_t{directory.sector} * kSector + done, kSector);
            if (sector.size() < kSector)
                return Translated("a directory lies past the end of the image");
            // A directory of 5000 bytes is checked as 2048, 2048 and 904 bytes.
            const auto used =
                static_cast<std::size_t>(std::min<std::uint64_t>(kSector, directory.size - done));
            std::string damage = CheckSector(sector, used, waiting);
            if (!damage.empty()) return damage;
        }
    }
    return {};
}

}  // namespace ctecka::sources
