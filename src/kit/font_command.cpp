// ctecka-kit font: builds the font image FONTY.OBR from a PC screen font.

#include <fstream>
#include <iostream>
#include <iterator>

#include "kit/kit_command.h"
#include "kit/make/font_image.h"
#include "kit/make/font_source.h"
#include "kit/make/picture_convert.h"

namespace ctecka::kit {
namespace {

struct FontOptions {
    std::string input;
    std::string output;
    std::vector<int> gradient;
    std::vector<int> digitGradient;
    int shadow  = 0;
    int lineRow = 1;
};

std::vector<std::uint8_t> Colours(const std::vector<int>& numbers) {
    return {numbers.begin(), numbers.end()};
}

void ReportProblems(const FontImage& image) {
    for (const std::uint8_t code : image.missingCodes) {
        std::cerr << "ctecka-kit font: warning: the font has no glyph for code "
                  << static_cast<int>(code) << "\n";
    }
    if (image.clippedPixels > 0) {
        std::cerr << "ctecka-kit font: warning: " << image.clippedPixels
                  << " pixels fall outside their cells; try another --line-row\n";
    }
    if (image.conflictingPixels > 0) {
        std::cerr << "ctecka-kit font: warning: " << image.conflictingPixels
                  << " pixels of atlas row 14 are wanted by both a small and a capital letter\n";
    }
}

int BuildFont(const FontOptions& options) {
    std::ifstream in(options.input, std::ios::binary);
    if (!in) {
        std::cerr << "ctecka-kit font: cannot read " << options.input << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const BitmapFont font = ReadFontSource(bytes);
    if (!font.error.empty()) {
        std::cerr << "ctecka-kit font: " << options.input << ": " << font.error << "\n";
        return 1;
    }
    const FontStyle style{Colours(options.gradient), Colours(options.digitGradient),
                          static_cast<std::uint8_t>(options.shadow), options.lineRow};
    const FontImage image = BuildFontImage(font, style);
    ReportProblems(image);
    if (const std::string error = WriteBinaryFile(options.output, image.bytes); !error.empty()) {
        std::cerr << "ctecka-kit font: " << error << "\n";
        return 1;
    }
    return 0;
}

std::function<int()> SetUpFont(CLI::App& command) {
    auto options = std::make_shared<FontOptions>();
    command
        .add_option("FONT", options->input,
                    "A PC screen font (PSF 1 or 2, plain or .psf.gz) with a Unicode table, or a "
                    "BDF font in Unicode")
        ->required();
    command.add_option("OUTPUT", options->output, "The font image to write (FONTY.OBR)")
        ->required();
    command
        .add_option("--gradient", options->gradient,
                    "Colour numbers of the glyph rows from the top (1-23, comma-separated)")
        ->delimiter(',')
        ->required()
        ->check(CLI::Range(1, 255));
    command
        .add_option("--digit-gradient", options->digitGradient,
                    "The same for the digits 0-9 (default: --gradient)")
        ->delimiter(',')
        ->check(CLI::Range(1, 255));
    command.add_option("--shadow", options->shadow, "Colour of the shadow, 0 for none")
        ->default_val(0)
        ->check(CLI::Range(0, 255));
    command
        .add_option("--line-row", options->lineRow,
                    "The row of the 14-pixel text line that glyph row 0 lands on")
        ->default_val(1)
        ->check(CLI::Range(-3, 17));
    return [options]() { return BuildFont(*options); };
}

const KitCommandRegistration kFont{
    {"font", "Builds the font image FONTY.OBR from a bitmap screen font", SetUpFont}};

}  // namespace
}  // namespace ctecka::kit
