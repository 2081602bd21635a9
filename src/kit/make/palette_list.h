#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/palette.h"

namespace ctecka::kit {

// A list of colours as an author writes it: one colour a line, either three numbers 0-255
// ("200 120 40") or "#rrggbb"; blank lines and everything after ";" are ignored.
struct ColourList {
    std::vector<PaletteEntry> colours;
    std::vector<int> lines;  // the line of the list each colour is on, from 1
    std::string error;       // empty when the whole list was read
};
ColourList ParseColourList(std::string_view text);

// The colour the screen shows for a palette entry: each component divided by 4 with rounding
// for the 6-bit colour registers, of which only the low 6 bits count (254 and 255 show as 0).
PaletteEntry ShownColour(const PaletteEntry& entry);

// Whether any component is 254 or 255, which the screen shows as 0.
bool HasDarkenedComponent(const PaletteEntry& entry);

// One warning for the colours of `list` with such a component, numbered from `first` as the
// screen numbers them, with their count and lines ("2 colours of 231 have ...: 26 (line 3),
// 40 (line 17)"); empty when there are none.
std::string DarkenedColoursWarning(const ColourList& list, int first);

// The text of a palette file: one line "R G B" a colour, lines ended by CR LF. The last line
// ends with its last digit: a CR there would make the reader skip the first byte of the palette
// file it reads next (GRAFIKA.PAL after FONT.PAL).
std::string FormatPaletteFile(const std::vector<PaletteEntry>& colours);

// Colours first..last (0 <= first <= last <= 255) read from a palette file exactly as the
// reader reads them (a fresh reading state, so nothing is skipped before the first number).
// The file is the user's own: `path` is opened as the path it is, read-only, and only when it
// is a regular file; no rule of a book's names applies to it.
struct PaletteRead {
    std::vector<PaletteEntry> colours;  // last - first + 1 entries
    // How many of them hold a byte of the file; the rest met its end and are 0 0 0.
    std::size_t fromFile = 0;
    std::string error;
};
PaletteRead ReadPaletteFile(const std::string& path, int first, int last);
// The same from the open file `fd`, which it closes; `path` names it in messages.
PaletteRead ReadPaletteFile(int fd, const std::string& path, int first, int last);

// The colour numbers a palette file of a book holds, by its file name: FONT.PAL 0-24 (the
// font's), GRAFIKA.PAL 25-255 (the pictures'); nullopt for any other name.
struct ColourRange {
    int first = 0;
    int last  = 255;
    [[nodiscard]] int Count() const { return last - first + 1; }
};
std::optional<ColourRange> BookPaletteRange(const std::string& path);

// An error text when `list` is no palette for colours `range` (it must hold exactly as many
// colours), else empty. `what` names the list in the text.
std::string CheckListLength(const ColourList& list, const ColourRange& range,
                            const std::string& what);

// An error text when the palette file at `path` is no palette of the pictures' colours
// `range`: the font's FONT.PAL given in its place, or a file that runs out before the last
// colour. Empty when it serves.
std::string CheckPicturePalette(const std::string& path, const PaletteRead& read,
                                const ColourRange& range);

}  // namespace ctecka::kit
