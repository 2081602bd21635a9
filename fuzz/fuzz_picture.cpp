// The picture drawer. The input is x and y (two bytes each, high byte first) and then the
// picture file. Pictures of moderate size are checked against drawing pixel by pixel.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resources/picture.h"
#include "runtime/machine.h"
#include "support.h"
#include "support/picture_reference.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

constexpr std::uint64_t kLargestChecked = 1u << 20;

std::uint16_t TwoBytes(const std::uint8_t* data) {
    return static_cast<std::uint16_t>(data[0] * 256 + data[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const FuzzFolder folder;
    ResetCore();
    const std::uint16_t x = TwoBytes(data);
    const std::uint16_t y = TwoBytes(data + 2);
    const std::string_view file(reinterpret_cast<const char*>(data + 4), size - 4);
    folder.Write("OBRAZKY/PIC", file);

    // Something on the screen already, so that transparent pixels show.
    for (std::size_t i = 0; i < machine.FrameWindow.size(); ++i) {
        machine.FrameWindow[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    std::array<std::uint8_t, 65536> expected = machine.FrameWindow;
    RunLikeEntry([&] { DrawPicture("OBRAZKY\\PIC", x, y); });
    if (testing::PixelSteps(file) > kLargestChecked) return 0;
    testing::DrawPictureByPixels(expected, file, x, y);
    AbortUnless(expected == machine.FrameWindow, "the picture differs from drawing pixel by pixel");
    return 0;
}
