// ctecka-kit palette: writes palette files from colour lists and shows what the reader reads.

#include <fstream>
#include <iostream>
#include <sstream>

#include "kit/kit_command.h"
#include "kit/make/palette_list.h"

namespace ctecka::kit {
namespace {

struct PaletteOptions {
    std::string list;
    std::string output;
    std::string shown;
    int first = 0;
    int last  = 255;
};

int WritePalette(const PaletteOptions& options) {
    std::ifstream in(options.list, std::ios::binary);
    if (!in) {
        std::cerr << "ctecka-kit palette: cannot read " << options.list << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const ColourList list = ParseColourList(text.str());
    if (!list.error.empty()) {
        std::cerr << "ctecka-kit palette: " << options.list << ": " << list.error << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < list.colours.size(); ++i) {
        if (!HasDarkenedComponent(list.colours[i])) continue;
        std::cerr << "ctecka-kit palette: warning: colour " << i + 1 << " of " << options.list
                  << " has a component of 254 or 255, which the screen shows as 0; 252 is the "
                     "brightest\n";
    }
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    out << FormatPaletteFile(list.colours);
    out.close();
    if (!out) {
        std::cerr << "ctecka-kit palette: cannot write " << options.output << "\n";
        return 1;
    }
    return 0;
}

int ShowPalette(const PaletteOptions& options) {
    const PaletteRead read = ReadPaletteFile(options.shown, options.first, options.last);
    if (!read.error.empty()) {
        std::cerr << "ctecka-kit palette: " << read.error << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < read.colours.size(); ++i) {
        const auto& colour = read.colours[i];
        std::cout << options.first + static_cast<int>(i) << ' ' << int{colour.red} << ' '
                  << int{colour.green} << ' ' << int{colour.blue} << '\n';
    }
    return 0;
}

std::function<int()> SetUpPalette(CLI::App& command) {
    auto options = std::make_shared<PaletteOptions>();
    command.require_subcommand(1);
    CLI::App* write = command.add_subcommand(
        "write", "Writes a palette file (\"R G B\" lines, CR LF) from a colour list");
    write
        ->add_option("LIST", options->list,
                     "Colour list: one colour a line, \"R G B\" or #rrggbb; ';' starts a comment")
        ->required();
    write->add_option("OUTPUT", options->output, "The palette file to write")->required();
    CLI::App* show = command.add_subcommand(
        "show", "Prints the colours a palette file gives, read exactly as the reader reads it");
    show->add_option("FILE", options->shown, "The palette file")->required();
    show->add_option("--first", options->first, "Colour number of the first line")
        ->default_val(0)
        ->check(CLI::Range(0, 255));
    show->add_option("--last", options->last, "Colour number of the last line read")
        ->default_val(255)
        ->check(CLI::Range(0, 255));
    return [options, write]() {
        return write->parsed() ? WritePalette(*options) : ShowPalette(*options);
    };
}

const KitCommandRegistration kPalette{
    {"palette", "Writes palette files (FONT.PAL, GRAFIKA.PAL) and reads them back", SetUpPalette}};

}  // namespace
}  // namespace ctecka::kit
