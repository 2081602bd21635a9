// ctecka-kit show: any file of a book as a picture for its author.

#include <filesystem>
#include <iostream>

#include "hosts/png_file.h"
#include "kit/booktools/page_screen.h"
#include "kit/booktools/page_text.h"
#include "kit/kit_command.h"
#include "kit/make/book_pictures.h"
#include "kit/make/palette_list.h"
#include "runtime/ascii.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

// The most pixels a picture shown may have, at its own size and as written.
constexpr std::uint64_t kMostPixels = 4096 * 4096;

// The parsed command line that the Show functions below work from. An empty palette path means
// that none was given, and ColoursFor then looks for the book's own file. The check in SetUpShow
// keeps scale within 1 to 8, and ShowPage relies on that because it divides by it. Palettes and
// the font image are drawn without regard to scale.
struct ShowOptions {
    std::string input;
    std::string output;
    std::string picturePalette;
    std::string fontPalette;
    int scale = 2;
};

std::string BaseName(const std::string& path) {
    return fs::path(path).filename().string();
}

// Compares only the last component of the path, so "book/menu.brt" matches "MENU.BRT" whatever
// folder comes before it.
bool Named(const std::string& path, std::string_view name) {
    return SameIgnoringAsciiCase(BaseName(path), name);
}

// The file `name`, in any letter case, in `folder` or the folder above it, as a book keeps
// its palettes beside its font and above its pictures; empty when there is none.
std::string FindBeside(const fs::path& folder, std::string_view name) {
    // The folder itself comes first, so a palette beside the file wins over one in the folder
    // above. The error code is new for each place: a folder that can't be read ends its own search
    // but not the next one.
    for (const fs::path& place : {folder, folder.parent_path()}) {
        std::error_code error;
        // A FILE given without a folder leaves an empty path here, which has to become "." before
        // it can be listed. The overloads taking an error code keep an unreadable folder from
        // throwing; the loop ends instead.
        for (fs::directory_iterator it(place.empty() ? "." : place, error), end;
             !error && it != end; it.increment(error)) {
            if (SameIgnoringAsciiCase(it->path().filename().string(), name) &&
                it->is_regular_file(error)) {
                return it->path().string();
            }
        }
    }
    return {};
}

// Returns the exit status as well as printing, so a caller can report and leave in one statement.
// It serves input that can't be shown; a failed write has its own status in Write.
int Fail(const std::string& message) {
    std::cerr << "ctecka-kit show: " << message << "\n";
    return 1;
}

// The last step of each kind of FILE. The phrase in what must already be translated, as it is put
// into the message unchanged, and the size reported is that of the canvas, after any scaling.
int Write(const ShowOptions& options, const RgbCanvas& canvas, const std::string& what) {
    if (const std::string error =
            WriteRgbPng(options.output, canvas.width, canvas.height, canvas.rgb);
        !error.empty()) {
        std::cerr << "ctecka-kit show: " << Filled(Translated("cannot write %s"), error.c_str())
                  << "\n";
        return kOutputError;
    }
    std::cout << Filled(Translated("Wrote %s: %s (%d x %d)"), ShownText(options.output).c_str(),
                        what.c_str(), canvas.width, canvas.height)
              << "\n";
    return 0;
}

// The palettes the colours come from: those given, else those of the book FILE lies in.
BookColours ColoursFor(const ShowOptions& options, bool pictureColours) {
    const fs::path folder = fs::path(options.input).parent_path();
    std::string font      = options.fontPalette;
    std::string pictures  = options.picturePalette;
    if (font.empty()) font = FindBeside(folder, "FONT.PAL");
    // ShowFont passes false for pictureColours, so GRAFIKA.PAL is neither looked for nor missed
    // there; a path given with --palette is still handed on.
    if (pictures.empty() && pictureColours) pictures = FindBeside(folder, "GRAFIKA.PAL");
    // A missing palette only warns. The empty path goes on to ReadBookColours, and the callers
    // stop only when that returns an error.
    if (font.empty()) {
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << Filled(Translated("no FONT.PAL beside %s (give --font-palette): colours 0-24 "
                                       "as the mode switch sets them"),
                            ShownText(options.input).c_str())
                  << "\n";
    }
    if (pictures.empty() && pictureColours) {
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << Filled(Translated("no GRAFIKA.PAL beside %s (give --palette): colours 25-255 "
                                       "as the mode switch sets them"),
                            ShownText(options.input).c_str())
                  << "\n";
    }
    return ReadBookColours(font, pictures);
}

int ShowPalette(const ShowOptions& options) {
    // A file that BookPaletteRange doesn't know is read as if it could hold all the colours 0 to
    // 255. The range also gives the numbering: entry i is shown as colour range.first + i, so
    // entry 3 of a palette for 25-255 is colour 28.
    const ColourRange range = BookPaletteRange(options.input).value_or(ColourRange{0, 255});
    PaletteRead read        = ReadPaletteFile(options.input, range.first, range.last);
    if (!read.error.empty()) return Fail(read.error);
    // Without a range from the book, the file's own length decides how many swatches there are: 16
    // colours read give colours 0-15. At least one is kept, so that an empty file still yields a
    // swatch and last below doesn't fall under range.first.
    if (!BookPaletteRange(options.input))
        read.colours.resize(std::max<std::size_t>(1, read.fromFile));
    for (std::size_t i = 0; i < read.colours.size(); ++i) {
        const PaletteEntry& colour = read.colours[i];
        if (!HasDarkenedComponent(colour)) continue;
        // Works out, for the message alone, what the screen makes of the entry: 255 128 254
        // becomes 0 128 0. The entry itself stays as it was read, and DrawSwatches gets the file's
        // values.
        const PaletteEntry shown = {
            static_cast<std::uint8_t>(colour.red >= 254 ? 0 : colour.red),
            static_cast<std::uint8_t>(colour.green >= 254 ? 0 : colour.green),
            static_cast<std::uint8_t>(colour.blue >= 254 ? 0 : colour.blue)};
        std::cout << Filled(Translated("colour %d shows as %d %d %d: the file has %d %d %d, and "
                                       "254 and 255 show as 0 (marked with a cross)"),
                            range.first + static_cast<int>(i), int{shown.red}, int{shown.green},
                            int{shown.blue}, int{colour.red}, int{colour.green}, int{colour.blue})
                  << "\n";
    }
    // After the resize above, a palette without a range of its own gets here only when nothing was
    // read from it, as the two counts are equal otherwise.
    if (read.fromFile < read.colours.size()) {
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << Filled(Translated("%s ends after %zu of the %zu colours; the rest are 0 0 0"),
                            ShownText(options.input).c_str(), read.fromFile, read.colours.size())
                  << "\n";
    }
    // The number of the last swatch, inclusive: 231 colours from 25 on give 25 + 231 - 1 = 255.
    const int last = range.first + static_cast<int>(read.colours.size()) - 1;
    return Write(options, DrawSwatches(read.colours, range.first),
                 Filled(Translated("colours %d-%d"), range.first, last));
}

int ShowFont(const ShowOptions& options) {
    const FontImageFile image = ReadFontImageFile(options.input);
    if (!image.error.empty()) return Fail(image.error);
    const BookColours colours = ColoursFor(options, false);
    if (!colours.error.empty()) return Fail(colours.error);
    // Tested after both error checks, so a short font image that could be read is still drawn,
    // with this warning on the error stream.
    if (image.bytes < 4 + kAtlasColumns * kAtlasRows) {
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << Filled(TranslatedCount("%s has %llu byte, too few for the font image: the "
                                            "rest is drawn in colour 26",
                                            "%s has %llu bytes, too few for the font image: the "
                                            "rest is drawn in colour 26",
                                            image.bytes),
                            ShownText(options.input).c_str(),
                            static_cast<unsigned long long>(image.bytes))
                  << "\n";
    }
    return Write(options, DrawFontCells(image.atlas, colours.shown),
                 Translated("the glyph cells of the font image"));
}

int ShowPicture(const ShowOptions& options) {
    // The limit passed here bounds the picture at its own size; the loop further down applies the
    // same limit to the enlarged one.
    const PictureFile picture = ReadPictureFile(options.input, kMostPixels);
    if (!picture.error.empty()) return Fail(picture.error);
    const BookColours colours = ColoursFor(options, true);
    if (!colours.error.empty()) return Fail(colours.error);
    // Both sides are widened before they are multiplied, so the product is formed in 64 bits and
    // not in int.
    const std::uint64_t pixels = std::uint64_t(picture.width) * std::uint64_t(picture.height);
    if (picture.pixelsInFile < pixels) {
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << Filled(TranslatedCount("%s holds %llu of its %llu pixel: the rest are drawn "
                                            "in colour 26, as the reader draws them",
                                            "%s holds %llu of its %llu pixels: the rest are drawn "
                                            "in colour 26, as the reader draws them",
                                            pixels),
                            ShownText(options.input).c_str(),
                            static_cast<unsigned long long>(picture.pixelsInFile),
                            static_cast<unsigned long long>(pixels))
                  << "\n";
    }
    // Lowers the scale until the enlarged picture fits kMostPixels (16,777,216). For 2000 x 1500
    // pixels at scale 3, 3,000,000 * 9 is too many, while 3,000,000 * 4 = 12,000,000 fits, so
    // scale 2 is used. It stops at 1, and the message then names the scale really used.
    int scale = options.scale;
    while (scale > 1 && pixels * std::uint64_t(scale * scale) > kMostPixels) --scale;
    return Write(options, DrawPicture(picture, colours.shown, scale),
                 Filled(TranslatedCount("a picture of %d x %d pixels, %d time its size",
                                        "a picture of %d x %d pixels, %d times its size",
                                        static_cast<std::size_t>(scale)),
                        picture.width, picture.height, scale));
}

// A page is shown as the reader shows it after start-up, in its book: the nearest folder
// above it with a start page.
int ShowPage(const ShowOptions& options) {
    // Splits the path into the book's folder and the page's name within it, the two things
    // ShowPageScreen needs.
    const auto [book, name] = LocatePage(options.input);
    const PageScreen screen = ShowPageScreen(book, name);
    // The presence of rgb decides between failure and success. An error that comes together with a
    // screen is only a warning, and the screen is still written.
    if (!screen.rgb)
        return Fail(ShownText(options.input) + ": " + ShownText(screen.error, std::string::npos));
    if (!screen.error.empty())
        std::cerr << "ctecka-kit show: " << Translated("warning: ")
                  << ShownText(screen.error, std::string::npos) << "\n";
    // Unlike a picture, the page is always written at the scale asked for, since its size before
    // scaling is fixed.
    RgbCanvas canvas(kScreenWidth * options.scale, kScreenHeight * options.scale, 0);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // Enlarges by repeating pixels: the integer divisions map each block of scale by scale
            // canvas pixels to one screen pixel. At scale 2, x = 5 and y = 3 read column 2 of row
            // 1, which starts at byte (kScreenWidth + 2) * 3, there being three bytes to a pixel.
            const std::size_t at = (static_cast<std::size_t>(y / options.scale) * kScreenWidth +
                                    static_cast<std::size_t>(x / options.scale)) *
                                   3;
            const auto& rgb = *screen.rgb;
            // Packs the three bytes into one number with red on top: 1, 2, 3 become 0x010203.
            canvas.Set(
                x, y, std::uint32_t{rgb[at]} << 16 | std::uint32_t{rgb[at + 1]} << 8 | rgb[at + 2]);
        }
    }
    return Write(options, canvas,
                 Filled(TranslatedCount("the screen of the page, %d time its size",
                                        "the screen of the page, %d times its size",
                                        static_cast<std::size_t>(options.scale)),
                        options.scale));
}

// Pages are named as a book names them: the start page, any file in TEXTY.
bool IsPage(const std::string& path) {
    // Only the folder directly above the file counts, so TEXTY/P2 is a page by its folder while
    // MENU.BRT is one in any folder.
    const fs::path folder = fs::path(path).parent_path().filename();
    return Named(path, "MENU.BRT") || SameIgnoringAsciiCase(folder.string(), "TEXTY");
}

// Chooses by name alone, and the first match wins: a *.PAL file inside TEXTY is shown as a
// palette, not as a page. Whatever matches nothing is taken for a picture, so a file of another
// kind is left to ReadPictureFile to turn down.
int Show(const ShowOptions& options) {
    std::error_code error;
    if (fs::is_directory(options.input, error)) {
        return Fail(Filled(Translated("%s is a folder: give one of its files"),
                           ShownText(options.input).c_str()));
    }
    // The length test keeps the subtraction from going below zero and asks for at least one
    // character before the extension.
    if (BaseName(options.input).size() > 4 &&
        SameIgnoringAsciiCase(BaseName(options.input).substr(BaseName(options.input).size() - 4),
                              ".PAL")) {
        return ShowPalette(options);
    }
    if (Named(options.input, "FONTY.OBR")) return ShowFont(options);
    if (IsPage(options.input)) return ShowPage(options);
    return ShowPicture(options);
}

}  // namespace

// Only declares the options; the work is done by the function returned, which is to be called
// after the command line has been parsed.
std::function<int()> SetUpShow(CLI::App& command) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The shared pointer captured by the returned function keeps them alive until then.
    auto options = std::make_shared<ShowOptions>();
    command
        .add_option(
            "FILE", options->input,
            Translated("A file of a book: a palette (*.PAL), the font image (FONTY.OBR), a page "
                       "(MENU.BRT, TEXTY/...) or a picture"))
        ->required();
    command.add_option("OUTPUT", options->output, Translated("The PNG to write"))->required();
    command.add_option(
        "--palette", options->picturePalette,
        Translated("GRAFIKA.PAL for colours 25-255 (default: the book's, found beside FILE "
                   "or the folder above)"));
    command.add_option(
        "--font-palette", options->fontPalette,
        Translated("FONT.PAL for colours 0-24 (default: the book's, found in the same way)"));
    command
        .add_option("--scale", options->scale,
                    Translated("How many times its size a picture is shown"))
        ->default_val(2)
        ->check(CLI::Range(1, 8));
    command.footer(Translated(
        "A picture is shown in the colours the screen shows for it, transparent pixels as a grey\n"
        "checkerboard. The font image is shown cell by cell, each outlined and labelled with its\n"
        "character and code page 852 byte. A palette is shown as numbered swatches, numbered as\n"
        "the screen numbers colours (FONT.PAL 0-24, GRAFIKA.PAL 25-255); a colour with a\n"
        "component of 254 or 255, which the screen shows as 0, is crossed out and listed. A page\n"
        "is shown as the reader shows it in its book."));
    return [options]() { return Show(*options); };
}

}  // namespace ctecka::kit
