#include "hosts/png_file.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "output/whole_file.h"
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

// Where libpng's bytes go, and the system's reason when a write of them failed.
struct PngOutput {
    FILE* file = nullptr;
    int error  = 0;
};

void WritePngBytes(png_structp png, png_bytep data, std::size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, output->file) != length) {
        output->error = errno;
        png_error(png, "Write Error");
    }
}

void FlushPngBytes(png_structp /*png*/) {}  // the caller flushes once the file is written

// Writes the rows into `file`; empty, or why it failed: the system's reason when a write
// failed, else libpng's.
std::string EncodePng(FILE* file, int width, int height, std::span<const std::uint8_t> rgb) {
    PngError error;
    PngOutput output{file};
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
        return output.error != 0 ? std::strerror(output.error) : error.Text();
    }
    png_set_write_fn(png, &output, WritePngBytes, FlushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screens are small and flat: the quickest deflate level loses little size and most time,
    // and so does one filter for every row instead of trying each of the five on each row
    // (the same size for a book's screens, in less than half the time).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

std::string WriteRgbPng(const std::string& path, int width, int height,
                        std::span<const std::uint8_t> rgb) {
    const std::string failure = output::WriteNamedFile(
        path, 0666, [&](std::FILE* file) { return EncodePng(file, width, height, rgb); });
    return failure.empty() ? failure : path + ": " + failure;
}

std::string WriteRgbPngTo(std::FILE* file, int width, int height,
                          std::span<const std::uint8_t> rgb) {
    const std::string failure = EncodePng(file, width, height, rgb);
    if (!failure.empty()) return failure;
    return std::fflush(file) == 0 ? std::string() : std::strerror(errno);
}

namespace {

namespace fs = std::filesystem;

// What went wrong reading the PNG at `path`, in words: libpng says "Read Error" for a file that
// ends early, an empty one included.
std::string ReadFailure(const std::string& path, const std::string& libpngMessage) {
    if (libpngMessage != "Read Error") return libpngMessage;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (!error && size == 0) return "the file is empty, not a PNG";
    if (!error)
        return "the PNG is cut short: the file ends after " + std::to_string(size) + " bytes";
    return "cannot read the file";
}

}  // namespace

namespace {

// The rest of a read begun on `png`; `failure` says what went wrong in words.
template <typename Failure>
std::string FinishReadingPng(png_image& png, const std::string& path, RgbaImage& image,
                             const PngSizeLimit& limit, Failure failure) {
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
        const std::string error = path + ": " + failure(png.message);
        png_image_free(&png);
        return error;
    }
    return {};
}

}  // namespace

std::string ReadRgbaPng(const std::string& path, RgbaImage& image, const PngSizeLimit& limit) {
    png_image png{};
    png.version        = PNG_IMAGE_VERSION;
    const auto failure = [&path](const std::string& message) { return ReadFailure(path, message); };
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return path + ": " + failure(png.message);
    }
    return FinishReadingPng(png, path, image, limit, failure);
}

std::string ReadRgbaPng(const std::string& name, std::span<const std::uint8_t> bytes,
                        RgbaImage& image, const PngSizeLimit& limit) {
    png_image png{};
    png.version        = PNG_IMAGE_VERSION;
    const auto failure = [&bytes](const std::string& message) -> std::string {
        if (message != "Read Error") return message;
        if (bytes.empty()) return "the file is empty, not a PNG";
        return "the PNG is cut short: the file ends after " + std::to_string(bytes.size()) +
               " bytes";
    };
    if (bytes.empty()) return name + ": " + failure("Read Error");
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return name + ": " + failure(png.message);
    }
    return FinishReadingPng(png, name, image, limit, failure);
}

std::string WriteScreenshot(const Machine& machine, const std::string& path) {
    auto rgb = std::make_unique<RgbFrame>();
    ConvertFrameToRgb(machine, *rgb);
    return WriteRgbPng(path, kScreenWidth, kScreenHeight, *rgb);
}

}  // namespace ctecka
