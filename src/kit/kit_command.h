#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <span>

#include "l10n/translate.h"

namespace ctecka::kit {

// One subcommand of ctecka-kit. `setup` adds its options to `command` and returns the action
// that runs it once the command line has been parsed; the action returns the exit code.
struct KitCommand {
    const char* name;
    const char* summary;  // in English: Translated() gives it in the user's language
    std::function<int()> (*setup)(CLI::App& command);
};

// Each in its own source file, <name>_command.cpp.
std::function<int()> SetUpBuild(CLI::App& command);
std::function<int()> SetUpCheck(CLI::App& command);
std::function<int()> SetUpExport(CLI::App& command);
std::function<int()> SetUpFont(CLI::App& command);
std::function<int()> SetUpNew(CLI::App& command);
std::function<int()> SetUpPalette(CLI::App& command);
std::function<int()> SetUpPicture(CLI::App& command);
std::function<int()> SetUpPreview(CLI::App& command);
std::function<int()> SetUpShow(CLI::App& command);
std::function<int()> SetUpText(CLI::App& command);
std::function<int()> SetUpWebApp(CLI::App& command);

// Every subcommand, in name order.
inline std::span<const KitCommand> KitCommands() {
    static const KitCommand kCommands[] = {
        {"build",
         ToTranslate(
             "Builds a book from a source folder: UTF-8 pages, common pictures, screen fonts"),
         SetUpBuild},
        {"check", ToTranslate("Reads a book as the reader does and reports what is broken in it"),
         SetUpCheck},
        {"export",
         ToTranslate(
             "Writes a book as a website with its screens, text and links, and the real reader"),
         SetUpExport},
        {"font", ToTranslate("Builds the font image FONTY.OBR from a bitmap screen font"),
         SetUpFont},
        {"new",
         ToTranslate("Makes a new book that reads at once: start page, first page, font, palettes"),
         SetUpNew},
        {"palette", ToTranslate("Writes palette files (FONT.PAL, GRAFIKA.PAL) and reads them back"),
         SetUpPalette},
        {"picture",
         ToTranslate(
             "Converts a PNG into a picture file: nearest palette colours, transparency to 0"),
         SetUpPicture},
        {"preview",
         ToTranslate("Builds a source folder, shows it in the reader's window and builds it "
                     "again at every save"),
         SetUpPreview},
        {"show",
         ToTranslate(
             "Draws a file of a book as a PNG: a page, a picture, the font's cells, a palette's "
             "colours"),
         SetUpShow},
        {"text", ToTranslate("Prints a page's text in UTF-8, wrapped as the screen wraps it"),
         SetUpText},
        {"web-app",
         ToTranslate("Writes the reader as a web page that opens any book a person chooses there"),
         SetUpWebApp},
    };
    return kCommands;
}

}  // namespace ctecka::kit
