// Reading pictures as authors have them: every format decoded right, and hostile files (cut
// short, mislabelled, of formats not read, claiming sizes past the limit) refused with their
// reason and nothing of their pixels.

#include "kit/make/picture_read.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "support/picture_sources.h"

namespace ctecka::kit {
namespace {

using testing::FlatImage;
using Bytes = std::vector<std::uint8_t>;
using Rgba  = std::array<std::uint8_t, 4>;

// Builds small picture files in memory, mostly byte by byte, and gives them to ReadPictureSource
// under a name whose extension states a format. Good files must decode to exact RGBA pixels,
// whatever order the file keeps its rows and channels in. Damaged or oversized ones are made by
// patching or cutting a good file, and must give a message and an empty image. A last test decodes
// a large JPEG at reduced scale. The colours here are red, green, blue, alpha, and the builders
// reorder them as each format needs.
constexpr Rgba kRed = {200, 0, 0, 255}, kGreen = {0, 150, 0, 255}, kBlue = {0, 0, 250, 255},
               kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255}, kGrey = {100, 100, 100, 255};

// Pixels run row by row from the top. The height is the pixel count divided by the width, so the
// list must hold whole rows.
RgbaImage ImageOf(int width, const std::vector<Rgba>& pixels) {
    RgbaImage image{width, static_cast<int>(pixels.size()) / width, {}};
    for (const Rgba& pixel : pixels)
        image.rgba.insert(image.rgba.end(), pixel.begin(), pixel.end());
    return image;
}

// Three colours over three more: the picture most cases below hold.
RgbaImage SixColours(Rgba last = kGrey) {
    // Only the last pixel can be changed, which lets a case make it transparent and leave the
    // other five alone.
    return ImageOf(3, {kRed, kGreen, kBlue, kWhite, kBlack, last});
}

// Low byte first, as BMP and TGA store numbers; bits above the sixteenth are dropped.
void Append16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Append32(Bytes& out, std::uint32_t value) {
    Append16(out, value & 0xFFFF);
    Append16(out, value >> 16);
}
// Overwrites four bytes in place, low byte first. Nothing is checked or grown, so all four must
// already exist.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// A BMP as written by hand: the file header, a 40-byte header (124 with `masks`, which are
// then its bit fields), the palette (BGRA entries as given) and the pixel bytes as given.
Bytes Bmp(int width, int height, int bits, std::uint32_t compression,
          const std::vector<Rgba>& palette, const Bytes& pixels,
          const std::vector<std::uint32_t>& masks = {}) {
    // Pixel data starts after the 14-byte file header, this header and four bytes for each palette
    // entry: 54 for a plain 24-bit picture, 14 + 40 + 24 = 78 with six colours.
    const std::uint32_t headerSize = masks.empty() ? 40 : 124;
    const auto dataAt = static_cast<std::uint32_t>(14 + headerSize + palette.size() * 4);
    Bytes out         = {'B', 'M'};
    Append32(out, static_cast<std::uint32_t>(dataAt + pixels.size()));
    Append32(out, 0);
    Append32(out, dataAt);
    Append32(out, headerSize);
    Append32(out, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored from the top down; the cast keeps its two's complement
    // bits, so -2 is written as FE FF FF FF.
    Append32(out, static_cast<std::uint32_t>(height));
    Append16(out, 1);
    Append16(out, static_cast<std::uint32_t>(bits));
    // The cases use 0 for plain pixels, 1 for RLE8 and 3 for channels described by bit masks.
    Append32(out, compression);
    Append32(out, static_cast<std::uint32_t>(pixels.size()));
    Append32(out, 2835);
    Append32(out, 2835);
    Append32(out, static_cast<std::uint32_t>(palette.size()));
    Append32(out, 0);
    for (const std::uint32_t mask : masks) Append32(out, mask);
    // Fills the rest of the long header with zeros, from byte 70 to 138 when four masks were
    // written. With the 40-byte header the size is already 54 and nothing changes.
    out.resize(14 + headerSize, 0);
    for (const Rgba& c : palette) out.insert(out.end(), {c[2], c[1], c[0], 0});
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Rows of bytes, each padded to four bytes as BMP keeps them.
Bytes Rows(const std::vector<Bytes>& rows) {
    Bytes out;
    // Each row is copied because padding changes it. Three 24-bit pixels are 9 bytes and grow to
    // (9 + 3) / 4 * 4 = 12; a row that is already a multiple of four stays as it is.
    for (Bytes row : rows) {
        row.resize((row.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes Bgr(const Rgba& c) {
    return {c[2], c[1], c[0]};
}
Bytes Bgra(const Rgba& c) {
    return {c[2], c[1], c[0], c[3]};
}
// Adds no padding, which suits TGA rows and 32-bit BMP rows, whose length is a multiple of four
// anyway.
Bytes Joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A TGA: the 18-byte header, an identification field, a colour map of `mapBits` entries as
// given and the pixel bytes as given.
Bytes Tga(int type, int width, int height, int bits, std::uint8_t descriptor, const Bytes& pixels,
          const Bytes& map = {}, int mapBits = 0) {
    // The header wants the number of entries, not bytes: 18 bytes of 24-bit colours are 6 entries.
    // The test for 0 also keeps a picture without a map from dividing by zero.
    const std::size_t mapLength =
        mapBits == 0 ? 0 : map.size() / static_cast<std::size_t>(mapBits / 8);
    // The leading 3 is the length of the identification field written after the header. It has to
    // match those three bytes, or the reader would take the map and pixels from the wrong offset.
    Bytes out = {3, static_cast<std::uint8_t>(mapLength > 0 ? 1 : 0),
                 static_cast<std::uint8_t>(type)};
    Append16(out, 0);
    Append16(out, static_cast<std::uint32_t>(mapLength));
    out.push_back(static_cast<std::uint8_t>(mapBits));
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, static_cast<std::uint32_t>(width));
    Append16(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<std::uint8_t>(bits));
    // Bit 0x20 means the rows start at the top, and the low four bits give the number of alpha
    // bits, so 0x28 is top-down with 8 bits of alpha.
    out.push_back(descriptor);
    out.insert(out.end(), {'i', 'd', '!'});
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The offset of the first JPEG marker `code`.
std::size_t JpegMarker(const Bytes& jpeg, std::uint8_t code) {
    // Starts past the two-byte start marker and returns the offset of the 0xFF. If the marker is
    // absent the test is marked failed, but the caller goes on with offset 0.
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == code) return at;
    }
    ADD_FAILURE() << "no JPEG marker " << int{code};
    return 0;
}

// The first Huffman table's code lengths made impossible (three codes of one bit), its
// count of codes as before so that the segment still parses.
Bytes WithBadHuffmanTable(Bytes jpeg) {
    // Past the marker (2), the segment length (2) and the table's class and number (1) come
    // sixteen counts, one for each code length from 1 to 16 bits.
    const std::size_t counts = JpegMarker(jpeg, 0xC4) + 5;
    int total                = 0;
    for (std::size_t i = 0; i < 16; ++i) total += jpeg[counts + i];
    std::fill_n(jpeg.begin() + static_cast<std::ptrdiff_t>(counts), 16, 0);
    // Only two codes of one bit can exist, so three are impossible. The other codes are all put at
    // two bits to keep the sum: 12 codes become 3 and 9. The table must hold at least three.
    jpeg[counts]     = 3;
    jpeg[counts + 1] = static_cast<std::uint8_t>(total - 3);
    return jpeg;
}

Bytes JpegClaiming(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Behind the baseline frame marker come a two-byte length and one byte of precision, then
    // height before width, both high byte first. The compressed data stays that of the small
    // picture.
    const std::size_t frame = JpegMarker(jpeg, 0xC0);
    jpeg[frame + 5]         = static_cast<std::uint8_t>(height >> 8);
    jpeg[frame + 6]         = static_cast<std::uint8_t>(height);
    jpeg[frame + 7]         = static_cast<std::uint8_t>(width >> 8);
    jpeg[frame + 8]         = static_cast<std::uint8_t>(width);
    return jpeg;
}

Bytes PngClaiming(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Width and height follow the 8-byte signature, the chunk's length and its type, so they start
    // at 16 and 20, high byte first.
    for (std::size_t k = 0; k < 4; ++k) {
        png[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
        png[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    // The checksum covers the type and the 13 data bytes, 17 in all from offset 12. It is made
    // afresh so that the claimed size, not a checksum mismatch, is what gets the file refused.
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    for (std::size_t k = 0; k < 4; ++k)
        png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    return png;
}

Bytes CutShort(Bytes bytes) {
    // Keeps two thirds, rounded down. The 39-byte TGA below keeps 26 bytes: its header and
    // identification field whole, and 5 of its 18 pixel bytes.
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

TEST(PictureRead, DecodesEachFormRightWhateverItsRowOrder) {
    const RgbaImage six         = SixColours();
    // In the same order as the six pixels, so indices 0 to 5 in sequence draw the whole picture.
    const std::vector<Rgba> map = {kRed, kGreen, kBlue, kWhite, kBlack, kGrey};
    const RgbaImage twoToned    = ImageOf(3, {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack});
    // The transparent pixel keeps its grey of 100, so the cases also show that colour under zero
    // alpha is not altered.
    const RgbaImage clear       = SixColours({100, 100, 100, 0});
    // Five reds in a row run over the end of the first row, so the run-length case needs a run
    // that goes on into the next.
    const RgbaImage runs        = ImageOf(3, {kRed, kRed, kRed, kRed, kRed, kBlue});
    struct Case {
        const char* name;  // its extension says the format
        Bytes bytes;
        RgbaImage expected;
    };
    // Bottom-up files list the lower row first, hence indices 3, 4, 5 before 0, 1, 2. In the 4-bit
    // rows 0x34, 0x50 hold 3, 4, 5 and an unused half byte. The RLE8 data has three literal
    // indices with a pad byte, an end of line (0, 0), three runs of one and the end mark (0, 1).
    // In the TGA, 0x84 repeats red five times and 0x00 introduces a single blue. A 32-bit BMP
    // without masks must come out opaque though its fourth bytes are 0.
    const Case cases[] = {
        {"bottom-up 24-bit.bmp", testing::EncodeBmp(six), six},
        {"top-down 24-bit.bmp",
         Bmp(3, -2, 24, 0, {},
             Rows({Joined({Bgr(kRed), Bgr(kGreen), Bgr(kBlue)}),
                   Joined({Bgr(kWhite), Bgr(kBlack), Bgr(kGrey)})})),
         six},
        {"8-bit.bmp", Bmp(3, 2, 8, 0, map, Rows({{3, 4, 5}, {0, 1, 2}})), six},
        {"4-bit.bmp", Bmp(3, 2, 4, 0, map, Rows({{0x34, 0x50}, {0x01, 0x20}})), six},
        {"1-bit.bmp", Bmp(3, 2, 1, 0, {kBlack, kWhite}, Rows({{0b01000000}, {0b10100000}})),
         twoToned},
        {"32-bit.bmp",
         Bmp(3, 2, 32, 0, {},
             Joined({Bgr(kWhite),
                     {0},
                     Bgr(kBlack),
                     {0},
                     Bgr(kGrey),
                     {0},
                     Bgr(kRed),
                     {0},
                     Bgr(kGreen),
                     {0},
                     Bgr(kBlue),
                     {0}})),
         six},
        {"32-bit with alpha.bmp",
         Bmp(3, -2, 32, 3, {},
             Joined({Bgra(kRed), Bgra(kGreen), Bgra(kBlue), Bgra(kWhite), Bgra(kBlack),
                     Bgra({100, 100, 100, 0})}),
             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
         clear},
        {"RLE8.bmp", Bmp(3, 2, 8, 1, map, {0, 3, 3, 4, 5, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 0, 0, 1}),
         six},
        {"bottom-up 24-bit.tga",
         Tga(2, 3, 2, 24, 0,
             Joined({Bgr(kWhite), Bgr(kBlack), Bgr(kGrey), Bgr(kRed), Bgr(kGreen), Bgr(kBlue)})),
         six},
        {"top-down 32-bit with alpha.tga",
         Tga(2, 3, 2, 32, 0x28,
             Joined({Bgra(kRed), Bgra(kGreen), Bgra(kBlue), Bgra(kWhite), Bgra(kBlack),
                     Bgra({100, 100, 100, 0})})),
         clear},
        {"run-length.tga", Tga(10, 3, 2, 24, 0x20, Joined({{0x84}, Bgr(kRed), {0x00}, Bgr(kBlue)})),
         runs},
        {"colour-mapped.tga",
         Tga(1, 3, 2, 8, 0x20, {0, 1, 2, 3, 4, 5},
             Joined({Bgr(kRed), Bgr(kGreen), Bgr(kBlue), Bgr(kWhite), Bgr(kBlack), Bgr(kGrey)}),
             24),
         six},
        {"grey.tga", Tga(3, 3, 2, 8, 0x20, {255, 0, 255, 0, 255, 0}), twoToned},
        {"P.png", testing::EncodePng(clear), clear},
        {"P.gif", testing::EncodeGif(six), six},
    };
    for (const Case& c : cases) {
        RgbaImage image;
        // Stops at the first picture that is refused, as its pixels would tell nothing.
        ASSERT_EQ(ReadPictureSource(c.name, c.bytes, image, kPictureSourceLimit), "") << c.name;
        EXPECT_EQ(image.width, c.expected.width) << c.name;
        EXPECT_EQ(image.height, c.expected.height) << c.name;
        EXPECT_EQ(image.rgba, c.expected.rgba) << c.name;
    }
}

TEST(PictureRead, RefusesHostilePicturesWithTheirReasonAndNothingOfThem) {
    const RgbaImage six       = SixColours();
    const Bytes jpeg          = testing::EncodeJpeg(FlatImage(64, 48, {10, 20, 30, 255}));
    const Bytes png           = testing::EncodePng(six);
    // The palette has entries 0 and 1 only. The offending 5 is the last pixel of the top row,
    // which comes second in the file.
    Bytes bmpPastItsPalette   = Bmp(3, 2, 8, 0, {kRed, kGreen}, Rows({{0, 1, 0}, {1, 0, 5}}));
    Bytes gifOutsideItsScreen = testing::EncodeGif(six);
    // The offset is the signature, the screen's description, 256 palette colours, an 8-byte block
    // and the image's separator, 790 in all, so it depends on how EncodeGif arranges its output.
    // Three pixels starting at x 1 would end at 4 on a screen 3 wide.
    gifOutsideItsScreen[6 + 7 + 256 * 3 + 8 + 1] = 1;  // the image starts at x 1 of 3
    // The header claims 4000 x 4000 samples of two bytes each, 32,000,000 bytes, but only 64
    // follow.
    Bytes pgm                                    = Text("P5\n4000 4000\n65535\n");
    pgm.resize(pgm.size() + 64, 0x7F);
    // The run is five pixels long and the picture holds four.
    Bytes tgaPast = Tga(10, 2, 2, 24, 0, Joined({{0x84}, Bgr(kRed)}));
    Bytes bmpHuge = testing::EncodeBmp(six);
    Put32(bmpHuge, 18, 100000);
    Bytes bmpAll = testing::EncodeBmp(six);
    // Each side is exactly at the limit of 16384 and so passes, but the product, 268435456, does
    // not. This checks the limit on all pixels apart from the one on a side.
    Put32(bmpAll, 18, 16384);
    Put32(bmpAll, 22, 16384);
    Bytes tgaHuge = Tga(2, 3, 2, 24, 0, Joined({Bgr(kRed), Bgr(kRed)}));
    // Bytes 12 to 15 of a TGA are its width and height, here 65535 each.
    tgaHuge[12] = tgaHuge[13] = tgaHuge[14] = tgaHuge[15] = 0xFF;
    Bytes gifHuge                                         = testing::EncodeGif(six);
    gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = 0xFF;

    struct Case {
        const char* name;
        Bytes bytes;
        std::string reason;  // a part of the message, after the name
    };
    // Several names deliberately disagree with the content, since the message must name the format
    // found in the bytes. The oversized JPEG gets 65000 / 8 = 8125 on a side, which is within
    // 16384, yet 8125 x 8125 = 66015625 pixels are still too many.
    const Case cases[] = {
        {"a 16-bit PGM named BMP.bmp", pgm, "a picture in PNM"},
        {"a short PPM named TGA.tga", Text("P6\n4 4\n255\n\x01\x02"), "a picture in PNM"},
        {"a short HDR.jpg", Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X"),
         "a picture in Radiance HDR, which is not read: only PNG, JPEG, GIF, BMP and TGA are"},
        {"a Photoshop file.png", Text("8BPS\x00\x01\x00\x00"), "a picture in Photoshop (PSD)"},
        {"a Softimage picture.bmp", Text("\x53\x80\xF6\x34PICT"), "a picture in Softimage PIC"},
        {"a JPEG with a bad Huffman table.jpg", WithBadHuffmanTable(jpeg),
         "not a whole JPEG: Bogus Huffman table definition"},
        {"a JPEG cut short.jpg", CutShort(jpeg), "not a whole JPEG: "},
        {"a BMP cut short.bmp", CutShort(testing::EncodeBmp(six)), "the BMP is cut short"},
        {"a TGA cut short.tga", CutShort(Tga(2, 3, 2, 24, 0, Bytes(18, 9))),
         "the TGA is cut short"},
        {"a PNG cut short.png", CutShort(png), "not a whole PNG: "},
        {"a GIF cut short.gif", CutShort(testing::EncodeGif(six)), "not a whole GIF: "},
        {"a PNG named.jpg", png, "a PNG picture under a name for JPEG (.jpg)"},
        {"a BMP named.Tga", testing::EncodeBmp(six), "a BMP picture under a name for TGA (.Tga)"},
        {"text.gif", Text("hello"), "not a picture that can be read"},
        {"a BMP that uses colours past its palette.bmp", bmpPastItsPalette,
         "colour 5 used, the palette holds 2"},
        {"a TGA whose run goes past it.tga", tgaPast, "a run of the TGA goes past its last pixel"},
        {"a GIF whose image lies outside its screen.gif", gifOutsideItsScreen,
         "lies outside its screen of 3 x 2"},
        {"a BMP too wide.bmp", bmpHuge, "100000 x 2 pixels, more than 16384 on a side"},
        {"a BMP too large.bmp", bmpAll, "16384 x 16384 pixels, more than 33554432 in all"},
        {"a TGA too large.tga", tgaHuge, "65535 x 65535 pixels, more than 16384 on a side"},
        {"a GIF too large.gif", gifHuge, "65535 x 65535 pixels, more than 16384 on a side"},
        {"a PNG too large.png", PngClaiming(png, 20000, 20000),
         "20000 x 20000 pixels, more than 16384 on a side"},
        {"a JPEG too large even scaled.jpg", JpegClaiming(jpeg, 65000, 65000),
         "8125 x 8125 pixels, more than 33554432 in all, even decoded at 1/8 of its size"},
    };
    for (const Case& c : cases) {
        RgbaImage image         = FlatImage(2, 2, {1, 2, 3, 4});  // whatever was there before goes
        const std::string error = ReadPictureSource(c.name, c.bytes, image, kPictureSourceLimit);
        // Searching backwards from position 0 can match only at the start, so this requires the
        // message to begin with the file's name and a colon.
        EXPECT_EQ(error.rfind(std::string(c.name) + ": ", 0), 0U) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(image.width, 0) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

// A camera's 6000 x 4000 JPEG, green on the left and blue on the right: decoded at the fewest
// eighths that still cover what the picture is fitted into, within the limit.
TEST(PictureRead, DecodesALargeJpegScaledToWhatItIsFittedInto) {
    const Bytes jpeg = testing::EncodeJpeg(6000, 4000, 90, [](int x, int) {
        return x < 3000 ? std::array<std::uint8_t, 3>{0, 160, 0}
                        : std::array<std::uint8_t, 3>{0, 0, 200};
    });
    struct Case {
        PictureSize box;
        PngSizeLimit limit;
        PictureSize decoded;
    };
    // For the second box 1/8 would give 750 x 500, short of 1000 x 667, so 2/8 is needed. In the
    // last case 3/8 would be 2250 wide, over the side limit of 2000. Whole, the picture has
    // 24000000 pixels, which the usual limit allows.
    const Case cases[] = {
        {{320, 200}, kPictureSourceLimit, {750, 500}},           // fitted to 300 x 200: 1/8
        {{1000, 1000}, kPictureSourceLimit, {1500, 1000}},       // fitted to 1000 x 667: 2/8
        {{}, kPictureSourceLimit, {6000, 4000}},                 // no box: all of it
        {{}, {.side = 2000, .pixels = 1U << 25}, {1500, 1000}},  // as much as the limit lets
    };
    for (const Case& c : cases) {
        RgbaImage image;
        PictureSize fileSize;
        ASSERT_EQ(ReadPictureSource("camera.jpg", jpeg, image, c.limit, c.box, &fileSize), "");
        // The size reported is the one stored in the file, whatever scale was used for decoding.
        EXPECT_EQ(fileSize.width, 6000);
        EXPECT_EQ(fileSize.height, 4000);
        // A wrong size has to stop the test, because the offsets below are worked out from it.
        ASSERT_EQ(image.width, c.decoded.width) << c.box.width;
        ASSERT_EQ(image.height, c.decoded.height) << c.box.width;
        // Gives the offset of a pixel's red byte; adding 1, 2 or 3 reaches green, blue or alpha.
        const auto at = [&](int x, int y) {
            return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                    static_cast<std::size_t>(x)) *
                   4;
        };
        // Sampled in the middle of each half, well away from the edge between the colours, where
        // scaling and compression blend them.
        const std::size_t left  = at(image.width / 4, image.height / 2);
        const std::size_t right = at(image.width * 3 / 4, image.height / 2);
        // JPEG is lossy, so a difference of up to 8 is allowed, while alpha must be exactly 255.
        EXPECT_NEAR(image.rgba[left + 1], 160, 8);
        EXPECT_NEAR(image.rgba[right + 2], 200, 8);
        EXPECT_EQ(image.rgba[left + 3], 255);
    }
}

}  // namespace
}  // namespace ctecka::kit
