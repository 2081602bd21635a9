// ctecka-kit palette: writes palette files from colour lists and shows what the reader reads.

#include <iostream>

#include "kit/kit_command.h"
#include "kit/make/own_file.h"
#include "kit/make/palette_list.h"
#include "output/whole_file.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// Writes a palette file from a colour list, or prints the colours an existing one gives.
// SetUpPalette binds both subcommands to one shared PaletteOptions and returns a function that
// runs WritePalette or ShowPalette once the command line is parsed. Both ask BookPaletteRange
// whether the file is named like one of a book's palettes, as such a name fixes the colour
// numbers. Results go to the file or to standard output, messages to standard error, and a warning
// does not change the exit code.
struct PaletteOptions {
    std::string list;
    std::string output;
    std::string shown;
    // Shared by both subcommands. A book's file name overrides it when writing; when showing, a
    // value the user gave wins over the name.
    int first = 0;
    int last  = 255;
};

// The colour numbers the list is written for: those of the book file OUTPUT is named after,
// else from --first on.
ColourRange WrittenRange(const PaletteOptions& options, std::size_t count) {
    // For other names the range follows from the list: --first 30 with 10 colours gives 30 to 39.
    // An empty list gives a last number below the first, which WritePalette refuses before the
    // range is used.
    if (const auto named = BookPaletteRange(options.output)) return *named;
    return {options.first, options.first + static_cast<int>(count) - 1};
}

int WritePalette(const PaletteOptions& options) {
    std::vector<std::uint8_t> text;
    if (std::string error; !ReadOwnFile(options.list, text, error)) {
        std::cerr << "ctecka-kit palette: " << error << "\n";
        return 1;
    }
    const std::string listName = ShownText(options.list);
    const ColourList list =
        ParseColourList(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!list.error.empty()) {
        std::cerr << "ctecka-kit palette: " << listName << ": " << list.error << "\n";
        return 1;
    }
    // Fixed only after the list has parsed, because its length decides the range for names that
    // are not a book's.
    const ColourRange range = WrittenRange(options, list.colours.size());
    const bool named        = BookPaletteRange(options.output).has_value();
    // Colour numbers end at 255: from 250 on, 6 colours fit (256 - 250), and a seventh would be
    // number 256. A book's own file names skip this test, and their length is judged by
    // CheckListLength below.
    if (!named && (list.colours.empty() || range.last > 255)) {
        std::cerr << "ctecka-kit palette: "
                  << Filled(TranslatedCount("%s has %zu colour; from colour %d on, a palette "
                                            "holds 1 to %d",
                                            "%s has %zu colours; from colour %d on, a palette "
                                            "holds 1 to %d",
                                            list.colours.size()),
                            listName.c_str(), list.colours.size(), options.first,
                            256 - options.first)
                  << "\n";
        return 1;
    }
    // Matters for a book's file names, whose range is fixed in advance; for others the range was
    // made from the list's own length.
    if (const std::string error = CheckListLength(list, range, listName); !error.empty()) {
        std::cerr << "ctecka-kit palette: "
                  << Filled(Translated("%s in %s"), error.c_str(),
                            ShownText(options.output).c_str())
                  << "\n";
        return 1;
    }
    // Only a warning: the colours are written as the list has them, and the user learns which will
    // look different on the screen.
    if (const std::string warning = DarkenedColoursWarning(list, range.first); !warning.empty()) {
        std::cerr << "ctecka-kit palette: " << Translated("warning: ") << listName << ": "
                  << warning << "\n";
    }
    // The file is written last, after each check has passed, so a refused list leaves an existing
    // OUTPUT as it was.
    if (const std::string error =
            output::WriteNamedFile(options.output, 0666, FormatPaletteFile(list.colours));
        !error.empty()) {
        std::cerr << "ctecka-kit palette: "
                  << Filled(Translated("cannot write %s"), options.output.c_str()) << ": " << error
                  << "\n";
        return kOutputError;
    }
    return 0;
}

// A component as the screen shows it on the palette's 0-255 scale: 254 and 255 as 0.
int ShownComponent(std::uint8_t value) {
    // 253 stays 253, while 254 turns to 0.
    return value >= 254 ? 0 : value;
}

// Takes its own copy of the options, since the range may be changed below. The two flags are
// needed because the options have defaults: a first of 0 does not tell whether the user typed it.
int ShowPalette(PaletteOptions options, bool firstGiven, bool lastGiven) {
    // A book's palette file is numbered as the screen numbers its colours.
    if (const auto named = BookPaletteRange(options.shown)) {
        // Each end is replaced on its own, so --last alone still starts at the number the file's
        // name gives.
        if (!firstGiven) options.first = named->first;
        if (!lastGiven) options.last = named->last;
    }
    // Reads with the range settled above; the numbers printed below count from the same first
    // colour.
    const PaletteRead read = ReadPaletteFile(options.shown, options.first, options.last);
    if (!read.error.empty()) {
        std::cerr << "ctecka-kit palette: " << read.error << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < read.colours.size(); ++i) {
        const auto& colour = read.colours[i];
        // A line is the colour's number and its three components. With 254 120 253 in the file as
        // colour 25, it begins "25 0 120 253", and the note after the semicolon gives the file's
        // own values.
        std::cout << options.first + static_cast<int>(i) << ' ' << ShownComponent(colour.red) << ' '
                  << ShownComponent(colour.green) << ' ' << ShownComponent(colour.blue);
        if (HasDarkenedComponent(colour)) {
            std::cout << " ; "
                      << Filled(Translated("the file has %d %d %d, and 254 and 255 show as 0"),
                                int{colour.red}, int{colour.green}, int{colour.blue});
        }
        std::cout << '\n';
    }
    // A short file is no error, as the missing colours are filled with black. For 20 lines where
    // 25 are expected, the last 5 printed are not from the file, which only this warning shows.
    if (read.fromFile < read.colours.size()) {
        std::cerr << "ctecka-kit palette: " << Translated("warning: ")
                  << Filled(Translated("%s ends after %zu of the %zu colours; the rest are 0 0 0"),
                            ShownText(options.shown).c_str(), read.fromFile, read.colours.size())
                  << "\n";
    }
    return 0;
}

}  // namespace

// The shared pointer keeps the options alive for the parser, which writes to them after this
// function returns, and for the returned function.
std::function<int()> SetUpPalette(CLI::App& command) {
    auto options = std::make_shared<PaletteOptions>();
    // Exactly one subcommand has to be given, so the function returned below can take "not write"
    // to mean "show".
    command.require_subcommand(1);
    CLI::App* write = command.add_subcommand(
        "write", Translated("Writes a palette file (\"R G B\" lines, CR LF) from a colour list"));
    write
        ->add_option(
            "LIST", options->list,
            Translated(
                "Colour list: one colour a line, \"R G B\" or #rrggbb; ';' starts a comment"))
        ->required();
    write
        ->add_option(
            "OUTPUT", options->output,
            Translated("The palette file to write; named FONT.PAL, the list must hold colours 0-24 "
                       "(25), named GRAFIKA.PAL colours 25-255 (231)"))
        ->required();
    write
        ->add_option(
            "--first", options->first,
            Translated("For any other OUTPUT name: the colour number of the list's first colour, "
                       "in messages"))
        ->default_val(0)
        ->check(CLI::Range(0, 255));
    CLI::App* show = command.add_subcommand(
        "show",
        Translated(
            "Prints the colours a palette file gives, read exactly as the reader reads it, as the "
            "screen shows them (254 and 255 as 0, noted)"));
    show->add_option("FILE", options->shown, Translated("The palette file"))->required();
    show->add_option(
            "--first", options->first,
            Translated("Colour number of the first line (FONT.PAL 0, GRAFIKA.PAL 25, else 0)"))
        ->default_val(0)
        ->check(CLI::Range(0, 255));
    show->add_option("--last", options->last,
                     Translated("Colour number of the last line read (FONT.PAL 24, else 255)"))
        ->default_val(255)
        ->check(CLI::Range(0, 255));
    // `write` and `show` are plain pointers to subcommands that belong to `command`, so `command`
    // must still exist when this runs. Whether --first and --last were given is asked here, where
    // the parser's counts are at hand.
    return [options, write, show]() {
        return write->parsed()
                   ? WritePalette(*options)
                   : ShowPalette(*options, show->count("--first") > 0, show->count("--last") > 0);
    };
}

}  // namespace ctecka::kit
