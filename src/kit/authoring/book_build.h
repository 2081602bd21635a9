#pragma once

// `ctecka-kit build`: a book made from a source folder that mirrors its names.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/authoring/build_settings.h"

namespace ctecka::kit {

struct BuildOptions {
    std::string source{};
    std::string book{};
    int fitWidth   = 320;  // pictures larger than this box are scaled down into it
    int fitHeight  = 200;
    bool ditherAll = false;
    bool strict    = false;  // warnings fail the build (exit 1), though the book is written
    bool hyphenate = true;   // Czech words of pages broken at rows' ends where that fills a row
    std::vector<std::string> dither{};  // pictures to dither: "TITUL.OBR" or "OBRAZKY/TITUL.OBR"
    // Each picture's own settings from the settings file, over the ones above.
    std::vector<PictureSettings> pictures{};
    // Called once everything is read and planned, before anything is written: a test changes
    // the folders at that moment.
    std::function<void()> afterPlanning{};
};

// The font style of the files built from a font source: the demo book's (glyph rows in
// colours 1-14 from the top, digits in 16-23, a shadow in 15, glyph row 0 on row 1).
struct FontStyle;
FontStyle DemoFontStyle();

// Builds the book: pages from UTF-8, pictures from common picture formats, the font from a
// screen font, palettes from colour lists, and the rest copied; a file is written only when
// it differs from the one in the book, and a picture, the font or a chosen palette is made
// only when what it is made from changed. When a source cannot be made into its file, the
// errors are told with their places and nothing is written. Then the pages are checked as the
// reader shows them, each finding told at its place in the source. Errors, warnings and notes
// go to `messages`, one line each; the summary line to `summary`. Every file is written beside
// its place before any takes it, so that a failed write leaves the book as it was. Both folders
// are opened once, before the check that neither is inside the other, and are read and written
// only through what was opened; every source is read before anything is written. One build of
// a book runs at a time: another waits until it is done.
// 0 when the book was built and is clean, kOutputError when it could not be written, 1
// otherwise.
int BuildBook(const BuildOptions& options, std::ostream& messages, std::ostream& summary);

}  // namespace ctecka::kit
