// BMP files, read with every length and index checked against the file.

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "kit/make/picture_decoders.h"
#include "l10n/translate.h"

namespace ctecka::kit {
namespace {

// Decodes a BMP held in memory into rows of RGBA pixels from the top. DecodeBmp leads the way: the
// header is read and its form checked, the size is held against the limit, then come the palette
// and the bit fields, and last the pixels, through ReadRows for plain rows or ReadRuns for
// run-length data. The order matters, since later steps shift, multiply and allocate by numbers
// that earlier ones have checked. Each step returns an empty string on success or a translated
// message, and the first message ends the decoding.
constexpr std::size_t kFileHeader = 14;
// Values of the header's compression field. Those without a name here, such as 4 and 5, are
// refused by CheckForm.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One component's bits within a pixel.
struct Channel {
    std::uint32_t mask  = 0;
    unsigned shift      = 0;
    std::uint64_t limit = 0;  // the largest value, 0 for no such component

    // Builds a channel from its mask, or nothing when the mask has gaps. A mask of 0 is valid and
    // stands for a component that the file does not have.
    static std::optional<Channel> Of(std::uint32_t mask) {
        if (mask == 0) return Channel{};
        const auto shift = static_cast<unsigned>(std::countr_zero(mask));
        const auto width = static_cast<unsigned>(std::popcount(mask));
        // Shifted down, a mask without gaps is a solid block of ones: 0x7C00 has shift 10 and
        // width 5, and gives 31 on both sides. A mask of 5 has two bits set but is not 3, so it is
        // refused. The 64-bit type keeps the shift defined for a mask of all 32 bits.
        if ((std::uint64_t{mask} >> shift) != (std::uint64_t{1} << width) - 1) return std::nullopt;
        return Channel{mask, shift, (std::uint64_t{1} << width) - 1};
    }
    std::uint8_t From(std::uint32_t pixel, std::uint8_t absent) const {
        if (limit == 0) return absent;
        const std::uint64_t value = (pixel & mask) >> shift;
        // Scales the component to 0-255, rounded to the nearest: with 5 bits, 16 becomes (16 * 255
        // + 15) / 31 = 132, and the largest value, 31, becomes exactly 255.
        return static_cast<std::uint8_t>((value * 255 + limit / 2) / limit);
    }
};

struct BmpHeader {
    std::uint32_t dataAt      = 0;
    std::uint32_t headerSize  = 0;
    std::int64_t width        = 0;
    std::int64_t height       = 0;  // rows, always positive
    bool topDown              = false;
    unsigned bits             = 0;
    std::uint32_t compression = kRgb;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::size_t masksEnd      = 0;         // where what follows the header and its masks starts
    std::uint32_t coloursUsed = 0;
};

// Fills the header from either family of layouts. The length is checked in stages, because the
// first 18 bytes must be there before the header's own size can be read. Signs and forms are not
// judged here: a negative width passes through and is refused by CheckForm.
std::string ReadHeader(PictureBytes bytes, BmpHeader& header) {
    if (bytes.size() < kFileHeader + 4) return Translated("the BMP is cut short in its header");
    header.dataAt     = Little32(bytes, 10);
    header.headerSize = Little32(bytes, 14);
    // This layout has no compression, mask or colour count fields, so those keep their defaults:
    // plain rows and a full palette.
    if (header.headerSize == 12) {  // the oldest header: 16-bit sides, 3-byte palette entries
        if (bytes.size() < kFileHeader + 12)
            return Translated("the BMP is cut short in its header");
        header.width    = Little16(bytes, 18);
        header.height   = Little16(bytes, 20);
        header.bits     = Little16(bytes, 24);
        header.masksEnd = kFileHeader + 12;
        return {};
    }
    if (header.headerSize != 40 && header.headerSize != 52 && header.headerSize != 56 &&
        header.headerSize != 108 && header.headerSize != 124) {
        return Filled(Translated("a BMP header of %s bytes, not one of the Windows headers"),
                      std::to_string(header.headerSize).c_str());
    }
    if (bytes.size() < kFileHeader + header.headerSize)
        return Translated("the BMP is cut short in its header");
    header.width       = static_cast<std::int32_t>(Little32(bytes, 18));
    const auto height  = static_cast<std::int32_t>(Little32(bytes, 22));
    header.topDown     = height < 0;
    // A negative height marks rows stored from the top. It is widened before the sign is turned,
    // since the lowest 32-bit value has no positive counterpart in 32 bits.
    header.height      = header.topDown ? -std::int64_t{height} : height;
    header.bits        = Little16(bytes, 28);
    header.compression = Little32(bytes, 30);
    header.coloursUsed = Little32(bytes, 46);
    header.masksEnd    = kFileHeader + header.headerSize;
    // Masks that lie inside a longer header: 3 for one of 52 bytes, 4 for 56 and more. A header of
    // 40 bytes has none inside.
    const std::size_t held =
        header.headerSize > 40 ? std::min<std::size_t>(4, (header.headerSize - 40) / 4) : 0;
    std::size_t given = held;
    // With the 40-byte header the masks follow it as separate words, and the compression tells
    // whether there are 3 or 4. They start at byte 54 in both cases, so one loop reads them.
    if (header.headerSize == 40 && header.compression == kBitFields) given = 3;
    if (header.headerSize == 40 && header.compression == kAlphaBitFields) given = 4;
    const std::size_t masksAt = kFileHeader + 40;
    if (masksAt + given * 4 > bytes.size())
        return Translated("the BMP is cut short in its bit fields");
    for (std::size_t k = 0; k < given; ++k) header.masks[k] = Little32(bytes, masksAt + k * 4);
    // Masks behind the header push the palette back: three of them move masksEnd from 54 to 66.
    // Masks inside a longer header are already counted in its size.
    if (held == 0) header.masksEnd += given * 4;
    return {};
}

// Lets through just the pairs of depth and compression that the readers below handle. Later code
// leans on this: RowReader's shifts need a depth of 1, 4 or 8 for indexed pixels, and DecodeBmp
// casts the sides to unsigned numbers.
std::string CheckForm(const BmpHeader& header) {
    if (header.width <= 0 || header.height <= 0) {
        return Filled(Translated("a BMP of %s x %s pixels"), std::to_string(header.width).c_str(),
                      std::to_string(header.height).c_str());
    }
    const unsigned bits             = header.bits;
    const std::uint32_t compression = header.compression;
    const bool fields               = compression == kBitFields || compression == kAlphaBitFields;
    const bool known = (compression == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                                bits == 24 || bits == 32)) ||
                       (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
                       (fields && (bits == 16 || bits == 32));
    if (!known) {
        return Filled(Translated("a BMP of %s bits a pixel in compression %s, which is not read"),
                      std::to_string(bits).c_str(), std::to_string(compression).c_str());
    }
    if ((compression == kRle8 || compression == kRle4) && header.topDown) {
        return Translated(
            "a run-length encoded BMP with its rows from the top, which BMP does not allow");
    }
    return {};
}

// The palette of an indexed BMP, as RGBA.
std::string ReadPalette(PictureBytes bytes, const BmpHeader& header,
                        std::vector<std::array<std::uint8_t, 4>>& palette) {
    const std::size_t most  = std::size_t{1} << header.bits;
    // A count of 0 stands for the full palette, 16 colours at 4 bits. A smaller count is kept as
    // it is, so a pixel can still name a colour past the end; the readers check each index for
    // that.
    const std::size_t count = header.coloursUsed == 0 ? most : header.coloursUsed;
    if (count > most) {
        return Filled(Translated("a palette of %s colours for %s-bit pixels"),
                      std::to_string(count).c_str(), std::to_string(header.bits).c_str());
    }
    const std::size_t entry = header.headerSize == 12 ? 3 : 4;
    if (header.masksEnd + count * entry > bytes.size())
        return Translated("the BMP is cut short in its palette");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = header.masksEnd + i * entry;
        // Entries are stored blue, green, red. The fourth byte of the longer entries is passed
        // over, and each colour is made opaque.
        palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at], 255});
    }
    return {};
}

// Writes without a bounds check; callers must keep x and y inside the image.
void Put(RgbaImage& image, std::size_t x, std::size_t y, const std::array<std::uint8_t, 4>& rgba) {
    std::copy(rgba.begin(), rgba.end(),
              image.rgba.begin() +
                  static_cast<std::ptrdiff_t>((y * static_cast<std::size_t>(image.width) + x) * 4));
}

std::string IndexError(std::size_t index, std::size_t count) {
    return Filled(Translated("colour %s used, the palette holds %s"), std::to_string(index).c_str(),
                  std::to_string(count).c_str());
}

// Turns the stored bytes of one row into pixels, by index, by whole bytes or by bit fields. It
// does not know the file's length, so ReadRows has to make sure that the row is complete. The
// palette is held by reference and must outlive the reader.
class RowReader {
  public:
    RowReader(const BmpHeader& header, std::array<Channel, 4> channels,
              const std::vector<std::array<std::uint8_t, 4>>& palette)
        : bits(header.bits),
          rgbOnly(header.compression == kRgb),
          fields(channels),
          colours(palette) {}

    // One row of `row` bytes into row `y` of the image.
    std::string Read(const std::uint8_t* row, RgbaImage& image, std::size_t y) const {
        const auto width = static_cast<std::size_t>(image.width);
        for (std::size_t x = 0; x < width; ++x) {
            std::array<std::uint8_t, 4> rgba{};
            if (bits <= 8) {
                const std::size_t bit   = x * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0; at 1 bit, pixel 10 is in byte 1, shifted by 5.
                const unsigned shift    = 8 - bits - static_cast<unsigned>(bit % 8);
                const std::size_t index = (row[bit / 8] >> shift) & ((1U << bits) - 1);
                if (index >= colours.size()) return IndexError(index, colours.size());
                rgba = colours[index];
            } else if (bits == 24 || (bits == 32 && rgbOnly)) {
                const std::uint8_t* p = row + x * (bits / 8);
                rgba                  = {p[2], p[1], p[0], 255};
            } else {
                std::uint32_t pixel = row[x * (bits / 8)] | std::uint32_t{row[x * (bits / 8) + 1]}
                                                                << 8;
                if (bits == 32) {
                    pixel |= std::uint32_t{row[x * 4 + 2]} << 16 | std::uint32_t{row[x * 4 + 3]}
                                                                       << 24;
                }
                // A missing colour counts as 0 but a missing alpha as 255, so that pictures
                // without an alpha mask are opaque.
                rgba = {fields[0].From(pixel, 0), fields[1].From(pixel, 0),
                        fields[2].From(pixel, 0), fields[3].From(pixel, 255)};
            }
            Put(image, x, y, rgba);
        }
        return {};
    }

  private:
    unsigned bits;
    bool rgbOnly;
    std::array<Channel, 4> fields;
    const std::vector<std::array<std::uint8_t, 4>>& colours;
};

std::string ReadRows(PictureBytes bytes, const BmpHeader& header, const RowReader& reader,
                     RgbaImage& image) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 120 bits, or 15 bytes,
    // and the stride is 16.
    const std::uint64_t stride =
        (static_cast<std::uint64_t>(header.width) * header.bits + 31) / 32 * 4;
    // The whole pixel area is checked once, in 64 bits, which lets the loop hand out row pointers
    // without further checks.
    const std::uint64_t needed = header.dataAt + stride * static_cast<std::uint64_t>(header.height);
    if (needed > bytes.size()) {
        return Filled(
            Translated("the BMP is cut short: its pixels need %s bytes, the file holds %s"),
            std::to_string(needed).c_str(), std::to_string(bytes.size()).c_str());
    }
    for (std::size_t row = 0; row < static_cast<std::size_t>(header.height); ++row) {
        const std::size_t y =
            header.topDown ? row : static_cast<std::size_t>(header.height) - 1 - row;
        if (std::string error = reader.Read(bytes.data() + header.dataAt + row * stride, image, y);
            !error.empty()) {
            return error;
        }
    }
    return {};
}

// RLE8 and RLE4: runs and literal stretches of indices, rows from the bottom. Pixels that a
// jump or an early end of a row passes over stay transparent.
std::string ReadRuns(PictureBytes bytes, const BmpHeader& header,
                     const std::vector<std::array<std::uint8_t, 4>>& palette, RgbaImage& image) {
    const auto width  = static_cast<std::size_t>(header.width);
    const auto height = static_cast<std::size_t>(header.height);
    const bool four   = header.compression == kRle4;
    std::size_t at = header.dataAt, x = 0, y = 0;
    // Places one index and moves x on. Nothing wraps at the right edge: a row that is full needs
    // an end-of-row code before the next pixel. A jump may leave x or y outside the picture, which
    // becomes an error when a pixel is put there.
    const auto put = [&](std::size_t index) -> std::string {
        if (x >= width || y >= height) return Translated("a run of the BMP goes past its row");
        if (index >= palette.size()) return IndexError(index, palette.size());
        Put(image, x++, height - 1 - y, palette[index]);
        return {};
    };
    // Each turn takes at least two bytes, so the loop ends with the data at the latest. Success
    // needs the end code, 0 then 1; data that stops without it is reported as cut short.
    while (true) {
        if (at + 2 > bytes.size()) return Translated("the BMP is cut short in its runs");
        const std::size_t count = bytes[at], value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                // In RLE4 the value byte holds two indices that take turns, the high half first:
                // count 5 with 0x12 gives 1, 2, 1, 2, 1.
                const std::size_t index = four ? (i % 2 == 0 ? value >> 4 : value & 15) : value;
                if (std::string error = put(index); !error.empty()) return error;
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return {};
        } else if (value == 2) {
            if (at + 2 > bytes.size()) return Translated("the BMP is cut short in its runs");
            x += bytes[at];
            y += bytes[at + 1];
            at += 2;
        } else {
            // A literal stretch has value indices, at least 3, since 0, 1 and 2 are codes. In RLE4
            // two share a byte, so 5 indices take 3 bytes.
            const std::size_t length = four ? (value + 1) / 2 : value;
            if (at + length > bytes.size()) return Translated("the BMP is cut short in its runs");
            for (std::size_t i = 0; i < value; ++i) {
                const std::uint8_t byte = bytes[at + (four ? i / 2 : i)];
                const std::size_t index = four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte;
                if (std::string error = put(index); !error.empty()) return error;
            }
            // Stretches are padded to an even length: 3 bytes of indices advance by 4. Without the
            // extra byte the next code would be read from the padding.
            at += length + length % 2;
        }
    }
}

std::array<std::uint32_t, 4> MasksOf(const BmpHeader& header) {
    if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
        return header.masks;
    }
    return {0x7C00, 0x03E0, 0x001F, 0};  // 16 bits without fields: 5 bits each
}

}  // namespace

// Returns an empty string on success. The image gets its size and zeroed pixels before the pixel
// data is read, so after an error it can be partly filled and must not be taken for a picture.
std::string DecodeBmp(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit) {
    BmpHeader header;
    if (std::string error = ReadHeader(bytes, header); !error.empty()) return error;
    if (std::string error = CheckForm(header); !error.empty()) return error;
    // Stands before the allocation below, so that a small file claiming enormous sides is refused
    // before memory is taken for it.
    if (std::string error = PictureSizeError(static_cast<std::uint64_t>(header.width),
                                             static_cast<std::uint64_t>(header.height), limit);
        !error.empty()) {
        return error;
    }
    std::vector<std::array<std::uint8_t, 4>> palette;
    if (header.bits <= 8) {
        if (std::string error = ReadPalette(bytes, header, palette); !error.empty()) return error;
    }
    std::array<Channel, 4> channels{};
    const std::array<std::uint32_t, 4> masks = MasksOf(header);
    // Channels are made for each form, though RowReader uses them just for 16-bit pixels and for
    // 32-bit pixels with fields. The default masks have no gaps, so the error can come only from
    // masks in the file.
    for (std::size_t k = 0; k < 4; ++k) {
        const auto channel = Channel::Of(masks[k]);
        if (!channel) return Translated("a bit field of the BMP whose bits are not side by side");
        channels[k] = *channel;
    }
    if (header.dataAt > bytes.size()) return Translated("the BMP is cut short before its pixels");
    image.width  = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    // Zero is also transparent black, which ReadRuns counts on for the pixels its runs leave out.
    image.rgba.assign(
        static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height) * 4, 0);
    if (header.compression == kRle8 || header.compression == kRle4) {
        return ReadRuns(bytes, header, palette, image);
    }
    std::string error = ReadRows(bytes, header, RowReader(header, channels, palette), image);
    if (error.empty() && channels[3].limit != 0) {
        // Alpha that is 0 everywhere is a field left unused, not a picture of nothing.
        bool anyOpacity = false;
        for (std::size_t at = 3; at < image.rgba.size() && !anyOpacity; at += 4) {
            anyOpacity = image.rgba[at] != 0;
        }
        // One pixel with some opacity is enough to keep the alpha as stored; otherwise the whole
        // picture is made opaque and its colours stay as read.
        if (!anyOpacity) {
            for (std::size_t at = 3; at < image.rgba.size(); at += 4) image.rgba[at] = 255;
        }
    }
    return error;
}

}  // namespace ctecka::kit
