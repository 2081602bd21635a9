#include "hosts/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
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

namespace fs = std::filesystem;

// Flushes what is still buffered (a full disk shows here) and, with `synced`, puts the bytes on
// the disk; empty, or why not.
std::string Flush(FILE* file, bool synced) {
    if (std::fflush(file) != 0 || (synced && ::fsync(fileno(file)) != 0)) {
        return std::strerror(errno);
    }
    return {};
}

// Encodes the PNG into `file`, flushes it and closes it; empty, or the first reason it failed.
std::string EncodeAndClose(FILE* file, int width, int height, std::span<const std::uint8_t> rgb) {
    std::string failure = EncodePng(file, width, height, rgb);
    if (failure.empty()) failure = Flush(file, false);
    if (std::fclose(file) != 0 && failure.empty()) failure = std::strerror(errno);
    return failure;
}

// A new file beside the file it is to replace.
struct NewFile {
    int fd = -1;
    std::string name{};  // its temporary name; empty while it has none
};

// A temporary name beside `target`: ".NAME.PID-N.tmp".
std::string TemporaryName(const fs::path& target) {
    static std::minstd_rand numbers(std::random_device{}());
    const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) +
                             "-" + std::to_string(numbers()) + ".tmp";
    return (target.parent_path() / name).string();
}

// A new file under a temporary name, made as an ordinary file is (mode 0666 less the umask).
NewFile CreateNamed(const fs::path& target) {
    NewFile file;
    for (int attempt = 0; file.fd < 0 && attempt < 100; ++attempt) {
        file.name = TemporaryName(target);
        file.fd   = ::open(file.name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) file.name.clear();
    return file;
}

// Gives the file without a name a temporary name; false when the system cannot.
bool GiveName(NewFile& file, const fs::path& target) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(file.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            file.name = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Writes the PNG as a new file in the folder of `target` and renames it into place, so that
// `target` is either the file from before or the whole new one, never a part of it. With
// `unnamed` the new file has no name until it is whole (O_TMPFILE), so that a run killed in
// the middle leaves nothing behind; `unnamedWorks` turns false, with nothing written, where
// the file system or the system cannot do that.
std::string WriteAndReplace(const fs::path& target, int width, int height,
                            std::span<const std::uint8_t> rgb, bool unnamed, bool& unnamedWorks) {
    NewFile file;
    if (unnamed) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        file.fd               = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL)) {
            unnamedWorks = false;
            return {};
        }
    } else {
        file = CreateNamed(target);
    }
    if (file.fd < 0) return std::strerror(errno);
    FILE* stream = ::fdopen(file.fd, "wb");
    if (stream == nullptr) {
        const std::string failure = std::strerror(errno);
        ::close(file.fd);
        if (!file.name.empty()) ::unlink(file.name.c_str());
        return failure;
    }
    std::string failure = EncodePng(stream, width, height, rgb);
    if (failure.empty()) failure = Flush(stream, true);
    if (failure.empty() && unnamed && !GiveName(file, target)) unnamedWorks = false;
    if (std::fclose(stream) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty() && !unnamedWorks) return {};  // it closed without a name: nothing is left
    if (failure.empty() && ::rename(file.name.c_str(), target.c_str()) != 0) {
        failure = std::strerror(errno);
    }
    if (!failure.empty() && !file.name.empty()) ::unlink(file.name.c_str());
    return failure;
}

}  // namespace

std::string WriteRgbPng(const std::string& path, int width, int height,
                        std::span<const std::uint8_t> rgb) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a FIFO keeps no file to replace; a folder fails to open.
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return path + ": " + std::strerror(errno);
        const std::string failure = EncodeAndClose(file, width, height, rgb);
        return failure.empty() ? failure : path + ": " + failure;
    }
    // Through a symbolic link, the file it leads to is replaced, not the link.
    std::error_code unresolved;
    fs::path target = path;
    if (fs::is_symlink(target, unresolved)) target = fs::canonical(path, unresolved);
    if (unresolved) target = path;
    bool unnamedWorks   = true;
    std::string failure = WriteAndReplace(target, width, height, rgb, true, unnamedWorks);
    if (!unnamedWorks) failure = WriteAndReplace(target, width, height, rgb, false, unnamedWorks);
    return failure.empty() ? failure : path + ": " + failure;
}

std::string WriteRgbPngTo(std::FILE* file, int width, int height,
                          std::span<const std::uint8_t> rgb) {
    const std::string failure = EncodePng(file, width, height, rgb);
    if (!failure.empty()) return failure;
    return std::fflush(file) == 0 ? std::string() : std::strerror(errno);
}

namespace {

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

std::string ReadRgbaPng(const std::string& path, RgbaImage& image, const PngSizeLimit& limit) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return path + ": " + ReadFailure(path, png.message);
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
        const std::string error = path + ": " + ReadFailure(path, png.message);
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
