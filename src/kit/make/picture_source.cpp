/*
 * Scales pictures down and chooses a palette for them by median cut. PictureColourCounter gathers
 * opaque pixels in a histogram over calls of Add, and Choose turns the histogram into a list of
 * colours, splits that list into boxes, averages each box and sorts the results by brightness. The
 * boxes are ranges of one shared list, which Split reorders in place. Choose works on its own copy
 * of the colours and leaves the histogram alone, so pictures may still be added afterwards.
 */
#include "kit/make/picture_source.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace ctecka::kit {

RgbaImage FitPicture(const RgbaImage& image, int width, int height) {
    // A picture that fits is returned as it is; nothing is enlarged.
    if (image.width <= width && image.height <= height) return image;
    const PictureSize size = FittedSize({image.width, image.height}, {width, height});
    RgbaImage fitted{size.width, size.height, {}};
    fitted.rgba.assign(
        static_cast<std::size_t>(fitted.width) * static_cast<std::size_t>(fitted.height) * 4, 0);
    // Channel 3 is alpha: the colours are weighted by it as they are averaged.
    stbir_resize_uint8_srgb(image.rgba.data(), image.width, image.height, 0, fitted.rgba.data(),
                            fitted.width, fitted.height, 0, 4, 3, 0);
    return fitted;
}

namespace {

// One colour of the pictures on the screen's 6-bit scale, and how many pixels have it.
struct ColourCount {
    std::array<std::uint8_t, 3> rgb{};
    std::uint64_t count = 0;
};

// How strongly a difference in each component shows, as NearestColour weighs it.
constexpr std::array<int, 3> kWeight = {2, 4, 3};

std::uint8_t SixBits(std::uint8_t value) {
    // The cap keeps a component within six bits, so that it cannot spill into its neighbour in
    // KeyOf.
    return std::min<std::uint8_t>(ScaleComponent(value), 63);
}

unsigned KeyOf(const std::uint8_t* rgba) {
    // Six bits each for red, green and blue: 1, 2, 3 gives 4096 + 128 + 3 = 4227. Alpha plays no
    // part.
    return unsigned{SixBits(rgba[0])} << 12 | unsigned{SixBits(rgba[1])} << 6 | SixBits(rgba[2]);
}

std::vector<ColourCount> ColoursOf(const std::vector<std::uint64_t>& histogram) {
    std::vector<ColourCount> colours;
    for (unsigned key = 0; key < histogram.size(); ++key) {
        // Colours that do not occur are left out, so every box has a count above 0, by which
        // MeanOf divides.
        if (histogram[key] == 0) continue;
        colours.push_back(
            {{static_cast<std::uint8_t>(key >> 12), static_cast<std::uint8_t>(key >> 6 & 63),
              static_cast<std::uint8_t>(key & 63)},
             histogram[key]});
    }
    return colours;
}

// A box of the median cut: a range of the colour list.
struct Box {
    std::size_t begin   = 0;
    std::size_t end     = 0;
    std::uint64_t count = 0;
    std::size_t axis    = 0;  // the component whose spread, weighted, is widest
    int spread          = 0;  // that spread, weighted
};

Box Measure(const std::vector<ColourCount>& colours, std::size_t begin, std::size_t end) {
    Box box{begin, end};
    std::array<int, 3> low{63, 63, 63}, high{0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        box.count += colours[i].count;
        for (std::size_t k = 0; k < 3; ++k) {
            low[k]  = std::min<int>(low[k], colours[i].rgb[k]);
            high[k] = std::max<int>(high[k], colours[i].rgb[k]);
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const int spread = (high[k] - low[k]) * kWeight[k];
        // The strict comparison leaves a tie to the earlier component and a box of one colour at
        // spread 0. Red from 10 to 30 counts 20 * 2 = 40, green from 10 to 22 counts 12 * 4 = 48,
        // so green is the axis.
        if (spread > box.spread) {
            box.spread = spread;
            box.axis   = k;
        }
    }
    return box;
}

// Splits `box` at the median pixel along its widest component; both halves keep a colour.
std::pair<Box, Box> Split(std::vector<ColourCount>& colours, const Box& box) {
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last  = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Sorts only this box's range, so the other boxes keep theirs. Equal values are ordered by the
    // whole colour; as no colour occurs twice, the order is fully determined.
    std::sort(first, last, [axis = box.axis](const ColourCount& a, const ColourCount& b) {
        return a.rgb[axis] != b.rgb[axis] ? a.rgb[axis] < b.rgb[axis] : a.rgb < b.rgb;
    });
    std::uint64_t below = 0;
    std::size_t cut     = box.begin + 1;
    // Stops before the last colour, which therefore goes to the right half. Counts of 1, 1, 8 do
    // not reach half of 10 in time, and the cut falls before the 8. The box must hold at least two
    // colours, which Choose ensures by splitting only where the spread is above 0.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        below += colours[i].count;
        cut = i + 1;
        if (2 * below >= box.count) break;
    }
    return {Measure(colours, box.begin, cut), Measure(colours, cut, box.end)};
}

PaletteEntry MeanOf(const std::vector<ColourCount>& colours, const Box& box) {
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = box.begin; i < box.end; ++i) {
        for (std::size_t k = 0; k < 3; ++k) sum[k] += colours[i].rgb[k] * colours[i].count;
    }
    std::array<std::uint8_t, 3> mean{};
    for (std::size_t k = 0; k < 3; ++k) {
        // The mean weighted by pixels, rounded to nearest, then times 4 to go from 0..63 to
        // 0..252. Value 10 three times and 13 once gives (43 + 2) / 4 = 11, stored as 44.
        mean[k] = static_cast<std::uint8_t>(4 * ((sum[k] + box.count / 2) / box.count));
    }
    return {mean[0], mean[1], mean[2]};
}

int Brightness(const PaletteEntry& colour) {
    return kWeight[0] * colour.red + kWeight[1] * colour.green + kWeight[2] * colour.blue;
}

}  // namespace

// One counter for each key of KeyOf: 64 * 64 * 64 = 2^18.
PictureColourCounter::PictureColourCounter() : histogram(1U << 18, 0) {}

void PictureColourCounter::Add(const RgbaImage& image) {
    for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
        // The same threshold as in MapToPalette: pixels that become transparent there take no
        // share of the palette.
        if (image.rgba[at + 3] >= 128) ++histogram[KeyOf(&image.rgba[at])];
    }
}

std::vector<PaletteEntry> PictureColourCounter::Choose(std::size_t count) const {
    std::vector<ColourCount> colours = ColoursOf(histogram);
    std::vector<PaletteEntry> chosen;
    if (!colours.empty() && count > 0) {
        std::vector<Box> boxes = {Measure(colours, 0, colours.size())};
        while (boxes.size() < count) {
            // The box whose pixels are most numerous and most spread is split next.
            const auto widest =
                std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
                    // 100 pixels of spread 8 score 800 and give way to 30 pixels of spread 40,
                    // which score 1200.
                    return a.count * static_cast<std::uint64_t>(a.spread) <
                           b.count * static_cast<std::uint64_t>(b.spread);
                });
            if (widest->spread == 0) break;  // every box holds one colour
            // The halves are copies. The left one must be stored before the right is appended, as
            // push_back may move the boxes and leave `widest` dangling.
            const auto [left, right] = Split(colours, *widest);
            *widest                  = left;
            boxes.push_back(right);
        }
        for (const Box& box : boxes) chosen.push_back(MeanOf(colours, box));
        std::sort(chosen.begin(), chosen.end(), [](const PaletteEntry& a, const PaletteEntry& b) {
            const int ba = Brightness(a), bb = Brightness(b);
            // Equal brightness is settled by the components, so the same pixels give the same
            // order.
            if (ba != bb) return ba < bb;
            return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
        });
    }
    if (chosen.empty()) chosen.push_back({});
    // Brings the result to exactly `count` entries, repeating the darkest colour when the pictures
    // have too few. Without an opaque pixel that is the default entry added above.
    chosen.resize(count, chosen.front());
    return chosen;
}

}  // namespace ctecka::kit
