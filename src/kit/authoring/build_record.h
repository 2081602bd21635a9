#pragma once

// What `build` made of what, kept in the book as .ctecka-build, so that a file whose sources
// and settings did not change is not made again.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace ctecka::kit {

inline constexpr const char* kBuildRecordName = ".ctecka-build";

// A 64-bit FNV-1a digest, for telling files apart (not for security: the worst a collision or
// a forged record can do is leave a file of the book as it was).
class Digest {
  public:
    Digest& Add(std::span<const std::uint8_t> bytes);
    Digest& Add(std::string_view text);
    Digest& Add(std::uint64_t number);
    [[nodiscard]] std::uint64_t Value() const { return value; }

  private:
    std::uint64_t value = 0xCBF29CE484222325ULL;
};

std::uint64_t DigestOf(std::span<const std::uint8_t> bytes);

struct RecordEntry {
    std::uint64_t inputs = 0;  // the digest of what it was made from and how
    std::uint64_t output = 0;  // the digest of the file made
};

// One entry per file of the book that build made, by its path.
using BuildRecord = std::map<std::string, RecordEntry>;

// The record's text: one line "PATH<TAB>INPUTS<TAB>OUTPUT" per file, the digests in hex.
std::string FormatBuildRecord(const BuildRecord& record);
// Reads a record; lines that do not read are passed over, as if the file was not made.
BuildRecord ParseBuildRecord(std::string_view text);

}  // namespace ctecka::kit
