#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ctecka::kit {

// A file of the demo book that is built into the kit.
struct DemoFile {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

// The demo book's FONTY.OBR, FONT.PAL and GRAFIKA.PAL: what `new` starts a book with, and what
// `build` gives a source that has no font or palettes of its own.
std::span<const DemoFile> DemoStartFiles();

// The one of them named `name`; empty when there is none of that name.
std::span<const std::uint8_t> DemoStartFile(std::string_view name);

}  // namespace ctecka::kit
