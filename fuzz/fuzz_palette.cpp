// The palette reader over both files with the reading state they share. The input is the
// length of "FONT.PAL" (two bytes, high byte first), that many bytes of it, and then
// "GRAFIKA.PAL".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

void LoadPaletteFile(const BoundedString& name, int first, int last) {
    TextStream& stream = machine.SharedStream;
    AbortUnless(stream.Open(name), "cannot open a palette file");
    LoadPaletteRange(stream, first, last);
    stream.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const FuzzFolder folder;
    ResetCore();
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t fontLength = std::min<std::size_t>(data[0] * 256u + data[1], rest.size());
    folder.Write("FONT.PAL", rest.substr(0, fontLength));
    folder.Write("GRAFIKA.PAL", rest.substr(fontLength));
    RunLikeEntry([] {
        LoadPaletteFile("FONT.PAL", 0, 24);
        LoadPaletteFile("GRAFIKA.PAL", 25, 255);
        ProgramPalette();
    });
    return 0;
}
