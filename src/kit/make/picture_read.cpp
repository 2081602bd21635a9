/*
 * Turns the bytes of a picture file into RGBA pixels, or into an error text that is empty on
 * success. ReadPictureSource hands the work to ReadPicture, which refuses known foreign formats,
 * settles the format from the first bytes (for TGA from the name), compares it with the extension
 * and passes the bytes to one decoder through Decode. The decoders for PNG, JPEG and GIF wrap
 * their libraries here, and each checks the size before it takes memory for pixels. Pixels gather
 * in a local image that reaches the caller only when the whole decoding succeeded.
 */
#include "kit/make/picture_read.h"

// clang-format off: jpeglib.h needs the standard headers before it
#include <csetjmp>
#include <cstdio>
// clang-format on
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "kit/make/picture_decoders.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"

namespace ctecka::kit {
namespace {

enum class Format { Png, Jpeg, Gif, Bmp, Tga };

std::string_view NameOf(Format format) {
    switch (format) {
        case Format::Png:
            return "PNG";
        case Format::Jpeg:
            return "JPEG";
        case Format::Gif:
            return "GIF";
        case Format::Bmp:
            return "BMP";
        case Format::Tga:
            return "TGA";
    }
    return {};
}

struct Extension {
    std::string_view text;
    Format format;
};
// Every text begins with its dot, so no entry is the ending of another and their order does not
// matter. The length of the text is used too: it is what PictureSourceExtension returns and what
// ReadPicture cuts off the path for its message.
constexpr std::array<Extension, 6> kExtensions = {{{".png", Format::Png},
                                                   {".jpg", Format::Jpeg},
                                                   {".jpeg", Format::Jpeg},
                                                   {".gif", Format::Gif},
                                                   {".bmp", Format::Bmp},
                                                   {".tga", Format::Tga}}};

std::optional<Extension> ExtensionOf(std::string_view name) {
    for (const Extension& extension : kExtensions) {
        // Strictly longer: a name that is nothing but ".png" has no extension here, while "a.PNG"
        // has one.
        if (name.size() > extension.text.size() &&
            SameIgnoringAsciiCase(name.substr(name.size() - extension.text.size()),
                                  extension.text)) {
            return extension;
        }
    }
    return std::nullopt;
}

bool StartsWith(PictureBytes bytes, std::initializer_list<std::uint8_t> start) {
    // The size is compared first, so a file shorter than the signature is simply no match and
    // nothing is read past its end.
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// The format the first bytes announce. TGA announces none.
std::optional<Format> SignedFormat(PictureBytes bytes) {
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return Format::Png;
    if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
    if (StartsWith(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
        StartsWith(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return Format::Gif;
    }
    // Two letters are enough here: the second byte of a TGA is 0 or 1, and 'M' is 77.
    if (StartsWith(bytes, {'B', 'M'})) return Format::Bmp;
    return std::nullopt;
}

// Formats that are recognised only to be refused by name. None of their signatures can
// begin a TGA, whose second byte is 0 or 1.
std::optional<std::string_view> ForeignFormat(PictureBytes bytes) {
    // The blank or '#' after the digit is required as well, so text that merely starts with "P5"
    // and goes on with letters is not taken for a PNM.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\r' || bytes[2] == '\n' ||
         bytes[2] == '#')) {
        return "PNM (PBM, PGM, PPM or PAM)";
    }
    if (StartsWith(bytes, {'#', '?'})) return "Radiance HDR";
    if (StartsWith(bytes, {'8', 'B', 'P', 'S'})) return "Photoshop (PSD)";
    if (StartsWith(bytes, {0x53, 0x80, 0xF6, 0x34})) return "Softimage PIC";
    if (StartsWith(bytes, {'I', 'I', 42, 0}) || StartsWith(bytes, {'M', 'M', 0, 42})) {
        return "TIFF";
    }
    // RIFF is a container for other kinds of data too. The four bytes after its name are a length,
    // so the kind stands at bytes 8 to 11 and 12 bytes must be there before it is compared.
    if (bytes.size() >= 12 && StartsWith(bytes, {'R', 'I', 'F', 'F'}) &&
        std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP")) {
        return "WebP";
    }
    return std::nullopt;
}

// --- PNG ------------------------------------------------------------------------------------

std::string DecodePng(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit) {
    // libpng's simplified interface wants the structure zeroed, with only the version filled in,
    // before reading begins.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return Translated("not a whole PNG: ") + std::string(png.message);
    }
    if (std::string error = PictureSizeError(png.width, png.height, limit); !error.empty()) {
        png_image_free(&png);
        return error;
    }
    // Set after the header is read, because reading it stores the file's own format here. This
    // value asks libpng to convert whatever the file holds to 8-bit RGBA, and PNG_IMAGE_SIZE below
    // counts its bytes from it.
    png.format   = PNG_FORMAT_RGBA;
    image.width  = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    // No background is given, since alpha is kept, and a row stride of 0 means rows packed without
    // gaps, which is how image.rgba is laid out.
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        std::string error = Translated("not a whole PNG: ") + std::string(png.message);
        png_image_free(&png);
        return error;
    }
    return {};
}

// --- JPEG -----------------------------------------------------------------------------------

// What libjpeg may take besides the pixels (the coefficients of a progressive JPEG), and how
// many scans it may hold: a small file of endless scans would take minutes.
constexpr long kJpegMemory = 512L << 20;
constexpr int kJpegScans   = 500;

// The error manager together with what a handler needs to leave libjpeg: the place to jump back to
// and room for the reason. The handlers cast info->err to this type, which holds only while
// `manager` stays the first member. The array has the size that format_message may fill.
struct JpegFailure {
    jpeg_error_mgr manager{};  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump{};
    std::array<char, JMSG_LENGTH_MAX> message{};
};

// libjpeg's calls come back here through longjmp, which skips only libjpeg's own frames: the
// function that calls setjmp keeps no object with a destructor while libjpeg runs.
struct JpegReading {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::string error{};  // a refusal of ours; else failure.message
};

// Takes the place of libjpeg's error_exit, which must not return. It leaves the reason in
// failure->message and jumps to the setjmp in ReadJpeg, which then returns false.
[[noreturn]] void StopJpeg(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    // libjpeg reports this when it would need more than max_memory_to_use and has no temporary
    // storage to turn to. Its own wording would not tell the reader about the limit, so the text
    // names it: 512L << 20 bytes shifted back by 20 gives 512 MiB.
    if (info->err->msg_code == JERR_NO_BACKING_STORE) {
        std::snprintf(failure->message.data(), failure->message.size(),
                      "a JPEG that needs more than %ld MiB to decode", kJpegMemory >> 20);
    } else {
        (*info->err->format_message)(info, failure->message.data());
    }
    std::longjmp(failure->jump, 1);
}

// A warning is data that libjpeg had to make up or skip: the picture would not be whole.
void WarnJpeg(j_common_ptr info, int level) {
    // Warnings come with level -1; levels from 0 up are trace messages, which are dropped.
    if (level < 0) StopJpeg(info);
}

// libjpeg calls this progress monitor while it works through the file, so the count is checked
// during decoding and not only after it. Scan 500 still passes, scan 501 stops. It jumps by itself
// instead of going through StopJpeg, which would overwrite the message with libjpeg's.
void CountScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kJpegScans) return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::snprintf(failure->message.data(), failure->message.size(), "a JPEG of more than %d scans",
                  kJpegScans);
    std::longjmp(failure->jump, 1);
}

// The same rule as PictureSizeError, as a plain yes or no. The sides are compared first, which
// keeps the product small: with 16384 on a side it is at most 2^28.
bool Fits(std::uint64_t width, std::uint64_t height, const PngSizeLimit& limit) {
    return width <= limit.side && height <= limit.side && width * height <= limit.pixels;
}

// The eighths of its size that the JPEG is decoded at: the fewest whose picture still covers
// its fitting into the box, and else the most that fit the limit; 0 when none does.
unsigned ChooseEighths(j_decompress_ptr info, const PngSizeLimit& limit, PictureSize fitInto) {
    const PictureSize whole = {static_cast<int>(info->image_width),
                               static_cast<int>(info->image_height)};
    // Without a box the whole size is wanted, so the loop below goes up to 8/8 unless the limit
    // stops it earlier.
    const PictureSize wanted =
        fitInto.width > 0 && fitInto.height > 0 ? FittedSize(whole, fitInto) : whole;
    unsigned chosen = 0;
    // Tries the scales from the smallest up. A 4000 x 3000 JPEG for a box of 1000 x 1000 wants
    // 1000 x 750: 1/8 gives 500 x 375, too small, and 2/8 gives exactly 1000 x 750, so 2 is
    // chosen.
    for (unsigned eighths = 1; eighths <= 8; ++eighths) {
        info->scale_num   = eighths;
        info->scale_denom = 8;
        jpeg_calc_output_dimensions(info);
        // Sizes only grow with the scale, so the first one past the limit ends the search and the
        // one before it stands. At 30000 x 20000 with no box and a limit of 33554432 pixels, 1/8
        // is 3750 x 2500 and fits, 2/8 is 7500 x 5000 and does not: the result is 1.
        if (!Fits(info->output_width, info->output_height, limit)) break;
        chosen = eighths;
        if (info->output_width >= static_cast<unsigned>(wanted.width) &&
            info->output_height >= static_cast<unsigned>(wanted.height)) {
            break;
        }
    }
    return chosen;
}

bool ReadJpeg(JpegReading& r, PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit,
              PictureSize fitInto, PictureSize& fileSize) {
    // jpeg_std_error fills in the whole manager, so our two handlers are set after it. All of this
    // comes before jpeg_create_decompress, which can already report an error.
    r.info.err                     = jpeg_std_error(&r.failure.manager);
    r.failure.manager.error_exit   = StopJpeg;
    r.failure.manager.emit_message = WarnJpeg;
    // The handlers' longjmp arrives here with a value other than 0, and the reason is then in
    // failure.message. It has to stand before the first libjpeg call that may fail, and this
    // function must not return before libjpeg is done, since the jump needs its frame.
    if (setjmp(r.failure.jump) != 0) return false;
    jpeg_create_decompress(&r.info);
    r.created                     = true;
    // The memory limit and the progress monitor are set only now, because creating the
    // decompressor clears the structure except for a few fields such as err.
    r.info.mem->max_memory_to_use = kJpegMemory;
    r.progress.progress_monitor   = CountScans;
    r.info.progress               = &r.progress;
    jpeg_mem_src(&r.info, bytes.data(), bytes.size());
    jpeg_read_header(&r.info, TRUE);
    fileSize = {static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height)};
    // libjpeg converts neither of these to RGB and would stop later with a general message. By
    // this point fileSize is already filled in from the header.
    if (r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK) {
        r.error = Translated("a CMYK JPEG, which is not read: save it in RGB");
        return false;
    }
    const unsigned eighths = ChooseEighths(&r.info, limit, fitInto);
    if (eighths == 0) {
        // The search broke off at its first step, so output_width and output_height still hold the
        // size at 1/8, and that is the size the message gives.
        r.error = PictureSizeError(r.info.output_width, r.info.output_height, limit) +
                  ", even decoded at 1/8 of its size";
        return false;
    }
    r.info.scale_num       = eighths;
    r.info.scale_denom     = 8;
    // An extension of libjpeg-turbo: it writes four bytes a pixel with alpha 255, so rows go
    // straight into image.rgba without a pass to add alpha.
    r.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&r.info);
    image.width  = static_cast<int>(r.info.output_width);
    image.height = static_cast<int>(r.info.output_height);
    image.rgba.assign(std::size_t{r.info.output_width} * r.info.output_height * 4, 0);
    // jpeg_read_scanlines moves output_scanline on, which both ends the loop and gives the place
    // of the next row.
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row =
            image.rgba.data() + std::size_t{r.info.output_scanline} * r.info.output_width * 4;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    // Reads on to the end marker. A file cut short there makes libjpeg warn, and WarnJpeg turns
    // that into a failure even though every row has been delivered.
    jpeg_finish_decompress(&r.info);
    return true;
}

std::string DecodeJpeg(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit,
                       PictureSize fitInto, PictureSize& fileSize) {
    // Kept outside ReadJpeg's frame: local variables changed after setjmp have no certain value
    // after longjmp, while `created` and the rest must still be right here.
    const auto reading = std::make_unique<JpegReading>();
    const bool whole   = ReadJpeg(*reading, bytes, image, limit, fitInto, fileSize);
    // Done on success and failure alike, since after a jump nothing else gives back libjpeg's
    // memory.
    if (reading->created) jpeg_destroy_decompress(&reading->info);
    if (whole) return {};
    // Our own refusals return false without a jump and leave failure.message empty, so they are
    // looked at first.
    if (!reading->error.empty()) return reading->error;
    return Translated("not a whole JPEG: ") + std::string(reading->failure.message.data());
}

// --- GIF ------------------------------------------------------------------------------------

struct GifInput {
    PictureBytes bytes;
    // The next byte to hand out. It does not pass bytes.size(), because ReadGifBytes adds no more
    // than what is left; its subtraction relies on that.
    std::size_t at = 0;
};

// The input callback for giflib. At the end of the bytes it returns fewer than asked, down to 0,
// and giflib takes the short count as a failed read.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(count, 0)), input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

// Closes the file on every way out of DecodeGif. A failure in closing is ignored: the pixels or
// the error text are settled by then.
struct GifClose {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifClose>;

std::string GifFailure(int code) {
    // giflib returns null for a code it has no text for.
    const char* text = GifErrorString(code);
    return Translated("not a whole GIF: ") +
           std::string(text != nullptr ? text : Translated("unknown error"));
}

// The rows of the image in the order the file holds them: interlaced in four passes.
std::vector<int> GifRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Start and step of each pass. Ten rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9,
    // so each row comes exactly once.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < height; y += step) rows.push_back(y);
    }
    return rows;
}

// The first image, on the logical screen; what it does not cover is transparent.
std::string ReadGifImage(GifFileType* gif, int transparent, RgbaImage& image,
                         const PngSizeLimit& limit) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFailure(gif->Error);
    const GifImageDesc& desc = gif->Image;
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return Translated("a GIF of an empty screen");
    if (std::string error = PictureSizeError(static_cast<std::uint64_t>(gif->SWidth),
                                             static_cast<std::uint64_t>(gif->SHeight), limit);
        !error.empty()) {
        return error;
    }
    // Written with subtractions so that no sum can overflow. On a screen 100 wide, an image 40
    // wide at 70 is refused because 40 > 100 - 70. The index into image.rgba below relies on this
    // check.
    if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 ||
        desc.Width > gif->SWidth - desc.Left || desc.Height > gif->SHeight - desc.Top) {
        return Filled(Translated("the GIF's first image (%d x %d at %d, %d) lies outside its "
                                 "screen of %d x %d"),
                      desc.Width, desc.Height, desc.Left, desc.Top, gif->SWidth, gif->SHeight);
    }
    // The image's own colour table goes before the one for the whole file.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr) return Translated("a GIF without a colour table");
    image.width  = gif->SWidth;
    image.height = gif->SHeight;
    image.rgba.assign(
        static_cast<std::size_t>(gif->SWidth) * static_cast<std::size_t>(gif->SHeight) * 4, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (const int row : GifRowOrder(desc.Height, desc.Interlace)) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return GifFailure(gif->Error);
        for (std::size_t x = 0; x < line.size(); ++x) {
            const int index = line[x];
            // Pixel values may go up to 255 whatever the table's length, so each is checked before
            // it is used as an index.
            if (index >= map->ColorCount) {
                return Filled(Translated("colour %d used, the GIF's table holds %d"), index,
                              map->ColorCount);
            }
            const GifColorType& colour = map->Colors[index];
            // With a screen 10 wide and the image at 2, 1, pixel 3 of row 0 lies at ((1 + 0) * 10
            // + 2 + 3) * 4 = 60.
            const std::size_t at       = ((static_cast<std::size_t>(desc.Top + row) *
                                     static_cast<std::size_t>(gif->SWidth)) +
                                    static_cast<std::size_t>(desc.Left) + x) *
                                   4;
            image.rgba[at]     = colour.Red;
            image.rgba[at + 1] = colour.Green;
            image.rgba[at + 2] = colour.Blue;
            // `transparent` is negative when the GIF names no such colour, and then no index
            // equals it.
            image.rgba[at + 3] = index == transparent ? 0 : 255;
        }
    }
    return {};
}

std::string DecodeGif(PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit) {
    // Declared before `gif`, so it outlives the handle that keeps a pointer to it.
    GifInput input{bytes};
    int code = 0;
    const GifFile gif(DGifOpen(&input, ReadGifBytes, &code));
    if (!gif) return GifFailure(code);
    int transparent = NO_TRANSPARENT_COLOR;
    // Walks the records up to the first image. The transparent colour comes in an extension ahead
    // of the image it belongs to, so extensions are read on the way, and a later one replaces an
    // earlier one.
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifFailure(gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return ReadGifImage(gif.get(), transparent, image, limit);
        if (type != EXTENSION_RECORD_TYPE) return Translated("a GIF without an image");
        int function       = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) {
            return GifFailure(gif->Error);
        }
        GraphicsControlBlock control{};
        // The first byte of a block is its length and the data follow it. An extension may also
        // have no block at all, hence the test for null.
        if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            transparent = control.TransparentColor;
        }
        // The remaining blocks must be read even when they are of no use, or the next
        // DGifGetRecordType would start in the middle of the extension. Null marks its end.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                return GifFailure(gif->Error);
            }
        }
    }
}

// --- Choosing the decoder -------------------------------------------------------------------

std::string Decode(Format format, PictureBytes bytes, RgbaImage& image, const PngSizeLimit& limit,
                   PictureSize fitInto, PictureSize& fileSize) {
    std::string error;
    switch (format) {
        case Format::Png:
            error = DecodePng(bytes, image, limit);
            break;
        case Format::Jpeg:
            // Returns at once, because a JPEG may be decoded smaller than it is: its fileSize
            // comes from the header and must not be replaced by the size of `image` below.
            return DecodeJpeg(bytes, image, limit, fitInto, fileSize);
        case Format::Gif:
            error = DecodeGif(bytes, image, limit);
            break;
        case Format::Bmp:
            error = DecodeBmp(bytes, image, limit);
            break;
        case Format::Tga:
            error = DecodeTga(bytes, image, limit);
            break;
    }
    fileSize = {image.width, image.height};
    return error;
}

std::string ReadPicture(const std::string& path, PictureBytes bytes, RgbaImage& image,
                        const PngSizeLimit& limit, PictureSize fitInto, PictureSize& fileSize) {
    const std::optional<Extension> named = ExtensionOf(path);
    // Comes before the rule for TGA, so that a TIFF named ".tga" is refused by its real format
    // instead of being decoded as a TGA.
    if (const auto foreign = ForeignFormat(bytes)) {
        return Filled(Translated("a picture in %s, which is not read: only PNG, JPEG, GIF, BMP and "
                                 "TGA are"),
                      std::string(*foreign).c_str());
    }
    std::optional<Format> format = SignedFormat(bytes);
    // Only the name can tell a TGA, and it counts only when no signature was found. A PNG named
    // ".tga" stays a PNG and is refused as a mismatch further down.
    if (!format && named && named->format == Format::Tga) format = Format::Tga;
    if (!format) {
        return Translated(
            "not a picture that can be read: it begins as no PNG, JPEG, GIF or BMP file does");
    }
    // A name without a known extension passes, as the first bytes have settled the format.
    // "photo.jpg" holding a PNG is refused, and the message quotes ".jpg" as the path spells it.
    if (named && named->format != *format) {
        return Filled(Translated("a %s picture under a name for %s (%s)"),
                      std::string(NameOf(*format)).c_str(),
                      std::string(NameOf(named->format)).c_str(),
                      path.substr(path.size() - named->text.size()).c_str());
    }
    return Decode(*format, bytes, image, limit, fitInto, fileSize);
}

}  // namespace

std::string PictureSizeError(std::uint64_t width, std::uint64_t height, const PngSizeLimit& limit) {
    const auto w = static_cast<unsigned long long>(width);
    const auto h = static_cast<unsigned long long>(height);
    if (width > limit.side || height > limit.side) {
        return Filled(Translated("%llu x %llu pixels, more than %u on a side"), w, h,
                      static_cast<unsigned>(limit.side));
    }
    // Both sides are within limit.side here, which bounds the product. Under kPictureSourceLimit
    // 16384 x 2048 is exactly 33554432 and passes, while 16384 x 2049 does not.
    if (width * height > limit.pixels) {
        return Filled(Translated("%llu x %llu pixels, more than %llu in all"), w, h,
                      static_cast<unsigned long long>(limit.pixels));
    }
    return {};
}

PictureSize FittedSize(PictureSize size, PictureSize box) {
    if (size.width <= box.width && size.height <= box.height) return size;
    const auto w = static_cast<std::int64_t>(size.width);
    const auto h = static_cast<std::int64_t>(size.height);
    // Compares the two proportions by cross-multiplying, in 64 bits, so nothing is rounded and no
    // int overflows. 1000 x 333 into 100 x 100 is limited by its width and becomes 100 x (33300 +
    // 500) / 1000 = 33. A side that would round to 0 is held at 1: 5000 x 3 gives 100 x 1.
    if (w * box.height >= h * box.width) {  // the width is what limits it
        return {box.width,
                static_cast<int>(std::max<std::int64_t>(1, (h * box.width + w / 2) / w))};
    }
    return {static_cast<int>(std::max<std::int64_t>(1, (w * box.height + h / 2) / h)), box.height};
}

std::size_t PictureSourceExtension(std::string_view name) {
    const std::optional<Extension> extension = ExtensionOf(name);
    // "cat.JPEG" gives 5, so a caller can cut the extension off by this length.
    return extension ? extension->text.size() : 0;
}

std::string ReadPictureSource(const std::string& path, std::span<const std::uint8_t> bytes,
                              RgbaImage& image, const PngSizeLimit& limit, PictureSize fitInto,
                              PictureSize* fileSize) {
    RgbaImage decoded;
    PictureSize size;
    const std::string error = ReadPicture(path, bytes, decoded, limit, fitInto, size);
    if (!error.empty()) {
        // Whatever the caller had in `image` is cleared on failure, while *fileSize is left as it
        // was.
        image = {};
        return path + ": " + error;
    }
    image = std::move(decoded);
    if (fileSize != nullptr) *fileSize = size;
    return {};
}

}  // namespace ctecka::kit
