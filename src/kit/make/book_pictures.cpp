/*
 * Reads an author's palettes, pictures and font image through the reader's own loading code, and
 * draws the results on RGB canvases. Each reading function holds a DetachedMachine while it works
 * on the global machine state, and turns a ProgramExit from the loaders into an error text in its
 * result. ReadBookColours gives the 256 screen colours that DrawPicture and DrawFontCells look
 * pixels up in, after passing them through StoredColour. DrawSwatches needs no such table, as it
 * converts palette entries itself. The drawing functions open no files and report no errors, so a
 * result's error has to be checked before it is drawn.
 */
#include "kit/make/book_pictures.h"

#include <unistd.h>

#include <algorithm>

#include "display/font.h"
#include "display/screen.h"
#include "kit/make/own_file.h"
#include "kit/make/palette_list.h"
#include "l10n/translate.h"
#include "resources/palette.h"
#include "runtime/book_layout.h"
#include "runtime/cp852.h"
#include "runtime/exit.h"
#include "runtime/shown_text.h"
#include "runtime/text_stream.h"
#include "runtime/video_memory.h"

namespace ctecka::kit {
namespace {

// A file whose reading ended the program's reading code with `code`.
std::string ReadError(const std::string& path, int code) {
    return Filled(Translated("%s: read error %d"), ShownText(path).c_str(), code);
}

constexpr std::uint32_t kBackground = 0x202020;
constexpr std::uint32_t kOutline    = 0xFF00FF;  // a colour no book is likely to draw cells in
constexpr std::uint32_t kText       = 0xE0E0E0;
constexpr std::uint8_t kPastEnd     = 26;

// Packs the components as 0xRRGGBB, so red 0xE0, green 0 and blue 0x20 give 0xE00020.
std::uint32_t Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
}

// The mask keeps the six bits a VGA DAC component has before each one is widened for the canvas.
std::uint32_t Shown(const DacRegister& reg) {
    return Rgb(ExpandIntensity(reg.red & 63), ExpandIntensity(reg.green & 63),
               ExpandIntensity(reg.blue & 63));
}

// Transparent pixels: a checkerboard of 4-pixel squares.
std::uint32_t Transparent(int x, int y) {
    // At (3, 0) the sum is 0 and the square dark, at (4, 0) it is 1 and light, at (4, 4) it is 2
    // and dark again.
    return ((x / 4 + y / 4) % 2 == 0) ? 0x505050 : 0x707070;
}

// Opens the user's file on `stream`, which takes it over; false with `error` set.
bool AdoptOwnFile(TextStream& stream, const std::string& path, std::string& error) {
    const int fd = OpenOwnFile(path, error);
    if (fd < 0) return false;
    stream.Adopt(fd, BoundedString(path));
    return true;
}

// Gives two digits for every byte, the high half first: 9 becomes "09" and 165 becomes "A5".
std::u32string Hex(std::uint8_t byte) {
    constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

}  // namespace

BookColours ReadBookColours(const std::string& fontPalette, const std::string& picturePalette) {
    BookColours colours;
    // One machine serves both palettes, so the state that reading the first leaves behind is still
    // there for the second.
    const DetachedMachine detached;
    // Comes before the files, so that colour numbers no given palette covers keep their standard
    // colour.
    LoadStandardVgaPalette();
    const struct {
        const std::string& path;
        book::PaletteRange colours;
    } files[] = {{fontPalette, book::kFontColours}, {picturePalette, book::kPictureColours}};
    for (const auto& file : files) {
        if (file.path.empty()) continue;
        TextStream stream;
        // The error returns leave `shown` all zero, because it is filled only after both files are
        // done.
        if (!AdoptOwnFile(stream, file.path, colours.error)) return colours;
        try {
            LoadPaletteRange(stream, file.colours.first, file.colours.last);
            stream.Close();
        } catch (const ProgramExit& exit) {
            colours.error = ReadError(file.path, exit.code);
            return colours;
        }
        // Both ends of the range are included. Only the colours this file supplies are passed on
        // to the DAC registers, from which the final table is made.
        for (int i = file.colours.first; i <= file.colours.last; ++i) {
            const PaletteEntry& entry = machine.Palette[static_cast<std::size_t>(i)];
            SetDacRegister(static_cast<std::uint8_t>(i), ScaleComponent(entry.red),
                           ScaleComponent(entry.green), ScaleComponent(entry.blue));
        }
    }
    for (std::size_t i = 0; i < 256; ++i) colours.shown[i] = Shown(machine.DacRegisters[i]);
    return colours;
}

// On an error the size may already be set while `pixels` is empty or too short, so only a result
// with an empty error may go to DrawPicture.
PictureFile ReadPictureFile(const std::string& path, std::uint64_t mostPixels) {
    PictureFile picture;
    const DetachedMachine detached;
    TextStream stream;
    if (!AdoptOwnFile(stream, path, picture.error)) return picture;
    try {
        std::array<std::uint8_t, 4> header{};
        for (std::uint8_t& byte : header) byte = stream.ReadChar();
        // The bytes 01 40 00 C8 give a width of 1 * 256 + 64 = 320 and a height of 200.
        picture.width           = header[0] << 8 | header[1];
        picture.height          = header[2] << 8 | header[3];
        // Widened before multiplying, since two sides of 65535 give 4294836225, more than a 32-bit
        // int holds.
        const std::uint64_t all = std::uint64_t(picture.width) * std::uint64_t(picture.height);
        if (all > mostPixels) {
            picture.error =
                Filled(Translated("%s: the picture claims %d x %d pixels, more than %llu to show"),
                       ShownText(path).c_str(), picture.width, picture.height,
                       static_cast<unsigned long long>(mostPixels));
            return picture;
        }
        // Reserved only after the limit check, so a false header cannot ask for more memory than
        // `mostPixels` allows.
        picture.pixels.reserve(all);
        for (std::uint64_t i = 0; i < all; ++i) {
            // With 10 pixels claimed and 7 in the file, the last 3 become 26 and `pixelsInFile`
            // stays 7.
            if (stream.AtPhysicalEnd()) {
                picture.pixels.resize(all, kPastEnd);
                break;
            }
            picture.pixels.push_back(stream.ReadChar());
            ++picture.pixelsInFile;
        }
        stream.Close();
    } catch (const ProgramExit& exit) {
        picture.error = ReadError(path, exit.code);
    }
    return picture;
}

FontImageFile ReadFontImageFile(const std::string& path) {
    FontImageFile image;
    const DetachedMachine detached;
    TextStream stream;
    if (!AdoptOwnFile(stream, path, image.error)) return image;
    try {
        LoadFontAtlas(stream);
        // The size is the stream's position once the atlas is loaded, taken before the stream is
        // closed.
        image.bytes = stream.Offset();
        stream.Close();
    } catch (const ProgramExit& exit) {
        image.error = ReadError(path, exit.code);
        return image;
    }
    image.atlas = machine.FontAtlas;
    return image;
}

// Goes over the canvas and divides back to the source pixel, so `pixels` must hold width * height
// entries. With width 320 and scale 2, canvas point (5, 3) reads column 2 of row 1, index 322.
RgbCanvas DrawPicture(const PictureFile& picture, const ScreenColours& colours, int scale) {
    RgbCanvas canvas(picture.width * scale, picture.height * scale, kBackground);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint8_t pixel = picture.pixels[static_cast<std::size_t>(y / scale) *
                                                          static_cast<std::size_t>(picture.width) +
                                                      static_cast<std::size_t>(x / scale)];
            // As PutPixel stores it: colour 24 is drawn as 23.
            canvas.Set(x, y, pixel == 0 ? Transparent(x, y) : colours[StoredColour(pixel)]);
        }
    }
    return canvas;
}

RgbCanvas DrawFontCells(const FontImage& atlas, const ScreenColours& colours) {
    constexpr int kScale   = 4;
    constexpr int kColumns = 16;
    constexpr int kTileW   = 9 * kScale + 14;
    constexpr int kTileH   = 15 * kScale + 2 * kLabelHeight + 10;
    std::vector<std::uint8_t> codes;
    // The codes are gathered first because the canvas height depends on their number; codes
    // without a cell then leave no gaps.
    for (int code = 0; code < 256; ++code) {
        if (FindGlyphCell(static_cast<std::uint8_t>(code))) {
            codes.push_back(static_cast<std::uint8_t>(code));
        }
    }
    // Rounds up, so 17 codes take (17 + 15) / 16 = 2 rows.
    const int rows = (static_cast<int>(codes.size()) + kColumns - 1) / kColumns;
    RgbCanvas canvas(kColumns * kTileW + 8, rows * kTileH + 8, kBackground);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const GlyphCell cell     = *FindGlyphCell(codes[i]);
        const int left           = 8 + static_cast<int>(i % kColumns) * kTileW;
        const int top            = 8 + static_cast<int>(i / kColumns) * kTileH;
        const char32_t character = Cp852ToUnicode(codes[i]);
        const int after = DrawLabel(canvas, left, top, std::u32string(1, character), kText, 2);
        DrawLabel(canvas, after + 2, top + kLabelHeight, Hex(codes[i]), 0x909090);
        const int cellTop = top + 2 * kLabelHeight + 2;
        for (int y = 0; y < 15 * kScale; ++y) {
            for (int x = 0; x < 9 * kScale; ++x) {
                const std::size_t column = cell.column + static_cast<std::size_t>(x / kScale);
                const std::size_t row    = cell.row + static_cast<std::size_t>(y / kScale);
                // The atlas is indexed column first. Parts of a cell beyond its edge are drawn as
                // transparent instead of being read.
                const std::uint8_t pixel =
                    column < kAtlasColumns && row < kAtlasRows ? atlas[column][row] : 0;
                canvas.Set(left + x, cellTop + y,
                           pixel == 0 ? Transparent(x, y) : colours[StoredColour(pixel)]);
            }
        }
        // Drawn after the pixels, so that they cannot cover it.
        canvas.Outline(left, cellTop, 9 * kScale, 15 * kScale, kOutline);
    }
    return canvas;
}

RgbCanvas DrawSwatches(const std::vector<PaletteEntry>& colours, int first) {
    constexpr int kColumns = 16;
    constexpr int kTileW   = 40;
    constexpr int kTileH   = 24 + kLabelHeight + 6;
    const int count        = static_cast<int>(colours.size());
    // An empty list still gets a canvas one row high.
    const int rows         = std::max(1, (count + kColumns - 1) / kColumns);
    RgbCanvas canvas(kColumns * kTileW + 8, rows * kTileH + 8, kBackground);
    for (int i = 0; i < count; ++i) {
        const PaletteEntry shown = ShownColour(colours[static_cast<std::size_t>(i)]);
        const int left           = 8 + (i % kColumns) * kTileW;
        const int top            = 8 + (i / kColumns) * kTileH;
        canvas.Fill(left, top, kTileW - 6, 24, Rgb(shown.red, shown.green, shown.blue));
        // Tests the entry as given, because in `shown` such a component is already 0 and looks
        // like an ordinary one.
        if (HasDarkenedComponent(colours[static_cast<std::size_t>(i)])) {
            // The two diagonals run between columns 5 and 28 of the 34-pixel swatch, which leaves
            // 5 columns free on either side.
            for (int d = 0; d < 24; ++d) {
                canvas.Set(left + d + 5, top + d, 0xFFFFFF);
                canvas.Set(left + 28 - d, top + d, 0xFFFFFF);
            }
        }
        std::u32string number;
        for (const char digit : std::to_string(first + i)) number.push_back(char32_t(digit));
        DrawLabel(canvas, left, top + 26, number, kText);
    }
    return canvas;
}

}  // namespace ctecka::kit
