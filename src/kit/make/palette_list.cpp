/*
 * Turns an author's colour list into the text of a palette file, and reads palette files through
 * the reader's own loader so that checks see the colours the reader would. ParseColourList yields
 * a ColourList, which the length check and the warning about darkened colours take whole, while
 * FormatPaletteFile needs just its colours. ReadPaletteFile yields a PaletteRead, whose count of
 * entries backed by the file lets CheckPicturePalette notice a short one. Failures come back as
 * text, empty meaning success, so a result's error is to be tested before its colours are used.
 */
#include "kit/make/palette_list.h"

#include <unistd.h>

#include <charconv>

#include "kit/make/own_file.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/book_layout.h"
#include "runtime/exit.h"
#include "runtime/machine.h"
#include "runtime/shown_text.h"
#include "runtime/text_stream.h"

namespace ctecka::kit {
namespace {

// The "\r" in the set is what lets a list with CR LF line ends parse, since lines are split at LF
// alone. Text of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The caller has already seen the "#", so it is stepped over here without a test.
bool ParseHexColour(std::string_view text, PaletteEntry& colour) {
    if (text.size() != 7) return false;
    unsigned value    = 0;
    const auto result = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // the end pointer must be checked too: "#12g456" stops after "12" and is refused.
    if (result.ec != std::errc() || result.ptr != text.data() + 7) return false;
    // The casts keep the low eight bits of each shift: "#c87828" gives 0xc8, 0x78, 0x28, that is
    // 200 120 40.
    colour = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value)};
    return true;
}

// Blanks are skipped before each number but not after the last, so the text must come trimmed. On
// failure `colour` may already hold some of the new components.
bool ParseDecimalColour(std::string_view text, PaletteEntry& colour) {
    std::uint8_t* parts[3] = {&colour.red, &colour.green, &colour.blue};
    const char* at         = text.data();
    const char* end        = text.data() + text.size();
    for (auto* part : parts) {
        while (at < end && (*at == ' ' || *at == '\t')) ++at;
        unsigned value    = 0;
        const auto result = std::from_chars(at, end, value);
        // 256 parses but is refused by the range test; a number too large for unsigned sets ec
        // instead. A comma between numbers fails here as well, since just spaces and tabs are
        // skipped.
        if (result.ec != std::errc() || value > 255) return false;
        *part = static_cast<std::uint8_t>(value);
        at    = result.ptr;
    }
    // Anything after the third number, such as a fourth one, makes the line no colour.
    return at == end;
}

}  // namespace

// Counts the entries stored from bytes of the file.
void CountFromFile(const PaletteEvent& event, void* count) {
    if (event.kind == PaletteEvent::Kind::Stored && !event.pastEnd) {
        ++*static_cast<std::size_t*>(count);
    }
}

ColourList ParseColourList(std::string_view text) {
    ColourList list;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto lineEnd    = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        ++lineNumber;
        // The comment is cut off before trimming, so "1 2 3 ; sky" leaves "1 2 3" and a line
        // holding just a comment becomes empty. With no ";", find gives npos and substr keeps the
        // whole line.
        line = Trim(line.substr(0, line.find(';')));
        if (line.empty()) continue;
        PaletteEntry colour;
        const bool ok =
            line.front() == '#' ? ParseHexColour(line, colour) : ParseDecimalColour(line, colour);
        if (!ok) {
            // Parsing stops at the first bad line; the colours before it stay in the list beside
            // the error.
            list.error = Filled(Translated("line %d: not a colour: %s"), lineNumber,
                                ShownText(line).c_str());
            return list;
        }
        list.colours.push_back(colour);
        list.lines.push_back(lineNumber);
    }
    return list;
}

PaletteEntry ShownColour(const PaletteEntry& entry) {
    return {ExpandIntensity(ScaleComponent(entry.red)),
            ExpandIntensity(ScaleComponent(entry.green)),
            ExpandIntensity(ScaleComponent(entry.blue))};
}

bool HasDarkenedComponent(const PaletteEntry& entry) {
    // With rounding, 253 becomes 63, the highest 6-bit value, but 254 becomes 64, whose low six
    // bits are 0.
    return entry.red >= 254 || entry.green >= 254 || entry.blue >= 254;
}

std::string DarkenedColoursWarning(const ColourList& list, int first) {
    std::string colours;
    std::size_t count = 0;
    for (std::size_t i = 0; i < list.colours.size(); ++i) {
        if (!HasDarkenedComponent(list.colours[i])) continue;
        if (count++ > 0) colours += ", ";
        // With `first` 25, the second colour of the list (i = 1) is reported as 26. `lines` runs
        // parallel to `colours`, so the same index finds its line.
        colours += Filled(Translated("%d (line %d)"), first + static_cast<int>(i), list.lines[i]);
    }
    if (count == 0) return {};
    return Filled(TranslatedCount("%zu colour of %zu has a component of 254 or 255, which the "
                                  "screen shows as 0; 252 is the brightest: colour %s",
                                  "%zu colours of %zu have a component of 254 or 255, which the "
                                  "screen shows as 0; 252 is the brightest: colour %s",
                                  count),
                  count, list.colours.size(), colours.c_str());
}

std::string FormatPaletteFile(const std::vector<PaletteEntry>& colours) {
    std::string text;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += std::to_string(colours[i].red) + ' ' + std::to_string(colours[i].green) + ' ' +
                std::to_string(colours[i].blue);
    }
    return text;
}

PaletteRead ReadPaletteFile(const std::string& path, int first, int last) {
    // A bad range is passed on with no descriptor, so the file is never opened and the message is
    // built in one place.
    if (first < 0 || last > 255 || first > last) return ReadPaletteFile(-1, path, first, last);
    // The file is the user's, named on the command line: none of a book's name rules apply.
    PaletteRead failed;
    const int fd = OpenOwnFile(path, failed.error);
    if (fd < 0) return failed;
    return ReadPaletteFile(fd, path, first, last);
}

PaletteRead ReadPaletteFile(int fd, const std::string& path, int first, int last) {
    PaletteRead read;
    if (first < 0 || last > 255 || first > last) {
        // The descriptor belongs to this function from the call on, so it is closed even when
        // nothing is read.
        if (fd >= 0) close(fd);
        read.error =
            Filled(Translated("colours %d to %d: no range of colour numbers 0-255"), first, last);
        return read;
    }
    // It is read in a machine of its own, as the reader reads it at start-up.
    const DetachedMachine detached;
    TextStream stream;
    stream.Adopt(fd, BoundedString(path));
    // The observer must be in place before loading starts, as entries are counted while they are
    // stored.
    SetPaletteObserver(CountFromFile, &read.fromFile);
    try {
        LoadPaletteRange(stream, first, last);
        stream.Close();
    } catch (const ProgramExit& exit) {
        read.error = ShownText(path) + ": " + Filled(Translated("read error %d"), exit.code);
        return read;
    }
    // The colours are copied out while the detached machine still exists. The end of the range is
    // exclusive, hence the + 1: 25 to 255 gives 231 entries.
    read.colours.assign(machine.Palette.begin() + first, machine.Palette.begin() + last + 1);
    return read;
}

}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Numbers(const ColourRange& range) {
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

}  // namespace

std::optional<ColourRange> BookPaletteRange(const std::string& path) {
    const std::string name = BaseName(path);
    for (const auto& [file, colours] : {std::pair{book::kFontPalette, book::kFontColours},
                                        std::pair{book::kPicturePalette, book::kPictureColours}}) {
        if (SameIgnoringAsciiCase(name, file)) return ColourRange{colours.first, colours.last};
    }
    return std::nullopt;
}

std::string CheckListLength(const ColourList& list, const ColourRange& range,
                            const std::string& what) {
    // A list that stopped at an error is short too, so its error should be reported before this
    // one.
    const auto count = static_cast<int>(list.colours.size());
    if (count == range.Count()) return {};
    return Filled(
        TranslatedCount("%s has %d colour; colours %s take %d",
                        "%s has %d colours; colours %s take %d", static_cast<std::size_t>(count)),
        what.c_str(), count, Numbers(range).c_str(), range.Count());
}

// read.error is not looked at here: a failed read has no colours and would pass the count test, so
// the caller must test it first.
std::string CheckPicturePalette(const std::string& path, const PaletteRead& read,
                                const ColourRange& range) {
    const std::optional<ColourRange> named = BookPaletteRange(path);
    // A range starting at 0 marks the font's palette. The name is tested before the count because
    // a FONT.PAL with enough numbers in it would pass the count.
    if (named && named->first == 0 && range.first > named->last) {
        return Filled(Translated("%s holds the font's colours 0-24; the pictures' colours %s are "
                                 "in GRAFIKA.PAL"),
                      ShownText(path).c_str(), Numbers(range).c_str());
    }
    if (read.fromFile < read.colours.size()) {
        return Filled(Translated("%s ends after %zu of the %zu colours %s (a FONT.PAL holds only "
                                 "25)"),
                      ShownText(path).c_str(), read.fromFile, read.colours.size(),
                      Numbers(range).c_str());
    }
    return {};
}

}  // namespace ctecka::kit
