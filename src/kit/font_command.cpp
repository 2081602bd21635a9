// ctecka-kit font: builds the font image FONTY.OBR from a PC screen font.

#include <charconv>
#include <iostream>

#include "kit/kit_command.h"
#include "kit/make/font_image.h"
#include "kit/make/font_source.h"
#include "kit/make/own_file.h"
#include "kit/make/picture_convert.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// Turns a PC screen font into the reader's font image. SetUpFont binds the command line to one
// shared set of options and checks each value as it is parsed, so that BuildFont can narrow the
// numbers to bytes without checking them again. BuildFont then reads the source, parses it, draws
// the image, prints warnings about glyphs and pixels, and writes the result. Warnings go to
// standard error and leave the exit code alone; a failure to read, parse or write ends the run
// with a code of its own kind.
struct FontOptions {
    std::string input;
    std::string output;
    std::vector<int> gradient;
    std::vector<int> digitGradient;
    int shadow  = 0;
    int lineRow = 1;
};

// Narrows each number to a byte without a check. It relies on GlyphColour having refused whatever
// lies outside 1-23; an unchecked 257 would silently become 1. An empty list stays empty, which is
// how a missing --digit-gradient is passed on.
std::vector<std::uint8_t> Colours(const std::vector<int>& numbers) {
    return {numbers.begin(), numbers.end()};
}

void ReportBorrowedGlyphs(const BitmapFont& font) {
    if (const std::string warning = BorrowedGlyphsWarning(FindBorrowedGlyphs(font));
        !warning.empty()) {
        std::cerr << "ctecka-kit font: " << Translated("warning: ") << warning << "\n";
    }
}

// Each kind of trouble has its own line and is left out when there is none, so a font without
// trouble prints nothing. The image is written in either case.
void ReportProblems(const FontImage& image) {
    const std::string warning = std::string("ctecka-kit font: ") + Translated("warning: ");
    if (const std::string missing = MissingGlyphsWarning(image); !missing.empty()) {
        std::cerr << warning << missing << "\n";
    }
    if (image.clippedPixels > 0) {
        std::cerr << warning
                  << Filled(TranslatedCount("%d pixel falls outside its cell; try another "
                                            "--line-row",
                                            "%d pixels fall outside their cells; try another "
                                            "--line-row",
                                            static_cast<std::size_t>(image.clippedPixels)),
                            image.clippedPixels)
                  << "\n";
    }
    if (image.conflictingPixels > 0) {
        std::cerr << warning
                  << Filled(TranslatedCount("%d pixel of atlas row 14 is wanted by both a small "
                                            "and a capital letter",
                                            "%d pixels of atlas row 14 are wanted by both a small "
                                            "and a capital letter",
                                            static_cast<std::size_t>(image.conflictingPixels)),
                            image.conflictingPixels)
                  << "\n";
    }
}

// Returns 1 when the input cannot be read or is no usable font, kOutputError when the image cannot
// be written, and 0 otherwise, even after warnings.
int BuildFont(const FontOptions& options) {
    std::vector<std::uint8_t> bytes;
    if (std::string error; !ReadOwnFile(options.input, bytes, error)) {
        std::cerr << "ctecka-kit font: " << error << "\n";
        return 1;
    }
    const BitmapFont font = ReadFontSource(bytes);
    if (!font.error.empty()) {
        std::cerr << "ctecka-kit font: " << ShownText(options.input) << ": " << font.error << "\n";
        return 1;
    }
    const FontStyle style{Colours(options.gradient), Colours(options.digitGradient),
                          static_cast<std::uint8_t>(options.shadow), options.lineRow};
    const FontImage image = BuildFontImage(font, style);
    // The warnings come before the write, so they are seen even if the output file then fails.
    ReportProblems(image);
    ReportBorrowedGlyphs(font);
    if (const std::string error = WriteBinaryFile(options.output, image.bytes); !error.empty()) {
        std::cerr << "ctecka-kit font: " << Filled(Translated("cannot write %s"), error.c_str())
                  << "\n";
        return kOutputError;
    }
    return 0;
}

// The font's own colours, those of FONT.PAL that a glyph can show: 0 is transparent, and 24
// is drawn as 23.
constexpr int kFirstGlyphColour = 1;
// Also the upper bound of --shadow, whose lower bound is 0 instead of 1 because 0 there means no
// shadow.
constexpr int kLastGlyphColour  = 23;

// One colour of a comma-separated list, with a message that shows how the list is written.
CLI::Validator GlyphColour(const std::string& example) {
    // The validator is called during parsing, long after this function has returned, so the lambda
    // holds its own copy of the example.
    return CLI::Validator(
        [example](std::string& value) -> std::string {
            int number         = 0;
            const char* end    = value.data() + value.size();
            // from_chars takes neither leading spaces nor a plus sign and stops at the first
            // character that is no digit. "1-14" gives 1 but stops at the dash, so at is not end
            // and the text is refused; an empty item or a number too large for int fails through
            // e.
            const auto [at, e] = std::from_chars(value.data(), end, number);
            if (e == std::errc() && at == end && number >= kFirstGlyphColour &&
                number <= kLastGlyphColour) {
                // To CLI11 an empty string means that the value is accepted; other text is the
                // error shown to the user.
                return {};
            }
            const std::string quoted = "\"" + value + "\"";
            return Filled(Translated("%s is no colour %d-%d: give one colour number a glyph row, "
                                     "from the top, separated by commas (%s); ranges such as 1-14 "
                                     "are not taken"),
                          quoted.c_str(), kFirstGlyphColour, kLastGlyphColour, example.c_str());
        },
        std::to_string(kFirstGlyphColour) + "-" + std::to_string(kLastGlyphColour));
}

}  // namespace

// The options object is shared because parsing fills it after this function has returned; the
// returned action keeps it alive and reads it when run.
std::function<int()> SetUpFont(CLI::App& command) {
    auto options = std::make_shared<FontOptions>();
    command
        .add_option(
            "FONT", options->input,
            Translated("A PC screen font (PSF 1 or 2, plain or .psf.gz) with a Unicode table, or a "
                       "BDF font in Unicode"))
        ->required();
    command
        .add_option("OUTPUT", options->output, Translated("The font image to write (FONTY.OBR)"))
        ->required();
    // The delimiter splits the list before the check, so GlyphColour sees one number at a time:
    // "1,2,3,4" is four calls, and one bad item refuses the whole list.
    command
        .add_option(
            "--gradient", options->gradient,
            Translated("Colour numbers of the glyph rows from the top (1-23, comma-separated: "
                       "--gradient 1,2,3,4; the last serves the rows below)"))
        ->delimiter(',')
        ->required()
        ->check(GlyphColour("--gradient 1,2,3,4"));
    command
        .add_option("--digit-gradient", options->digitGradient,
                    Translated("The same for the digits 0-9 (1-23; default: --gradient)"))
        ->delimiter(',')
        ->check(GlyphColour("--digit-gradient 16,17,18"));
    command
        .add_option("--shadow", options->shadow,
                    Translated("Colour of the shadow (1-23), 0 for none"))
        ->default_val(0)
        ->check(CLI::Range(0, kLastGlyphColour));
    // The row may be negative: -1 puts the glyph's top row one above the text line. Pixels that
    // leave their cell this way are counted by the build and reported as a warning.
    command
        .add_option("--line-row", options->lineRow,
                    Translated("The row of the 14-pixel text line that glyph row 0 lands on"))
        ->default_val(1)
        ->check(CLI::Range(-3, 17));
    return [options]() { return BuildFont(*options); };
}

}  // namespace ctecka::kit
