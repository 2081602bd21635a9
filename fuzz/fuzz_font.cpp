// The font loader over a font image that is the fuzz input, then every code drawn at places
// that include the last cell of the page grid and positions that wrap.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "display/font.h"
#include "resources/picture.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

// The atlas byte the file gives for (column, row): its byte, or 26 past its end.
std::uint8_t ExpectedAtlasByte(std::string_view file, std::size_t column, std::size_t row) {
    const std::size_t at = 4 + row * kAtlasColumns + column;
    return at < file.size() ? static_cast<std::uint8_t>(file[at]) : std::uint8_t{26};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    ResetCore();
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    folder.Write("FONTY.OBR", file);
    RunLikeEntry([] {
        TextStream& stream = machine.SharedStream;
        AbortUnless(stream.Open("FONTY.OBR"), "cannot open the font image");
        LoadFontAtlas(stream);
        stream.Close();
    });
    for (std::size_t row = 0; row < kAtlasRows; ++row) {
        for (std::size_t column = 0; column < kAtlasColumns; ++column) {
            AbortUnless(machine.FontAtlas[column][row] == ExpectedAtlasByte(file, column, row),
                        "an atlas byte differs from the file");
        }
    }
    constexpr std::uint16_t kPlaces[][2] = {{304, 182}, {65535, 65535}};
    for (int code = 0; code < 256; ++code) {
        for (const auto& place : kPlaces) {
            DrawGlyph(static_cast<std::uint8_t>(code), place[0], place[1]);
        }
    }
    return 0;
}
