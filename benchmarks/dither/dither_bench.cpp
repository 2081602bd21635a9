// The kit's palette mapping measured against an anchor: ImageMagick's Floyd-Steinberg remap to
// the same palette. Three test images are drawn here (a blue-to-orange sky, a photo-like image
// of smooth shapes and noise, a drawing in flat colours); each is mapped by the kit and by
// `convert IN -dither FloydSteinberg -remap PALETTE.png OUT`, and both results are compared
// with the image after the same slight blur (3x3 binomial): the mean CIEDE2000 error, and the
// stray dots, pixels whose colour lies far from every source colour around them.
//
//   ctecka_dither_bench [SCRATCH_FOLDER]

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "hosts/png_file.h"
#include "kit/make/palette_list.h"
#include "kit/make/picture_convert.h"
#include "kit/make/picture_source.h"

namespace {

using ctecka::PaletteEntry;
using ctecka::RgbaImage;
using Rgb = std::array<double, 3>;

// Photo's blobs and Drawing's shapes sit at fixed pixel positions, while the gradients stretch
// with these two numbers, so a new size changes the pictures' layout.
constexpr int kWidth  = 320;
constexpr int kHeight = 200;
// A pixel is a stray dot when its colour is farther than this from each source colour of its
// 3x3 neighbourhood: about the step between two clearly different shades.
constexpr double kStrayDeltaE = 15.0;

RgbaImage Draw(const std::function<Rgb(int, int)>& colour) {
    RgbaImage image{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight * 4)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c     = colour(x, y);
            std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * kWidth + x) * 4];
            for (std::size_t k = 0; k < 3; ++k) {
                // Clamped before the cast, because a channel of 260 would otherwise wrap to 4 in
                // its byte.
                p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0, 255.0)));
            }
            p[3] = 255;
        }
    }
    return image;
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

RgbaImage Sky() {
    return Draw([](int x, int y) {
        // Runs along a slight diagonal, from 0 at the top left to 246.85 / 248, just under 1, at
        // the bottom right. Both halves give {150, 170, 220} at 0.6, so no edge shows there; t =
        // 0.3 is halfway through the first and gives {90, 120, 205}.
        const double t = (y + 0.15 * x) / (kHeight + 0.15 * kWidth);
        return t < 0.6 ? Mix({30, 70, 190}, {150, 170, 220}, t / 0.6)
                       : Mix({150, 170, 220}, {250, 150, 50}, (t - 0.6) / 0.4);
    });
}

// Noise that is the same on every run.
double Noise(int x, int y) {
    // Unsigned on purpose: the products may overflow, and unsigned overflow wraps in a defined
    // way. The result lies from -0.5 to 0.499; pixel (0, 0) hashes to 0 and gives -0.5.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U;
    h ^= h >> 13;
    h *= 0x5BD1E995U;
    h ^= h >> 15;
    return static_cast<double>(h % 1000) / 1000.0 - 0.5;
}

RgbaImage Photo() {
    struct Blob {
        double x, y, radius;
        Rgb colour;
    };
    const Blob blobs[] = {{80, 70, 70, {200, 60, 40}},
                          {220, 90, 90, {60, 150, 70}},
                          {150, 160, 60, {240, 210, 120}},
                          {280, 30, 40, {90, 90, 200}}};
    return Draw([&](int x, int y) {
        Rgb c = Mix({60, 50, 45}, {150, 130, 110}, static_cast<double>(y) / kHeight);
        for (const Blob& blob : blobs) {
            const double d = std::hypot(x - blob.x, y - blob.y) / blob.radius;
            // The weight is 0.9 at the centre, 0.675 at half the radius and 0 at the rim, so a
            // blob fades out without an outline. Where blobs overlap, the later one in the list is
            // mixed over the earlier.
            if (d < 1) c = Mix(c, blob.colour, (1 - d * d) * 0.9);
        }
        // One value for all three channels, so the grain changes the brightness by up to 12 steps
        // and leaves the differences between channels alone.
        const double n = 24 * Noise(x, y);
        return Rgb{c[0] + n, c[1] + n, c[2] + n};
    });
}

RgbaImage Drawing() {
    return Draw([](int x, int y) -> Rgb {
        if (std::hypot(x - 250, y - 50) < 30) return {250, 220, 60};
        // The order of the tests matters: the square below has no lower limit of its own and ends
        // at row 150 because this line has already taken the rows under it.
        if (y > 150) return {70, 160, 60};
        if (x > 40 && x < 120 && y > 80)
            return x - 40 < (y - 80) ? Rgb{190, 50, 40} : Rgb{240, 230, 210};
        return {120, 180, 240};
    });
}

// --- Colour science --------------------------------------------------------------------------

double Linear(double c) {
    c /= 255.0;
    // Undoes the sRGB curve. Channel values up to about 10.3 fall on its straight part near black,
    // the rest on the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Rgb Lab(const Rgb& rgb) {
    const double r = Linear(rgb[0]), g = Linear(rgb[1]), b = Linear(rgb[2]);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The cube root is too steep near zero, so a straight line replaces it there. The two meet at
    // the threshold, where both give 24/116; t = 0 gives 16/116, which makes the lightness of
    // black exactly 0.
    const auto f   = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The CIEDE2000 distance of two Lab colours, with its three weighting factors left at 1. Equal
// colours give 0.
double Ciede2000(const Rgb& lab1, const Rgb& lab2) {
    constexpr double kPi = 3.14159265358979323846;
    const auto deg       = [](double r) { return r * 180 / kPi; };
    const auto rad       = [](double d) { return d * kPi / 180; };
    const double c1 = std::hypot(lab1[1], lab1[2]), c2 = std::hypot(lab2[1], lab2[2]);
    const double cm = (c1 + c2) / 2;
    // Stretches the a axis for colours near grey: g is 0.5 at zero chroma, making a half as large
    // again, and falls towards 0 for strong colours.
    const double g  = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25, 7))));
    const double a1 = (1 + g) * lab1[1], a2 = (1 + g) * lab2[1];
    const double cp1 = std::hypot(a1, lab1[2]), cp2 = std::hypot(a2, lab2[2]);
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(lab1[2], a1), h2 = hue(lab2[2], a2);
    const double dl = lab2[0] - lab1[0], dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        // Takes the short way round the hue circle: from 350 to 10 degrees the plain difference is
        // -340, corrected to 20. A grey has no hue, so with one the difference stays 0.
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
    const double lm = (lab1[0] + lab2[0]) / 2, cpm = (cp1 + cp2) / 2;
    // With a grey on either side the sum stands as it is: the grey's hue is 0, so this is the
    // other colour's hue.
    double hm = h1 + h2;
    if (cp1 * cp2 != 0) {
        // The middle of the shorter arc: 340 and 10 degrees give 355, where the plain average of
        // 175 would lie on the opposite side of the circle.
        hm = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2
                                      : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
    }
    const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                     0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
    const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
    const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
    // A correction for blues, strongest at a mean hue of 275 degrees and nearly gone 75 degrees
    // away. It couples the chroma and hue differences through rt, and fades with the chroma
    // through rc.
    const double dTheta = 30 * std::exp(-((hm - 275) / 25) * ((hm - 275) / 25));
    const double rc     = 2 * std::sqrt(std::pow(cpm, 7) / (std::pow(cpm, 7) + std::pow(25, 7)));
    const double rt     = -std::sin(rad(2 * dTheta)) * rc;
    return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) + (dH / sh) * (dH / sh) +
                     rt * (dc / sc) * (dH / sh));
}

Rgb At(const RgbaImage& image, int x, int y) {
    // Coordinates outside the image read the nearest edge pixel, which lets Blurred and Compare
    // look one pixel past the border without checks of their own.
    x                     = std::clamp(x, 0, image.width - 1);
    y                     = std::clamp(y, 0, image.height - 1);
    const std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * image.width + x) * 4];
    return {double(p[0]), double(p[1]), double(p[2])};
}

Rgb Blurred(const RgbaImage& image, int x, int y) {
    Rgb sum{};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // The weights are 4/16 for the centre, 2/16 for the sides and 1/16 for the corners.
            // They add up to 1, at the border too, since At repeats the edge, so a flat area keeps
            // its colour.
            const double w = (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1) / 16.0;
            const Rgb c    = At(image, x + dx, y + dy);
            for (std::size_t k = 0; k < 3; ++k) sum[k] += w * c[k];
        }
    }
    return sum;
}

struct Measure {
    double meanError = 0;
    int strayDots    = 0;
};

// Both images must have the same size, as the source's is used to walk them both, and it must not
// be empty, as the mean divides by its pixel count.
Measure Compare(const RgbaImage& source, const RgbaImage& result) {
    Measure measure;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            // Blurred on both sides, so that a dither pattern is judged by the colour its dots mix
            // to, not dot by dot.
            measure.meanError += Ciede2000(Lab(Blurred(source, x, y)), Lab(Blurred(result, x, y)));
            // Unblurred, since a blur would hide a single wrong dot. Comparing it with nine source
            // pixels lets a dot borrow the colour from across an edge without being counted.
            const Rgb got  = Lab(At(result, x, y));
            double nearest = 1e9;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    nearest = std::min(nearest, Ciede2000(got, Lab(At(source, x + dx, y + dy))));
                }
            }
            if (nearest > kStrayDeltaE) ++measure.strayDots;
        }
    }
    measure.meanError /= source.width * source.height;
    return measure;
}

// --- The two mappings -----------------------------------------------------------------------

RgbaImage KitMapped(const RgbaImage& image, const ctecka::kit::PaletteChoice& choice) {
    const std::vector<std::uint8_t> numbers = ctecka::kit::MapToPalette(image, choice, true);
    RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(image.rgba.size())};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The numbers start at firstNumber, not 0: with the 25 that main sets, number 30 is
        // colours[5]. A number below firstNumber would index outside the list.
        const PaletteEntry& c =
            choice.colours[static_cast<std::size_t>(numbers[i] - choice.firstNumber)];
        out.rgba[i * 4]     = c.red;
        out.rgba[i * 4 + 1] = c.green;
        out.rgba[i * 4 + 2] = c.blue;
        out.rgba[i * 4 + 3] = 255;
    }
    return out;
}

// Drops the alpha byte of each pixel for WriteRgbPng, which is given three bytes a pixel.
std::vector<std::uint8_t> RgbOf(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   image.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    return rgb;
}

bool Fail(const std::string& text) {
    std::cerr << "ctecka_dither_bench: " << text << "\n";
    return false;
}

// ImageMagick's mapping of `image` to the palette in `palettePng`; false when it cannot run.
bool AnchorMapped(const RgbaImage& image, const std::filesystem::path& folder,
                  const std::filesystem::path& palettePng, RgbaImage& out) {
    // The same two names serve all images, so main must move anchor.png away before the next call
    // if it is to be kept.
    const std::filesystem::path in = folder / "in.png", mapped = folder / "anchor.png";
    if (const std::string error = ctecka::WriteRgbPng(in, image.width, image.height, RgbOf(image));
        !error.empty()) {
        return Fail(error);
    }
    // The PNG24: prefix makes ImageMagick write plain RGB instead of choosing a palette PNG by
    // itself.
    const std::string command = "convert '" + in.string() + "' -dither FloydSteinberg -remap '" +
                                palettePng.string() + "' 'PNG24:" + mapped.string() + "'";
    if (std::system(command.c_str()) != 0) return Fail("cannot run: " + command);
    if (const std::string error = ctecka::ReadRgbaPng(mapped, out); !error.empty()) {
        return Fail(error);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs       = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ctecka-dither";
    fs::create_directories(dir);
    const struct {
        const char* name;
        RgbaImage image;
    } images[] = {{"sky", Sky()}, {"photo", Photo()}, {"drawing", Drawing()}};
    std::printf("%-8s %7s %7s %-10s %6s %6s %s\n", "image", "colours", "kit dE", "anchor dE", "kit",
                "anchor", "(stray dots, goal: kit dE <= anchor dE and no stray dots)");
    bool allMet = true;
    // 231 colours from number 25 on fill the numbers up to 255, the last that fits a byte.
    for (const std::size_t count : {231U, 24U}) {
        // One palette for the three together, as build chooses it for a book's pictures.
        ctecka::kit::PictureColourCounter counter;
        for (const auto& entry : images) counter.Add(entry.image);
        ctecka::kit::PaletteChoice choice{{}, 25};
        // The shown form of the colours goes both to the kit's mapping and into palette.png, so
        // the two mappings compete with the same palette.
        for (const PaletteEntry& colour : counter.Choose(count)) {
            choice.colours.push_back(ctecka::kit::ShownColour(colour));
        }
        std::vector<std::uint8_t> paletteRgb;
        for (const PaletteEntry& c : choice.colours)
            paletteRgb.insert(paletteRgb.end(), {c.red, c.green, c.blue});
        const fs::path palettePng = dir / "palette.png";
        // A picture one pixel high with one pixel for each colour, because -remap takes its
        // palette from an image.
        if (const std::string error = ctecka::WriteRgbPng(
                palettePng, static_cast<int>(choice.colours.size()), 1, paletteRgb);
            !error.empty()) {
            return Fail(error), 1;
        }
        for (const auto& [name, image] : images) {
            RgbaImage anchor;
            if (!AnchorMapped(image, dir, palettePng, anchor)) return 1;
            const RgbaImage ours = KitMapped(image, choice);
            // Both kept for a look: NAME-COLOURS-kit.png and NAME-COLOURS-anchor.png.
            const std::string stem = dir / (std::string(name) + "-" + std::to_string(count));
            ctecka::WriteRgbPng(stem + "-kit.png", ours.width, ours.height, RgbOf(ours));
            // Safe to move now: AnchorMapped has already read the pixels into memory.
            fs::rename(dir / "anchor.png", stem + "-anchor.png");
            const Measure kit    = Compare(image, ours);
            const Measure theirs = Compare(image, anchor);
            // The goal is a book's: 231 colours. The coarse palette is shown for comparison.
            const bool goal = count == 231;
            const bool met  = kit.meanError <= theirs.meanError && kit.strayDots == 0;
            // A miss with 24 colours leaves this unchanged; one miss with 231 makes the exit
            // status 1, the same as when a mapping could not run.
            allMet          = allMet && (met || !goal);
            std::printf("%-8s %7zu %7.3f %-10.3f %6d %6d %s\n", name, count, kit.meanError,
                        theirs.meanError, kit.strayDots, theirs.strayDots,
                        !goal ? "(no goal)"
                        : met ? "met"
                              : "NOT MET");
        }
    }
    return allMet ? 0 : 1;
}
