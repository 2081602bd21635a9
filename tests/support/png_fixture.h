#pragma once

#include <cstdint>
#include <string>

namespace ctecka::testing {

// The bytes of a PNG of a single pixel whose header claims `width` x `height` pixels: a file of
// about seventy bytes, with every checksum right.
std::string PngClaiming(std::uint32_t width, std::uint32_t height);

}  // namespace ctecka::testing
