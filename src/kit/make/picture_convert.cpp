#include "kit/make/picture_convert.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "output/whole_file.h"

namespace ctecka::kit {
namespace {

int Distance(const PaletteEntry& colour, int red, int green, int blue) {
    const int dr = colour.red - red;
    const int dg = colour.green - green;
    const int db = colour.blue - blue;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

float Clamp(float value) {
    return std::clamp(value, 0.0F, 255.0F);
}

// The error of a pixel still to come, per colour component.
using Error = std::array<float, 3>;

void Spread(std::vector<Error>& row, int x, const Error& error, float weight) {
    if (x < 0 || x >= static_cast<int>(row.size())) return;
    for (std::size_t k = 0; k < 3; ++k) row[static_cast<std::size_t>(x)][k] += error[k] * weight;
}

}  // namespace

std::uint8_t NearestColour(const PaletteChoice& choice, int red, int green, int blue) {
    int best         = std::numeric_limits<int>::max();
    std::size_t pick = 0;
    for (std::size_t i = 0; i < choice.colours.size(); ++i) {
        const int distance = Distance(choice.colours[i], red, green, blue);
        if (distance < best) {
            best = distance;
            pick = i;
        }
    }
    return static_cast<std::uint8_t>(choice.firstNumber + static_cast<int>(pick));
}

std::vector<std::uint8_t> MapToPalette(const RgbaImage& image, const PaletteChoice& choice,
                                       bool dither) {
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(image.height));
    std::vector<Error> current(width, Error{});
    std::vector<Error> next(width, Error{});
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* rgba = &image.rgba[(y * width + x) * 4];
            std::uint8_t& out        = pixels[y * width + x];
            if (rgba[3] < 128) {
                out = 0;  // transparent: the page shows through, and no error travels
                continue;
            }
            Error wanted{};
            for (std::size_t k = 0; k < 3; ++k) {
                wanted[k] = Clamp(static_cast<float>(rgba[k]) + (dither ? current[x][k] : 0.0F));
            }
            out = NearestColour(choice, static_cast<int>(wanted[0] + 0.5F),
                                static_cast<int>(wanted[1] + 0.5F),
                                static_cast<int>(wanted[2] + 0.5F));
            if (!dither) continue;
            const PaletteEntry& got =
                choice.colours[static_cast<std::size_t>(out - choice.firstNumber)];
            const Error error{wanted[0] - got.red, wanted[1] - got.green, wanted[2] - got.blue};
            const int at = static_cast<int>(x);
            Spread(current, at + 1, error, 7.0F / 16);
            Spread(next, at - 1, error, 3.0F / 16);
            Spread(next, at, error, 5.0F / 16);
            Spread(next, at + 1, error, 1.0F / 16);
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), Error{});
    }
    return pixels;
}

std::vector<std::uint8_t> EncodePictureFile(int width, int height,
                                            const std::vector<std::uint8_t>& pixels) {
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return {};
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF),
        static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF)};
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

std::string WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string error = output::WriteNamedFile(
        path, 0666, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return error.empty() ? error : path + ": " + error;
}

}  // namespace ctecka::kit
