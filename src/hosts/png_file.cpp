#include "hosts/png_file.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/video_memory.h"

namespace ctecka {

namespace {

// Where libpng's handlers leave their messages: the error before it jumps back, and the last
// warning, which often says what the error means.
struct PngError {
    std::array<char, 256> message{};
    std::array<char, 256> warning{};

    [[nodiscard]] std::string Text() const {
        std::string text = message.data();
        if (warning[0] != '\0') text += std::string(" (") + warning.data() + ")";
        return text;
    }
};

[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message.data(), error->message.size(), "%s", message);
    png_longjmp(png, 1);
}

void KeepPngWarning(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->warning.data(), error->warning.size(), "%s", message);
}

// Writes the rows into `file`; empty, or libpng's reason for failing.
std::string EncodePng(FILE* file, int width, int height, std::span<const std::uint8_t> rgb) {
    PngError error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, KeepPngError, KeepPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y * width * 3));
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return error.Text();
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screens are small and flat: the quickest deflate level loses little size and most time.
    png_set_compression_level(png, 1);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

std::string WriteRgbPng(const std::string& path, int width, int height,
                        std::span<const std::uint8_t> rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return path + ": " + std::strerror(errno);
    const std::string failure = EncodePng(file, width, height, rgb);
    // What is still buffered reaches the file only now: a full disk shows here.
    const bool flushed   = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed    = std::fclose(file) == 0;
    const int closeError = errno;
    if (!failure.empty()) return path + ": " + failure;
    if (!flushed) return path + ": " + std::strerror(flushError);
    if (!closed) return path + ": " + std::strerror(closeError);
    return {};
}

std::string ReadRgbaPng(const std::string& path, RgbaImage& image, const PngSizeLimit& limit) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return path + ": " + png.message;
    }
    const std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
    if (png.width > limit.side || png.height > limit.side) {
        png_image_free(&png);
        return path + ": " + size + " pixels, more than " + std::to_string(limit.side) +
               " on a side";
    }
    if (std::uint64_t{png.width} * png.height > limit.pixels) {
        png_image_free(&png);
        return path + ": " + size + " pixels, more than " + std::to_string(limit.pixels) +
               " in all";
    }
    png.format   = PNG_FORMAT_RGBA;
    image.width  = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        const std::string error = path + ": " + png.message;
        png_image_free(&png);
        return error;
    }
    return {};
}

std::string WriteScreenshot(const Machine& machine, const std::string& path) {
    auto rgb = std::make_unique<RgbFrame>();
    ConvertFrameToRgb(machine, *rgb);
    return WriteRgbPng(path, kScreenWidth, kScreenHeight, *rgb);
}

}  // namespace ctecka
