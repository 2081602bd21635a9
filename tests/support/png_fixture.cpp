#include "support/png_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "hosts/png_file.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

// The CRC-32 of PNG chunks (ISO 3309).
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    }
}

}  // namespace

std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string path = (std::filesystem::temp_directory_path() / "ctecka-png-XXXXXX").string();
    const int fd     = mkstemp(path.data());
    if (fd < 0) std::abort();
    close(fd);
    const std::vector<std::uint8_t> rgb(3, 7);
    if (!WriteRgbPng(path, 1, 1, rgb).empty()) std::abort();
    std::string png = ReadWholeFile(path);
    std::filesystem::remove(path);
    // The signature (8), then IHDR: length (4), type (4), width, height and five more bytes of
    // data, and its CRC over type and data.
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    PutBigEndian32(png, 29, Crc32(std::string_view(png).substr(12, 17)));
    return png;
}

}  // namespace ctecka::testing
