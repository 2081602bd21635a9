// The reader of the fonts authors bring (PSF, gzip-compressed or not, and BDF) over the fuzz
// input, then the font image built from what it read. A font that is read has one cell size:
// every glyph has exactly its height in rows, no row is wider than its width.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/make/font_image.h"
#include "kit/make/font_source.h"
#include "runtime/machine.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

void CheckFont(const kit::BitmapFont& font) {
    if (!font.error.empty()) return;
    AbortUnless(font.width >= 1 && font.width <= 32, "a glyph width outside 1-32");
    AbortUnless(font.height >= 1 && font.height <= 256, "a glyph height outside 1-256");
    AbortUnless(font.glyphs.size() <= 256, "more glyphs than code page 852 has characters");
    const std::uint64_t widest = std::uint64_t{1} << font.width;
    for (const auto& [character, rows] : font.glyphs) {
        AbortUnless(rows.size() == static_cast<std::size_t>(font.height),
                    "a glyph of another height than the font's");
        for (const std::uint32_t row : rows) {
            AbortUnless(row < widest, "a glyph row wider than the font");
        }
    }
    const kit::FontImage image = kit::BuildFontImage(font, {{1, 2, 3}, {4}, 5, 1});
    AbortUnless(image.bytes.size() == 4 + kAtlasColumns * kAtlasRows,
                "a font image of another size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    CheckFont(kit::ReadFontSource(bytes));
    CheckFont(kit::ReadBdfFont(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
