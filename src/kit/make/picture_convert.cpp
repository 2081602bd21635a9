#include "kit/make/picture_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// A colour in CIE L*a*b* (D65), where distances are about as the eye sees them.
using Lab = std::array<float, 3>;

float LinearComponent(float value) {
    const float c = value / 255.0F;
    return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
}

Lab ToLab(float red, float green, float blue) {
    const float r = LinearComponent(red), g = LinearComponent(green), b = LinearComponent(blue);
    const auto f = [](float t) {
        return t > 216.0F / 24389 ? std::cbrt(t) : (24389.0F / 27 * t + 16) / 116;
    };
    const float x = f((0.4124F * r + 0.3576F * g + 0.1805F * b) / 0.95047F);
    const float y = f(0.2126F * r + 0.7152F * g + 0.0722F * b);
    const float z = f((0.0193F * r + 0.1192F * g + 0.9505F * b) / 1.08883F);
    return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

float Squared(const Lab& a, const Lab& b) {
    const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return dl * dl + da * da + db * db;
}

// How far from its own colour, in CIE76 units, a dithered pixel may always go: enough to mix
// two neighbouring shades, too little for a dot of another hue.
constexpr float kLeastReach = 10.0F;
// How many times as far as its nearest colour a pixel may go: where the palette lacks its colour,
// it mixes those around it.
constexpr float kNearReach = 1.5F;
// Where the palette is coarse around the nearest colour (its closest colour lies farther), the
// pixel may go up to that colour but no farther than this many times its nearest's distance: a
// mix of black and white still gives grey, and a far colour never comes as rare dots.
constexpr float kCoarseReach = 4.0F;
// The error a pixel passes on per component, at most this or the farthest colour it could take:
// where the palette lacks a colour, the error would otherwise grow until it tipped a pixel over.
constexpr float kLeastErrorBound = 32.0F;

float WeightedDistance(const PaletteEntry& colour, const Error& wanted) {
    const float dr = colour.red - wanted[0];
    const float dg = colour.green - wanted[1];
    const float db = colour.blue - wanted[2];
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// One pixel's colour and the largest error per component it may pass on.
struct Choice {
    std::size_t index = 0;
    float errorBound  = kLeastErrorBound;
};

// Floyd-Steinberg in which each pixel chooses among the colours near its own in L*a*b*, by
// the same weighted distance as NearestColour, with its error bounded; the rows run in turn left
// and right so that no diagonal streaks form.
class Ditherer {
  public:
    explicit Ditherer(const PaletteChoice& choice) : colours(choice.colours) {
        for (const PaletteEntry& c : colours) labs.push_back(ToLab(c.red, c.green, c.blue));
        for (const Lab& lab : labs) spacings.push_back(SpacingAround(lab));
    }

    // The colour for a pixel of colour `own` whose error to come makes it `wanted`.
    [[nodiscard]] Choice Choose(const Error& own, const Error& wanted) const {
        const Lab self      = ToLab(own[0], own[1], own[2]);
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < labs.size(); ++i) {
            if (Squared(self, labs[i]) < Squared(self, labs[nearest])) nearest = i;
        }
        const float near  = std::sqrt(Squared(self, labs[nearest]));
        const float reach = std::max(
            {kLeastReach, kNearReach * near, std::min(spacings[nearest], kCoarseReach * near)});
        Choice choice{nearest, kLeastErrorBound};
        float best = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < labs.size(); ++i) {
            if (Squared(self, labs[i]) > reach * reach) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                choice.errorBound = std::max(choice.errorBound, std::abs(Component(i, k) - own[k]));
            }
            const float distance = WeightedDistance(colours[i], wanted);
            if (distance < best) {
                best         = distance;
                choice.index = i;
            }
        }
        return choice;
    }

    [[nodiscard]] Error ErrorOf(const Error& wanted, const Choice& choice) const {
        Error error{};
        for (std::size_t k = 0; k < 3; ++k) {
            error[k] = std::clamp(wanted[k] - Component(choice.index, k), -choice.errorBound,
                                  choice.errorBound);
        }
        return error;
    }

  private:
    [[nodiscard]] float Component(std::size_t colour, std::size_t k) const {
        const PaletteEntry& c = colours[colour];
        return k == 0 ? c.red : k == 1 ? c.green : c.blue;
    }

    // The distance from `lab` to the closest other colour of the palette.
    [[nodiscard]] float SpacingAround(const Lab& lab) const {
        float closest = std::numeric_limits<float>::max();
        for (const Lab& other : labs) {
            const float distance = Squared(lab, other);
            if (distance > 0) closest = std::min(closest, distance);
        }
        return std::sqrt(closest);
    }

    const std::vector<PaletteEntry>& colours;
    std::vector<Lab> labs;
    std::vector<float> spacings;
};

std::vector<std::uint8_t> DitherToPalette(const RgbaImage& image, const PaletteChoice& choice) {
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(image.height));
    if (choice.colours.empty()) return pixels;
    const Ditherer ditherer(choice);
    std::vector<Error> current(width, Error{});
    std::vector<Error> next(width, Error{});
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const bool leftward = y % 2 == 1;
        const int step      = leftward ? -1 : 1;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t x      = leftward ? width - 1 - i : i;
            const std::uint8_t* rgba = &image.rgba[(y * width + x) * 4];
            std::uint8_t& out        = pixels[y * width + x];
            if (rgba[3] < 128) {
                out = 0;  // transparent: the page shows through, and no error travels
                continue;
            }
            const Error own{float(rgba[0]), float(rgba[1]), float(rgba[2])};
            Error wanted{};
            for (std::size_t k = 0; k < 3; ++k) wanted[k] = Clamp(own[k] + current[x][k]);
            const Choice picked = ditherer.Choose(own, wanted);
            out = static_cast<std::uint8_t>(choice.firstNumber + static_cast<int>(picked.index));
            const Error error = ditherer.ErrorOf(wanted, picked);
            const int at      = static_cast<int>(x);
            Spread(current, at + step, error, 7.0F / 16);
            Spread(next, at - step, error, 3.0F / 16);
            Spread(next, at, error, 5.0F / 16);
            Spread(next, at + step, error, 1.0F / 16);
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), Error{});
    }
    return pixels;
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
    if (dither) return DitherToPalette(image, choice);
    const auto count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* rgba = &image.rgba[i * 4];
        // Transparent pixels are 0: the page shows through.
        pixels[i] = rgba[3] < 128 ? 0 : NearestColour(choice, rgba[0], rgba[1], rgba[2]);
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
