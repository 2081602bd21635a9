/*
 * Folds bytes into a running 64-bit digest and turns a map of paths and digest pairs into
 * tab-separated text and back. The text and number overloads of Add both end in the byte overload,
 * which holds the one mixing step. Add returns the object so that calls chain, and their order is
 * part of the result.
 */
#include "kit/authoring/build_record.h"

#include <charconv>
#include <cstdio>

namespace ctecka::kit {

Digest& Digest::Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        value ^= byte;
        value *= 0x100000001B3ULL;
    }
    return *this;
}

Digest& Digest::Add(std::string_view text) {
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" feeds
    // other bytes than "a" then "bc".
    Add(static_cast<std::uint64_t>(text.size()));
    return Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Digest& Digest::Add(std::uint64_t number) {
    std::uint8_t bytes[8];
    // Lowest byte first, whatever the byte order of the host, so a number adds the same bytes on
    // any machine.
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
    return Add(std::span<const std::uint8_t>(bytes));
}

std::uint64_t DigestOf(std::span<const std::uint8_t> bytes) {
    return Digest{}.Add(bytes).Value();
}

std::string FormatBuildRecord(const BuildRecord& record) {
    std::string text;
    for (const auto& [path, entry] : record) {
        // Two tabs, 32 hex digits, the newline and the closing zero take 36 bytes.
        char digests[40];
        std::snprintf(digests, sizeof digests, "\t%016llx\t%016llx\n",
                      static_cast<unsigned long long>(entry.inputs),
                      static_cast<unsigned long long>(entry.output));
        text += path + digests;
    }
    return text;
}

BuildRecord ParseBuildRecord(std::string_view text) {
    BuildRecord record;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at                          = end + 1;
        const std::size_t first     = line.find('\t');
        const std::size_t second    = line.find('\t', first + 1);
        // Without a tab, first + 1 wraps to 0 and the second search finds nothing either.
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        RecordEntry entry;
        const std::string_view inputs = line.substr(first + 1, second - first - 1);
        const std::string_view output = line.substr(second + 1);
        const auto a =
            std::from_chars(inputs.data(), inputs.data() + inputs.size(), entry.inputs, 16);
        const auto b =
            std::from_chars(output.data(), output.data() + output.size(), entry.output, 16);
        if (a.ec != std::errc() || b.ec != std::errc()) continue;
        // When a path comes twice, the later line wins.
        record[std::string(line.substr(0, first))] = entry;
    }
    return record;
}

}  // namespace ctecka::kit
