/*
 * Decides which entries of a folder or archive listing answer a wanted name. An entry's name is
 * turned into code page 852 bytes under each rendering in turn, and those bytes are compared with
 * the wanted ones, first exactly and then with case folded. MatchName takes the front of the
 * sorted list that MatchingEntries builds, so the sort order decides which file is opened. The key
 * functions express the same matching as plain equality of capitals, so a change to the renderings
 * or the case rules must be made on both sides. No state is kept between calls.
 */
#include "runtime/name_match.h"

#include <algorithm>
#include <tuple>

#include "runtime/ascii.h"
#include "runtime/cp437.h"
#include "runtime/cp852.h"

namespace ctecka {
namespace {

// The bytes a UTF-8 name stands for in a code page; nullopt when it is no well-formed UTF-8 or
// holds a character the code page lacks.
template <typename ToCodePage>
std::optional<std::string> BytesOfUtf8(std::string_view name, ToCodePage toCodePage) {
    std::string bytes;
    for (std::size_t at = 0; at < name.size();) {
        // DecodeUtf8 moves `at` past the character it reads, which is why the loop has no step of
        // its own.
        const std::optional<char32_t> character = DecodeUtf8(name, at);
        if (!character) return std::nullopt;
        const std::optional<std::uint8_t> byte = toCodePage(*character);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

// The code page 852 bytes that an entry's name stands for, read in `rendering`.
std::optional<std::string> BytesOf(std::string_view entryName, NameRendering rendering) {
    switch (rendering) {
        case NameRendering::SameBytes:
            return std::string(entryName);
        case NameRendering::Utf8:
            return BytesOfUtf8(entryName, UnicodeToCp852);
        case NameRendering::Utf8OfCp437:
            return BytesOfUtf8(entryName, UnicodeToCp437);
    }
    return std::nullopt;
}

// Tries the narrowest rule first, so the result names the least folding that makes the two equal.
std::optional<NameCase> CaseMatch(std::string_view wanted, std::string_view bytes) {
    if (bytes == wanted) return NameCase::Exact;
    if (SameIgnoringAsciiCase(bytes, wanted)) return NameCase::Ascii;
    if (bytes.size() == wanted.size() && Cp852Upper(bytes) == Cp852Upper(wanted)) {
        return NameCase::Czech;
    }
    return std::nullopt;
}

}  // namespace

std::optional<NameMatch> MatchEntryName(std::string_view wanted, std::string_view entryName) {
    // The first rendering that answers wins: a plain ASCII name gives the same bytes in all three
    // and so reports SameBytes. An entry shown as "ⁿ" in UTF-8 is byte 0xFC in code page 437,
    // which is "Ř" in code page 852, so it answers a wanted "Ř" only in the last one.
    for (const NameRendering rendering :
         {NameRendering::SameBytes, NameRendering::Utf8, NameRendering::Utf8OfCp437}) {
        const std::optional<std::string> bytes = BytesOf(entryName, rendering);
        if (!bytes) continue;
        if (const std::optional<NameCase> letterCase = CaseMatch(wanted, *bytes)) {
            return NameMatch{.rendering = rendering, .letterCase = *letterCase};
        }
    }
    return std::nullopt;
}

std::vector<NameMatch> MatchingEntries(std::string_view wanted,
                                       std::span<const std::string> listing) {
    std::vector<NameMatch> matches;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (std::optional<NameMatch> match = MatchEntryName(wanted, listing[i])) {
            // Must be set before the sort, whose order looks the name up in the listing by this
            // index.
            match->entry = i;
            matches.push_back(*match);
        }
    }
    // Ascii and Czech matches rank alike here, behind an exact one; the index comes last so that
    // equal names still sort the same way each time.
    const auto order = [&](const NameMatch& match) {
        return std::make_tuple(match.rendering, match.letterCase != NameCase::Exact,
                               std::string_view(listing[match.entry]), match.entry);
    };
    std::sort(matches.begin(), matches.end(),
              [&](const NameMatch& a, const NameMatch& b) { return order(a) < order(b); });
    return matches;
}

// Every case match (exact, ASCII, Czech) is an equality of the bytes in capitals: Cp852Upper
// takes the ASCII letters to capitals too, byte for byte.
std::vector<std::string> EntryNameKeys(std::string_view entryName) {
    std::vector<std::string> keys;
    for (const NameRendering rendering :
         {NameRendering::SameBytes, NameRendering::Utf8, NameRendering::Utf8OfCp437}) {
        if (const std::optional<std::string> bytes = BytesOf(entryName, rendering)) {
            // Equal keys are not merged: an ASCII name yields the same key three times.
            keys.push_back(Cp852Upper(*bytes));
        }
    }
    return keys;
}

std::string WantedNameKey(std::string_view wanted) {
    return Cp852Upper(wanted);
}

std::optional<NameMatch> MatchName(std::string_view wanted, std::span<const std::string> listing) {
    const std::vector<NameMatch> matches = MatchingEntries(wanted, listing);
    if (matches.empty()) return std::nullopt;
    return matches.front();
}

}  // namespace ctecka
