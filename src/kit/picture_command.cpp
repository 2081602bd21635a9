// ctecka-kit picture: converts a PNG into a picture file for the OBRAZKY folder.

#include <iostream>

#include "kit/kit_command.h"
#include "kit/make/own_file.h"
#include "kit/make/palette_list.h"
#include "kit/make/picture_convert.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// The largest PNG converted: larger ones are refused before their pixels are read.
constexpr PngSizeLimit kPictureSizeLimit{.side = 65535, .pixels = 4096 * 4096};

// The default range leaves out colours 0 to 24, which belong to FONT.PAL. SetUpPicture sets the
// same numbers again as option defaults, so a change has to be made in both places.
struct PictureOptions {
    std::string input;
    std::string output;
    std::string palette;
    int first   = 25;
    int last    = 255;
    bool dither = false;
};

// Checks the palette before it opens the PNG, then decodes, matches and encodes in memory. OUTPUT
// is written last, so a failure before that leaves an old file there untouched. A failed write has
// its own exit code; the other errors give 1.
int ConvertPicture(const PictureOptions& options) {
    const PaletteRead read = ReadPaletteFile(options.palette, options.first, options.last);
    if (!read.error.empty()) {
        std::cerr << "ctecka-kit picture: " << read.error << "\n";
        return 1;
    }
    // A palette that can be read may still not suit a picture, so the colours are judged here
    // together with their range.
    if (const std::string error =
            CheckPicturePalette(options.palette, read, {options.first, options.last});
        !error.empty()) {
        std::cerr << "ctecka-kit picture: --palette " << error << "\n";
        return 1;
    }
    std::vector<std::uint8_t> png;
    // The whole file is read into memory first; the decoder below works on these bytes and uses
    // the file's name only for its messages.
    if (std::string error; !ReadOwnFile(options.input, png, error)) {
        std::cerr << "ctecka-kit picture: " << error << "\n";
        return 1;
    }
    RgbaImage image;
    if (const std::string error =
            ReadRgbaPng(ShownText(options.input), png, image, kPictureSizeLimit);
        !error.empty()) {
        std::cerr << "ctecka-kit picture: " << error << "\n";
        return 1;
    }
    // Pictures are matched against what the screen will show, not the numbers in the file.
    PaletteChoice choice{{}, options.first};
    for (const auto& colour : read.colours) choice.colours.push_back(ShownColour(colour));
    const auto bytes =
        EncodePictureFile(image.width, image.height, MapToPalette(image, choice, options.dither));
    // An encoder result without bytes stands for a side too long for the picture file's header.
    if (bytes.empty()) {
        std::cerr << "ctecka-kit picture: " << ShownText(options.input) << ": "
                  << Translated("larger than 65535 pixels in one direction") << "\n";
        return 1;
    }
    // The message from WriteBinaryFile is put where the file name would stand, so it has to name
    // the file itself.
    if (const std::string error = WriteBinaryFile(options.output, bytes); !error.empty()) {
        std::cerr << "ctecka-kit picture: " << Filled(Translated("cannot write %s"), error.c_str())
                  << "\n";
        return kOutputError;
    }
    return 0;
}

}  // namespace

// The parser fills the shared options after this function returns, and the returned function reads
// them when the command runs.
std::function<int()> SetUpPicture(CLI::App& command) {
    auto options = std::make_shared<PictureOptions>();
    command.add_option("PNG", options->input, Translated("The picture to convert, any size"))
        ->required();
    command.add_option("OUTPUT", options->output, Translated("The picture file to write"))
        ->required();
    command
        .add_option("--palette", options->palette,
                    Translated("The palette file the colours come from"))
        ->required();
    // The range starts at 1 because colour 0 stands for transparent and must not be given to an
    // opaque pixel.
    command
        .add_option("--first", options->first,
                    Translated("First colour number the picture may use (0 is transparent)"))
        ->default_val(25)
        ->check(CLI::Range(1, 255));
    command
        .add_option("--last", options->last, Translated("Last colour number the picture may use"))
        ->default_val(255)
        ->check(CLI::Range(1, 255));
    command.add_flag("--dither", options->dither, Translated("Floyd-Steinberg dithering"));
    // The numbers come from kPictureSizeLimit, but "4096 x 4096" is part of the text and has to be
    // changed along with it. Both limits hold at once: 65535 x 256 is 16776960 pixels and fits
    // under 16777216, while 65535 x 257 does not.
    command.footer(Filled(Translated("The PNG may have at most %u pixels on a side, the most a "
                                     "picture file's header holds,\nand %llu pixels in all (4096 x "
                                     "4096), far more than the screen's 320 x 200."),
                          static_cast<unsigned>(kPictureSizeLimit.side),
                          static_cast<unsigned long long>(kPictureSizeLimit.pixels)));
    return [options]() { return ConvertPicture(*options); };
}

}  // namespace ctecka::kit
