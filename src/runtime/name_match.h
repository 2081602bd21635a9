#pragma once

// Which entry of a folder a name from a book opens. A book names its files in code page 852
// bytes, as DOS stored them; a copy off a DOS disk may have kept those bytes, renamed them into
// UTF-8, or renamed them into UTF-8 as if they were code page 437 (what Linux's vfat driver
// shows by default). DOS matched names without regard to letter case, with its own upper-case
// table for the accented letters. The rules are pure: a folder of the book and a listing of an
// archive are matched alike.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka {

// How an entry's name spells the name that was asked for, in the order they are preferred.
enum class NameRendering : std::uint8_t {
    SameBytes,    // the very bytes, as DOS stored them
    Utf8,         // the characters of those bytes in code page 852, in UTF-8
    Utf8OfCp437,  // the characters the same bytes have in code page 437, in UTF-8
};

enum class NameCase : std::uint8_t {
    Exact,  // spelt exactly so
    Ascii,  // in other case, of ASCII letters only
    Czech,  // in other case, of accented letters of code page 852 too (ř for Ř)
};

struct NameMatch {
    std::size_t entry       = 0;  // its index in the listing
    NameRendering rendering = NameRendering::SameBytes;
    NameCase letterCase     = NameCase::Exact;

    // Matched by the rules that hold on the disk DOS wrote: the very bytes, the case of ASCII
    // letters aside. Anything else only a copy's renaming explains.
    [[nodiscard]] bool Plain() const {
        return rendering == NameRendering::SameBytes && letterCase != NameCase::Czech;
    }
    friend bool operator==(const NameMatch&, const NameMatch&) = default;
};

// How `entryName` answers `wanted` (one part of a name, between the "\"s, in code page 852
// bytes): in the first rendering in which it answers at all; nullopt when it does not answer.
// The entry's index is left 0.
std::optional<NameMatch> MatchEntryName(std::string_view wanted, std::string_view entryName);

// Every entry of `listing` that answers `wanted`, the one to open first: by rendering in the
// order above, and within one rendering the exact spelling first, then the others in byte order
// of their names.
std::vector<NameMatch> MatchingEntries(std::string_view wanted,
                                       std::span<const std::string> listing);

// The keys an entry's name answers by: each rendering of it in code page 852 bytes, in
// capitals. MatchEntryName(wanted, entry) answers exactly when WantedNameKey(wanted) is one of
// them, so a listing filed by these keys finds the entries that answer a name without
// matching every other.
std::vector<std::string> EntryNameKeys(std::string_view entryName);
std::string WantedNameKey(std::string_view wanted);

// The entry that `wanted` opens in `listing`, and how it matched; nullopt for none.
std::optional<NameMatch> MatchName(std::string_view wanted, std::span<const std::string> listing);

}  // namespace ctecka
