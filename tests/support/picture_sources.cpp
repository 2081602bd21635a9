/*
 * Encodes small RGBA images in memory as PNG, JPEG, BMP or GIF, for use as test input. PNG and BMP
 * go through stb_image_write, which hands its output to Append; JPEG goes through libjpeg, and GIF
 * is put together here byte by byte with LzwOf. Transparency survives in full in PNG and as on or
 * off in GIF; the other two take their pixels from Rgb, which drops it.
 */
#include "support/picture_sources.h"

// clang-format off: jpeglib.h needs the standard headers before it
#include <cstdio>
// clang-format on
#include <jpeglib.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace ctecka::testing {
namespace {

// The library may deliver one image in several pieces, so each call adds to the vector instead of
// replacing it.
void Append(void* context, void* data, int size) {
    auto* out         = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Copies three bytes of every four. A transparent pixel keeps the colour stored under it and
// becomes opaque.
std::vector<std::uint8_t> Rgb(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
        rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                   image.rgba.begin() + static_cast<std::ptrdiff_t>(at + 3));
    }
    return rgb;
}

// Low byte first, the reverse of PictureFile's header: 320 becomes 0x40 0x01.
void Little16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// LZW codes of 9 bits with a clear code before every 254 pixels, so that the table never
// grows to 10 bits: a GIF that any reader decodes, with no compression to speak of.
std::vector<std::uint8_t> LzwOf(const std::vector<std::uint8_t>& indices) {
    // These codes follow from the code size of 8 that EncodeGif writes: 0 to 255 are pixels, the
    // next two are clear and end, and codes start out one bit wider, at 9.
    constexpr unsigned kClear = 256, kEnd = 257, kWidth = 9;
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0, count = 0;
    // Packs codes from the lowest bit up. At most 7 bits are left over between calls, so 16 bits
    // are in use at the peak. Clear followed by pixel 5 gives 0x00, then 0x0B: the leftover top
    // bit of 256 with 5 shifted above it.
    const auto put = [&](unsigned code) {
        bits |= code << count;
        count += kWidth;
        while (count >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Also true at i = 0, so the data opens with a clear code. After a clear, 254 pixels add
        // 253 table entries from 258 on, up to 510, which still fits 9 bits.
        if (i % 254 == 0) put(kClear);
        put(indices[i]);
    }
    put(kEnd);
    // The last code rarely ends on a byte boundary; its remaining bits go out padded with zeros.
    if (count > 0) bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    return bytes;
}

}  // namespace

RgbaImage FlatImage(int width, int height, Rgba colour) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        for (const int component : colour)
            image.rgba.push_back(static_cast<std::uint8_t>(component));
    }
    return image;
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.rgba.data(),
                           image.width * 4);
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(const RgbaImage& image) {
    const std::vector<std::uint8_t> rgb = Rgb(image);
    // Uses the top quality so that the decoded colours stay close to the source, though JPEG does
    // not promise them exactly.
    return EncodeJpeg(image.width, image.height, 100, [&](int x, int y) {
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
             static_cast<std::size_t>(x)) *
            3;
        return std::array<std::uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    });
}

std::vector<std::uint8_t> EncodeJpeg(
    int width, int height, int quality,
    const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Has to be set before jpeg_create_compress, which already reports its errors through it.
    info.err = jpeg_std_error(&errors);  // a failure here ends the test program
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size    = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed. `buffer` and `size`
    // are final after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width      = static_cast<JDIMENSION>(width);
    info.image_height     = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space   = JCS_RGB;
    // Picks defaults from the input colour space, so that is set above; quality and sampling come
    // below because this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    for (int c = 0; c < 3; ++c) {
        // The defaults store colour at half resolution in both directions. One sample per pixel
        // for every component keeps neighbouring pixels from sharing their colour.
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 3> rgb = colour(x, y);
            std::copy(rgb.begin(), rgb.end(), row.begin() + static_cast<std::ptrdiff_t>(x) * 3);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out first, as jpeg_destroy_compress does not release this buffer and the free below
    // does.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> EncodeBmp(const RgbaImage& image) {
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> rgb = Rgb(image);
    stbi_write_bmp_to_func(Append, &out, image.width, image.height, 3, rgb.data());
    return out;
}

std::vector<std::uint8_t> EncodeGif(const RgbaImage& image) {
    // Colour 0 is the transparent one; the picture's colours follow in the order met.
    std::map<std::array<std::uint8_t, 3>, std::uint8_t> table;
    // Entry 0 is a placeholder for transparent pixels and is not in `table`, so an opaque black
    // pixel gets an index of its own.
    std::vector<std::array<std::uint8_t, 3>> colours = {{0, 0, 0}};
    std::vector<std::uint8_t> indices;
    for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
        // Just alpha 0 counts as transparent; any other alpha is written as opaque.
        if (image.rgba[at + 3] == 0) {
            indices.push_back(0);
            continue;
        }
        const std::array<std::uint8_t, 3> colour = {image.rgba[at], image.rgba[at + 1],
                                                    image.rgba[at + 2]};
        // The index is the size before the colour is added, so the first one gets 1; a known
        // colour keeps its earlier index. For a 256th colour the cast wraps to 0, but the list
        // then reaches 257 and the function throws before using it.
        auto [it, added] = table.emplace(colour, static_cast<std::uint8_t>(colours.size()));
        if (added) colours.push_back(colour);
        if (colours.size() > 256) throw std::runtime_error("more than 255 colours for a GIF");
        indices.push_back(it->second);
    }
    // The header announces 256 colours, so the table must fill 768 bytes; unused entries are
    // black.
    colours.resize(256);
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Little16(out, image.width);
    Little16(out, image.height);
    out.insert(out.end(), {0xF7, 0, 0});  // a global table of 256 colours
    for (const auto& colour : colours) out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, 0, 0});  // colour 0 is transparent
    out.push_back(0x2C);
    Little16(out, 0);
    Little16(out, 0);
    Little16(out, image.width);
    Little16(out, image.height);
    out.push_back(0);
    out.push_back(8);  // the smallest code size
    const std::vector<std::uint8_t> data = LzwOf(indices);
    // Each block starts with its length in one byte, hence the limit of 255: 600 bytes go out as
    // 255, 255 and 90.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t block = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(block));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + block));
    }
    // A block of length 0 ends the picture data; the byte after it closes the file.
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

}  // namespace ctecka::testing
