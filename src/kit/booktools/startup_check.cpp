// The check of the four files the reader loads at start-up, each loaded by the reader's own
// start-up code while the check watches it.

#include <array>

#include "display/font.h"
#include "kit/booktools/check_parts.h"
#include "l10n/translate.h"
#include "reader/startup.h"
#include "resources/palette.h"
#include "runtime/book_files.h"
#include "runtime/book_layout.h"
#include "runtime/machine.h"

namespace ctecka::kit {

Finding InFile(std::string kind, std::string file, std::string message) {
    return {.kind = std::move(kind), .file = std::move(file), .message = std::move(message)};
}

namespace {

constexpr std::size_t kFontImageSize = 4 + kAtlasColumns * kAtlasRows;

// A palette file and the entries the reader fills from it.
struct PaletteFile {
    const char* name;
    int first;
    int last;
};
constexpr PaletteFile kFontPalette{book::kFontPalette, book::kFontColours.first,
                                   book::kFontColours.last};
constexpr PaletteFile kPicturePalette{book::kPicturePalette, book::kPictureColours.first,
                                      book::kPictureColours.last};

// Opens a start-up file as StartUp does, runs `load` on the shared stream and closes it again.
// A file the reader cannot open or the system cannot read, or an end of the reader while it
// reads one, is a finding. False unless `load` ran to its end.
template <typename Load>
bool LoadStartUpFile(WatchedRun& run, ReaderOpen::Use use, const char* name, Load&& load,
                     std::vector<ReaderOpen>& opens, std::vector<Finding>& out) {
    const auto stop = RunCatchingEnd(run, [&] {
        OpenRequiredFile(name);
        load(machine.SharedStream);
        machine.SharedStream.Close();
    });
    if (stop && stop->failedOpen == name) {
        out.push_back(InFile(
            "startup-missing", name,
            Filled(Translated("%s cannot be opened: the reader ends at start-up with \"%s\""), name,
                   stop->Summary().c_str())));
        return false;
    }
    opens.push_back({.use = use, .name = name});
    if (!stop) return true;
    if (stop->readFailure) {
        out.push_back(InFile("read-error", ResolveBookName(stop->readFailure->name),
                             stop->readFailure->Message()));
        return false;
    }
    out.push_back(
        InFile("reader-ends", ResolveBookName(name),
               Filled(Translated("the reader ends at start-up while reading this file: %s"),
                      stop->Summary().c_str())));
    return false;
}

// The entries that the palette reader told of storing, in order.
std::vector<const PaletteEvent*> StoredEntries(const std::vector<PaletteEvent>& events) {
    std::vector<const PaletteEvent*> stored;
    for (const PaletteEvent& event : events) {
        if (event.kind == PaletteEvent::Kind::Stored) stored.push_back(&event);
    }
    return stored;
}

// A finding when the data of the file ends before its last entry: from the first entry that
// the end left 0 0 0, the colours are black.
void CheckPaletteLength(const PaletteFile& palette, const std::vector<PaletteEvent>& events,
                        std::vector<Finding>& out) {
    for (const PaletteEvent* stored : StoredEntries(events)) {
        if (!stored->pastEnd) continue;
        const int needed = palette.last - palette.first + 1;
        out.push_back(InFile(
            "palette-short", ResolveBookName(palette.name),
            Filled(TranslatedCount("%s has %d of the %d line it needs: colours %d to %d come out "
                                   "black",
                                   "%s has %d of the %d lines it needs: colours %d to %d come out "
                                   "black",
                                   static_cast<std::size_t>(needed)),
                   palette.name, stored->index - palette.first, needed, stored->index,
                   palette.last)));
        return;
    }
}

// The palette events of reading `palette` with the reader's own code from a fresh reading
// state, which no CR of an earlier file makes skip a byte. The machine's palette and reading
// state, and the events recorded before, stay as they were.
std::vector<PaletteEvent> ReadAfresh(WatchedRun& run, const PaletteFile& palette) {
    const auto colours                = machine.Palette;
    const PaletteReadingState reading = machine.PaletteReading;
    const std::size_t recorded        = run.paletteEvents.size();
    machine.PaletteReading            = {};
    RunCatchingEnd(run, [&] {
        TextStream stream;
        if (!stream.Open(palette.name)) return;
        LoadPaletteRange(stream, palette.first, palette.last);
        stream.Close();
    });
    std::vector<PaletteEvent> fresh(run.paletteEvents.begin() + static_cast<long>(recorded),
                                    run.paletteEvents.end());
    run.paletteEvents.resize(recorded);
    machine.Palette        = colours;
    machine.PaletteReading = reading;
    return fresh;
}

std::string ColourText(const PaletteEntry& colour) {
    return std::to_string(colour.red) + " " + std::to_string(colour.green) + " " +
           std::to_string(colour.blue);
}

// A CR that ends the last number read from FONT.PAL makes the first read of GRAFIKA.PAL skip
// a byte: `fontPaletteEnd` is where the reading of FONT.PAL stopped, right after that CR. A
// finding when a colour comes out other than it would without the skip.
void CheckSkippedFirstByte(WatchedRun& run, std::uint64_t fontPaletteEnd,
                           std::vector<Finding>& out) {
    const std::vector<PaletteEvent>& events = run.paletteEvents;
    if (events.empty() || events.front().kind != PaletteEvent::Kind::Skipped ||
        events.front().pastEnd) {
        return;
    }
    const std::uint8_t skipped                       = events.front().code;
    const std::vector<PaletteEvent> fresh            = ReadAfresh(run, kPicturePalette);
    const std::vector<const PaletteEvent*> got       = StoredEntries(events);
    const std::vector<const PaletteEvent*> unskipped = StoredEntries(fresh);
    const PaletteEvent* firstChanged                 = nullptr;
    const PaletteEvent* firstUnskipped               = nullptr;
    std::size_t changed                              = 0;
    for (std::size_t i = 0; i < got.size() && i < unskipped.size(); ++i) {
        if (got[i]->entry == unskipped[i]->entry) continue;
        if (changed++ == 0) {
            firstChanged   = got[i];
            firstUnskipped = unskipped[i];
        }
    }
    if (firstChanged == nullptr) return;
    std::string message =
        Filled(Translated("the CR that ends colour %d makes the reader skip the first byte of "
                          "GRAFIKA.PAL (%s): colour %d comes out as %s instead of %s"),
               kFontPalette.last, ByteName(skipped).c_str(), int{firstChanged->index},
               ColourText(firstChanged->entry).c_str(), ColourText(firstUnskipped->entry).c_str());
    if (changed > 1) {
        message += Filled(TranslatedCount(", and %zu more colour differs",
                                          ", and %zu more colours differ", changed - 1),
                          changed - 1);
    }
    out.push_back({.kind    = "palette-skips-byte",
                   .file    = ResolveBookName(kFontPalette.name),
                   .offset  = fontPaletteEnd - 1,
                   .message = message});
}

}  // namespace

bool CheckStartUpFiles(WatchedRun& run, std::vector<ReaderOpen>& opens, std::vector<Finding>& out) {
    using Use = ReaderOpen::Use;
    // StartUp only makes sure the start page is there.
    const bool startPage = LoadStartUpFile(
        run, Use::StartUpCheck, book::kStartFile, [](TextStream&) {}, opens, out);

    // The palette reading state carries over from one file to the other, as in StartUp.
    std::uint64_t fontPaletteEnd = 0;
    run.paletteEvents.clear();
    const auto loadFontPalette = [&](TextStream& stream) {
        LoadPaletteRange(stream, kFontPalette.first, kFontPalette.last);
        fontPaletteEnd = stream.Offset();
    };
    const bool fontPaletteRead =
        LoadStartUpFile(run, Use::StartUpLoad, kFontPalette.name, loadFontPalette, opens, out);
    if (fontPaletteRead) CheckPaletteLength(kFontPalette, run.paletteEvents, out);
    run.paletteEvents.clear();
    const auto loadPicturePalette = [](TextStream& stream) {
        LoadPaletteRange(stream, kPicturePalette.first, kPicturePalette.last);
    };
    if (LoadStartUpFile(run, Use::StartUpLoad, kPicturePalette.name, loadPicturePalette, opens,
                        out)) {
        if (fontPaletteRead) CheckSkippedFirstByte(run, fontPaletteEnd, out);
        CheckPaletteLength(kPicturePalette, run.paletteEvents, out);
    }

    // The font loader reads as many bytes as the image has, or the whole of a shorter file.
    std::uint64_t fontBytes = 0;
    const auto loadFont     = [&](TextStream& stream) {
        LoadFontAtlas(stream);
        fontBytes = stream.Offset();
    };
    if (LoadStartUpFile(run, Use::StartUpLoad, book::kFontImage, loadFont, opens, out) &&
        fontBytes < kFontImageSize) {
        out.push_back(InFile(
            "font-short", ResolveBookName(book::kFontImage),
            Filled(TranslatedCount("FONTY.OBR has %llu byte, fewer than %zu: the rest of the font "
                                   "image is drawn in colour 26",
                                   "FONTY.OBR has %llu bytes, fewer than %zu: the rest of the font "
                                   "image is drawn in colour 26",
                                   fontBytes),
                   static_cast<unsigned long long>(fontBytes), kFontImageSize)));
    }
    return startPage;
}

}  // namespace ctecka::kit
