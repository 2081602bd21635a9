// TGA files, read with every length and index checked against the file. TGA has no
// signature: a file is taken for one when its header describes a picture this reads.

#include <array>
#include <vector>

#include "kit/make/picture_decoders.h"
#include "l10n/translate.h"

namespace ctecka::kit {
namespace {

// Turns the bytes of a TGA into an RGBA image, or returns a message saying why it cannot; an empty
// message means success. DecodeTga reads the 18-byte header and lets CheckForm and the size limit
// refuse a picture before memory is taken for its pixels. It then steps over the id field, turns a
// colour map into RGBA entries and hands the rest to ReadRaw or ReadRuns. Both fetch colours
// through one PixelReader, which hides whether a pixel is a colour or a map index, and store them
// with Put, which undoes the file's orientation.
constexpr std::size_t kHeader = 18;
// The first three are kinds of picture, the last a bit added to one of them: type byte 10 is 8 +
// 2, a true-colour picture in runs.
constexpr unsigned kMapped = 1, kTrueColour = 2, kGrey = 3, kRunLength = 8;

using Colour = std::array<std::uint8_t, 4>;

struct TgaHeader {
    std::size_t idLength  = 0;
    unsigned mapType      = 0;
    unsigned type         = 0;  // without the run-length bit
    bool runLength        = false;
    // Pixel values of a mapped picture count from this number, so it is taken off before the
    // stored entries are indexed.
    std::size_t mapFirst  = 0;
    std::size_t mapLength = 0;
    unsigned mapBits      = 0;
    std::size_t width     = 0;
    std::size_t height    = 0;
    unsigned bits         = 0;
    bool alpha            = false;  // the descriptor gives the pixels alpha bits
    bool rightToLeft      = false;
    bool topDown          = false;
};

// Needs at least kHeader bytes, which DecodeTga makes sure of. Nothing is judged here; the values
// go to CheckForm as they stand in the file.
TgaHeader ReadHeader(PictureBytes bytes) {
    TgaHeader header;
    header.idLength    = bytes[0];
    header.mapType     = bytes[1];
    header.type        = bytes[2] & ~kRunLength;
    header.runLength   = (bytes[2] & kRunLength) != 0;
    header.mapFirst    = Little16(bytes, 3);
    header.mapLength   = Little16(bytes, 5);
    header.mapBits     = bytes[7];
    header.width       = Little16(bytes, 12);
    header.height      = Little16(bytes, 14);
    header.bits        = bytes[16];
    header.alpha       = (bytes[17] & 15U) != 0;
    header.rightToLeft = (bytes[17] & 0x10U) != 0;
    header.topDown     = (bytes[17] & 0x20U) != 0;
    return header;
}

bool TrueColourBits(unsigned bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Returns an empty string for a form that can be decoded. Later code leans on what passes: sides
// that are not zero, since Put divides by the width, and pixel sizes that ColourAt knows.
std::string CheckForm(const TgaHeader& header) {
    const std::string bits = std::to_string(header.bits);
    if (header.mapType > 1) {
        return Filled(Translated("not a TGA picture: colour map type %s"),
                      std::to_string(header.mapType).c_str());
    }
    if (header.type == kMapped) {
        // An empty map is refused as well, because PixelReader names the last entry as first +
        // size - 1 in its message.
        if (header.mapType != 1 || header.mapLength == 0) {
            return Translated("a colour-mapped TGA without a colour map");
        }
        if (header.bits != 8)
            return Filled(Translated("a colour-mapped TGA of %s bits a pixel, which is not read"),
                          bits.c_str());
    } else if (header.type == kTrueColour) {
        if (!TrueColourBits(header.bits))
            return Filled(Translated("a true-colour TGA of %s bits a pixel"), bits.c_str());
    } else if (header.type == kGrey) {
        if (header.bits != 8 && header.bits != 16)
            return Filled(Translated("a grey TGA of %s bits a pixel"), bits.c_str());
    } else {
        return Filled(Translated("not a TGA picture: image type %s"),
                      std::to_string(header.type).c_str());
    }
    // A true-colour or grey file may carry a map it does not use. Its entry size still has to be
    // known, since DecodeTga steps over the map to find the pixels.
    if (header.mapType == 1 && !TrueColourBits(header.mapBits)) {
        return Filled(Translated("a TGA colour map of %s bits an entry"),
                      std::to_string(header.mapBits).c_str());
    }
    if (header.width == 0 || header.height == 0) {
        return Filled(Translated("a TGA of %s x %s pixels"), std::to_string(header.width).c_str(),
                      std::to_string(header.height).c_str());
    }
    return {};
}

// Spreads 0-31 over 0-255, rounded to the nearest: 1 gives 270 / 31 = 8, 16 gives 4095 / 31 = 132
// and 31 gives 255. The mask lets callers pass a shifted value with higher bits still in it.
std::uint8_t FiveBits(unsigned value) {
    return static_cast<std::uint8_t>(((value & 31U) * 255 + 15) / 31);
}

// A true-colour or grey pixel of `bits` bits at `p`.
Colour ColourAt(const std::uint8_t* p, unsigned bits, bool grey, bool alpha) {
    // The second byte of a 16-bit grey pixel is its opacity; the descriptor's alpha bits are not
    // asked.
    if (grey) return {p[0], p[0], p[0], bits == 16 ? p[1] : std::uint8_t{255}};
    switch (bits) {
        case 15:
        case 16: {
            // The low byte comes first, then five bits each of red, green and blue from the top
            // down: bytes 00 7C make 0x7C00, pure red. The bit above them decides opacity only at
            // 16 bits and when the descriptor announces alpha.
            const unsigned value = p[0] | unsigned{p[1]} << 8;
            const bool opaque    = bits == 15 || !alpha || (value & 0x8000U) != 0;
            return {FiveBits(value >> 10), FiveBits(value >> 5), FiveBits(value),
                    opaque ? std::uint8_t{255} : std::uint8_t{0}};
        }
        case 24:
            return {p[2], p[1], p[0], 255};
        default:
            // Only 32 bits come here, as CheckForm lets no other size through. The fourth byte
            // counts as opacity only when the descriptor says so; otherwise the pixel is opaque.
            return {p[2], p[1], p[0], alpha ? p[3] : std::uint8_t{255}};
    }
}

// Keeps a reference to the header, which must therefore outlive the reader, but owns the map. For
// pictures that are not mapped the map is left unused.
class PixelReader {
  public:
    PixelReader(const TgaHeader& tga, std::vector<Colour> map)
        : header(tga), colours(std::move(map)) {}

    // Whole bytes a pixel takes, rounded up: 15 bits take (15 + 7) / 8 = 2.
    std::size_t Size() const { return (header.bits + 7) / 8; }

    std::string Read(const std::uint8_t* p, Colour& colour) const {
        if (header.type != kMapped) {
            colour = ColourAt(p, header.bits, header.type == kGrey, header.alpha);
            return {};
        }
        // The lower bound is tested first, since the unsigned subtraction would wrap below it.
        // With a first entry of 16 and 16 entries, pixel 20 takes colours[4], while 15 and 32 are
        // refused.
        if (p[0] < header.mapFirst || p[0] - header.mapFirst >= colours.size()) {
            return Filled(Translated("colour %s used, the colour map holds %s to %s"),
                          std::to_string(p[0]).c_str(), std::to_string(header.mapFirst).c_str(),
                          std::to_string(header.mapFirst + colours.size() - 1).c_str());
        }
        colour = colours[p[0] - header.mapFirst];
        return {};
    }

  private:
    const TgaHeader& header;
    std::vector<Colour> colours;
};

// Pixel `n` in the file's order, placed by the picture's orientation.
void Put(RgbaImage& image, const TgaHeader& header, std::size_t n, const Colour& colour) {
    // In a picture 4 wide and 2 high, stored bottom-up and left to right, pixel 5 is row 1, column
    // 1 of the file; it lands at y 0, x 1, byte 4 of the image. `n` must be below width x height,
    // as nothing is checked here.
    const std::size_t row = n / header.width, column = n % header.width;
    const std::size_t y  = header.topDown ? row : header.height - 1 - row;
    const std::size_t x  = header.rightToLeft ? header.width - 1 - column : column;
    const std::size_t at = (y * header.width + x) * 4;
    for (std::size_t k = 0; k < 4; ++k) image.rgba[at + k] = colour[k];
}

std::string ReadRaw(PictureBytes bytes, std::size_t at, const TgaHeader& header,
                    const PixelReader& reader, RgbaImage& image) {
    const std::size_t count = header.width * header.height;
    // One check for all the pixels, so the loop below can read without further tests. Bytes after
    // the last pixel are ignored.
    if (at + count * reader.Size() > bytes.size()) {
        return Filled(
            Translated("the TGA is cut short: its pixels need %s bytes, the file holds %s"),
            std::to_string(at + count * reader.Size()).c_str(),
            std::to_string(bytes.size()).c_str());
    }
    for (std::size_t n = 0; n < count; ++n) {
        Colour colour{};
        if (std::string error = reader.Read(bytes.data() + at + n * reader.Size(), colour);
            !error.empty()) {
            return error;
        }
        Put(image, header, n, colour);
    }
    return {};
}

// Packets of a run of one pixel or of up to 128 pixels as they are; a packet may go on into
// the next row, not past the last.
std::string ReadRuns(PictureBytes bytes, std::size_t at, const TgaHeader& header,
                     const PixelReader& reader, RgbaImage& image) {
    const std::size_t count = header.width * header.height;
    const std::size_t size  = reader.Size();
    for (std::size_t n = 0; n < count;) {
        if (at >= bytes.size()) return Translated("the TGA is cut short in its runs");
        const std::uint8_t packet = bytes[at++];
        // The low seven bits hold the length less one, the top bit marks a run: 0x83 is one pixel
        // repeated 4 times, 0x03 is 4 separate pixels. At 3 bytes a pixel the first is followed by
        // 3 bytes, the second by 12.
        const std::size_t length  = (packet & 0x7FU) + 1U;
        const bool run            = (packet & 0x80U) != 0;
        // Tested before any pixel of the packet is placed, because Put would write past the image
        // otherwise.
        if (n + length > count) return Translated("a run of the TGA goes past its last pixel");
        if (at + (run ? 1 : length) * size > bytes.size())
            return Translated("the TGA is cut short in its runs");
        // A run reads the same bytes each time round, separate pixels move on by `size`. `n`
        // advances here and not in the outer loop.
        for (std::size_t i = 0; i < length; ++i, ++n) {
            Colour colour{};
            if (std::string error = reader.Read(bytes.data() + at + (run ? 0 : i * size), colour);
                !error.empty()) {
                return error;
            }
            Put(image, header, n, colour);
        }
        at += (run ? 1 : length) * size;
    }
    return {};
}

}  // namespace

// The image is touched only once header, size and map have passed. An error found later, in the
// pixels, leaves it with its new size and the pixels placed so far, so a caller must not use it
// when a message comes back.
std::string DecodeTga(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit) {
    if (bytes.size() < kHeader) return Translated("not a TGA picture: shorter than a TGA header");
    const TgaHeader header = ReadHeader(bytes);
    if (std::string error = CheckForm(header); !error.empty()) return error;
    if (std::string error = PictureSizeError(header.width, header.height, limit); !error.empty()) {
        return error;
    }
    // May already lie past the end of a short file; each reader below compares it with the file's
    // size before it reads.
    std::size_t at = kHeader + header.idLength;
    std::vector<Colour> map;
    if (header.mapType == 1) {
        const std::size_t entry = (header.mapBits + 7) / 8;
        if (at + header.mapLength * entry > bytes.size()) {
            return Translated("the TGA is cut short in its colour map");
        }
        for (std::size_t i = 0; i < header.mapLength; ++i) {
            map.push_back(
                ColourAt(bytes.data() + at + i * entry, header.mapBits, false, header.alpha));
        }
        at += header.mapLength * entry;
    }
    image.width  = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    // Put writes into this buffer by index, so it must have its full size before the pixels are
    // read.
    image.rgba.assign(header.width * header.height * 4, 0);
    const PixelReader reader(header, std::move(map));
    return header.runLength ? ReadRuns(bytes, at, header, reader, image)
                            : ReadRaw(bytes, at, header, reader, image);
}

}  // namespace ctecka::kit
