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

// The demo book's sources of those (FONTY.OBR.psf.gz, FONT.PAL.txt, GRAFIKA.PAL.txt) and one
// of its pictures, OBRAZKY/POCITAC.OBR.png: what `new` starts a source folder with.
std::span<const DemoFile> DemoSourceFiles();

// The one of DemoStartFiles named `name`; empty when there is none of that name.
std::span<const std::uint8_t> DemoStartFile(std::string_view name);

}  // namespace ctecka::kit
