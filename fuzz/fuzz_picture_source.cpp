// The picture decoders of ctecka-kit build. The first byte chooses the name the file goes by
// (its extension, checked against the format, or none); the rest is the file. A picture
// decodes whole, within the limit, or gives an error and nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kit/make/picture_read.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr std::array<const char*, 7> kNames = {"P.png", "P.jpg",  "P.gif", "P.bmp",
                                                          "P.tga", "P.JPEG", "P"};
    const std::string name                             = kNames[data[0] % kNames.size()];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    RgbaImage image;
    kit::PictureSize fileSize;
    const std::string error =
        kit::ReadPictureSource(name, file, image, kit::kPictureSourceLimit, {320, 200}, &fileSize);
    if (!error.empty()) {
        AbortUnless(error.starts_with(name + ": "), "an error names the file");
        AbortUnless(image.width == 0 && image.height == 0 && image.rgba.empty(),
                    "a picture with an error leaves nothing");
        return 0;
    }
    const auto width  = static_cast<std::uint64_t>(image.width);
    const auto height = static_cast<std::uint64_t>(image.height);
    AbortUnless(width > 0 && height > 0, "a picture has pixels");
    AbortUnless(width <= kit::kPictureSourceLimit.side && height <= kit::kPictureSourceLimit.side &&
                    width * height <= kit::kPictureSourceLimit.pixels,
                "a picture within the limit");
    AbortUnless(image.rgba.size() == width * height * 4, "every pixel decoded");
    AbortUnless(fileSize.width >= image.width && fileSize.height >= image.height,
                "a picture decoded at most at the size of its file");
    return 0;
}
