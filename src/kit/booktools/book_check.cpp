#include "kit/booktools/book_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "display/font.h"
#include "kit/booktools/book_entries.h"
#include "kit/booktools/check_parts.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/page_walk.h"
#include "kit/booktools/watched_run.h"
#include "l10n/translate.h"
#include "pages/page.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"

namespace ctecka::kit {
namespace {

constexpr int kLastScreenRow = 13;

std::string Quoted(std::string_view bookBytes) {
    return "\"" + BookTextToUtf8(bookBytes) + "\"";
}

Finding At(std::string kind, const std::string& file, const WatchedEvent& event,
           std::string message) {
    return {.kind    = std::move(kind),
            .file    = file,
            .offset  = event.offset,
            .row     = event.row,
            .column  = event.column,
            .message = std::move(message)};
}

// --- Pages ------------------------------------------------------------------------------------

}  // namespace

std::string ByteName(std::uint8_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    std::string name = hex;
    if (code < 32 || code == 127) {
        name += " (" + BookTextToUtf8(std::string(1, static_cast<char>(code))) + ")";
    } else {
        name += " " + Quoted(std::string(1, static_cast<char>(code)));
    }
    return name;
}

namespace {

// The picture as DrawPicture read and drew it.
void CheckPictureFit(const std::string& file, const WatchedEvent& event,
                     const WatchedPicture& picture, std::vector<Finding>& out) {
    const std::string what =
        Filled(Translated("%s (%dx%d at %d, %d)"), Quoted(picture.name).c_str(), int{picture.width},
               int{picture.height}, int{picture.x}, int{picture.y});
    if (picture.ranOut) {
        const std::size_t bytes = picture.headerBytes + picture.pixelBytes;
        out.push_back(At("picture-short", file, event,
                         Filled(TranslatedCount("picture %s has %zu byte, too few for its pixels: "
                                                "the missing ones are drawn in colour 26",
                                                "picture %s has %zu bytes, too few for its "
                                                "pixels: the missing ones are drawn in colour 26",
                                                bytes),
                                what.c_str(), bytes)));
    }
    if (picture.width == 0 || picture.height == 0) return;  // draws nothing, anywhere
    const std::uint32_t right  = std::uint32_t{picture.x} + picture.width;
    const std::uint32_t bottom = std::uint32_t{picture.y} + picture.height;
    if (right - 1 > 0xFFFF || bottom - 1 > 0xFFFF) {
        out.push_back(
            At("picture-edge", file, event,
               Filled(Translated("picture %s reaches past pixel 65535: none of it is drawn"),
                      what.c_str())));
        return;
    }
    std::vector<std::string> edges;
    if (right > kScreenWidth) {
        edges.push_back(
            Translated("the right edge (its columns from 320 on continue on the next rows)"));
    }
    if (bottom > kScreenHeight) {
        edges.push_back(Translated(
            "the bottom edge (its rows from 200 on go below the screen or wrap to the top)"));
    }
    if (edges.empty()) return;
    const std::string message =
        edges.size() > 1
            ? Filled(Translated("picture %s reaches past %s and past %s"), what.c_str(),
                     edges[0].c_str(), edges[1].c_str())
            : Filled(Translated("picture %s reaches past %s"), what.c_str(), edges[0].c_str());
    out.push_back(At("picture-edge", file, event, message));
}

// A letter or digit of a word: ASCII or a letter of code page 852.
bool IsWordCharacter(std::uint8_t code) {
    if (code < 0x80) return std::isalnum(code) != 0;
    const char32_t character = Cp852ToUnicode(code);
    return character >= U'\u00C0' && character <= U'\u024F' && character != U'\u00D7' &&
           character != U'\u00F7';
}

// Glyph-less characters of one page, one finding per byte value.
struct GlyphlessUse {
    WatchedEvent first{};
    std::size_t count = 0;
};

// Whether the characters of a page are UTF-8: every byte from 0x80 on part of a well-formed
// multi-byte sequence of consecutive bytes, and at least one such sequence. Code page 852 text
// with its letters almost never is.
class Utf8Watch {
  public:
    void Look(const WatchedEvent& event) {
        const std::uint8_t byte = event.code;
        if (pending > 0) {
            if (event.offset == lastOffset + 1 && byte >= 0x80 && byte <= 0xBF) {
                sequence += static_cast<char>(byte);
                lastOffset = event.offset;
                if (--pending == 0) EndSequence();
                return;
            }
            pending = 0;
            broken  = true;
        }
        if (byte < 0x80) return;
        if (byte < 0xC2 || byte > 0xF4) {
            broken = true;
            return;
        }
        pending    = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        sequence   = std::string(1, static_cast<char>(byte));
        start      = event;
        lastOffset = event.offset;
    }

    [[nodiscard]] bool IsUtf8() const { return count > 0 && !broken && pending == 0; }

    Finding Report(const std::string& file) const {
        std::string bytes;
        for (const char c : firstSequence) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X", static_cast<unsigned char>(c));
            bytes += hex;
        }
        return At("utf8-page", file, first,
                  Filled(Translated("the page is written in UTF-8 (\"%s\" as the bytes%s, which "
                                    "code page 852 shows as %s): the reader reads code page 852; "
                                    "write the page in a source folder and build it (ctecka-kit "
                                    "new, ctecka-kit build)"),
                         firstSequence.c_str(), bytes.c_str(), Quoted(firstSequence).c_str()));
    }

  private:
    void EndSequence() {
        std::size_t at = 0;
        if (!DecodeUtf8(sequence, at) || at != sequence.size()) {
            broken = true;
            return;
        }
        if (count++ > 0) return;
        first         = start;
        firstSequence = sequence;
    }

    int pending              = 0;
    std::uint64_t lastOffset = 0;
    std::string sequence;
    WatchedEvent start{};
    std::size_t count = 0;
    bool broken       = false;
    WatchedEvent first{};
    std::string firstSequence;  // the UTF-8 bytes of the first character
};

// The findings of one page, found event by event as the reader shows it: what is kept of the
// page is what the findings need.
class PageChecker {
  public:
    PageChecker(std::string path, std::set<FileId>& pictures)
        : file(std::move(path)), picturesSeen(pictures) {}

    void Look(const WatchedEvent& event) {
        switch (event.kind) {
            case PageEvent::Kind::Character:
                LookAtCharacter(event);
                break;
            case PageEvent::Kind::Link:
                LookAtLink(event);
                break;
            case PageEvent::Kind::LinkWithoutDigit:
                out.push_back(At("link-without-digit", file, event,
                                 Filled(Translated("\"#t\" is followed by %s, no digit: no link "
                                                   "is defined, and what follows is drawn as text"),
                                        ByteName(event.code).c_str())));
                break;
            case PageEvent::Kind::Picture:
                // Its picture is drawn next, unless it cannot be opened.
                pictureToDraw = event;
                break;
            case PageEvent::Kind::CutOff:
                out.push_back(At(
                    "cut-off", file, event,
                    event.code == 't'
                        ? Translated(
                              "link directive cut off by the end of the file: it takes no effect")
                        : Translated("picture directive cut off by the end of the file: it takes "
                                     "no effect")));
                break;
            case PageEvent::Kind::LineEnd:
                lastCharacter.reset();
                break;
        }
        previousHash.reset();
        if (event.kind == PageEvent::Kind::Character && event.code == '#' && !event.pastEnd) {
            previousHash = event;
        }
    }

    // The picture that DrawPicture drew for the last picture directive.
    void Drawn(const WatchedPicture& picture) {
        if (!pictureToDraw) return;
        picturesSeen.insert(FileOpenedBy(picture.name).id);
        CheckPictureFit(file, *pictureToDraw, picture, out);
        pictureToDraw.reset();
    }

    // The findings, once the page has been shown.
    std::vector<Finding> Finish(const PageVisit& visit) {
        if (pictureToDraw && visit.stop && !visit.stop->failedOpen.empty()) {
            const std::string& name = visit.stop->failedOpen;
            out.push_back(At("picture-missing", file, *pictureToDraw,
                             Filled(Translated("picture %s cannot be opened: the reader ends here "
                                               "with \"CHYBA! Soubor %s nelze otevrit!\""),
                                    Quoted(name).c_str(), BookTextToUtf8(name).c_str())));
        }
        ReportGlyphless();
        ReportSplitWords();
        if (visit.stop && visit.stop->readFailure) {
            const ReadFailure& failure = *visit.stop->readFailure;
            // A picture whose reading failed was reached all the same.
            if (pictureToDraw) picturesSeen.insert(FileOpenedBy(failure.name).id);
            out.push_back(InFile("read-error", BookPath(failure.name), failure.Message()));
        } else if (visit.stop && visit.stop->failedOpen.empty()) {
            out.push_back(InFile("reader-ends", file,
                                 Filled(Translated("the reader ends while showing this page: %s"),
                                        visit.stop->Summary().c_str())));
        }
        return std::move(out);
    }

  private:
    void LookAtCharacter(const WatchedEvent& event) {
        if (event.pastEnd) {
            // A "#" as the last byte: the end-of-file value stands in for its directive letter.
            if (previousHash && previousHash->offset + 1 == event.offset) {
                out.push_back(
                    At("cut-off", file, *previousHash,
                       Translated("\"#\" is the last byte of the file: the directive it begins "
                                  "is cut off, and \"#\" is drawn as a character")));
            }
            return;
        }
        utf8.Look(event);
        LookForSplitWord(event);
        if (!GlyphCellToDraw(event.code)) {
            GlyphlessUse& use = glyphless[event.code];
            if (use.count++ == 0) use.first = event;
        }
        if (event.row > kLastScreenRow && !pastBottomReported) {
            pastBottomReported = true;
            out.push_back(At(
                "past-row-13", file, event,
                Translated("text runs past row 13, off the bottom of the screen, from here on")));
        }
    }

    // A word whose letters run on from the last cell of a row into the first of the next: two
    // bytes side by side in the file, no line break between them.
    void LookForSplitWord(const WatchedEvent& event) {
        if (lastCharacter && lastCharacter->column == kPageColumns - 1 && event.column == 0 &&
            event.row == lastCharacter->row + 1 && event.offset == lastCharacter->offset + 1 &&
            IsWordCharacter(lastCharacter->code) && IsWordCharacter(event.code)) {
            if (splitWords++ == 0) firstSplit = *lastCharacter;
        }
        lastCharacter = event;
    }

    void ReportSplitWords() {
        if (splitWords == 0) return;
        Finding finding = At(
            "split-word", file, firstSplit,
            Filled(TranslatedCount("%zu word runs from the last cell of a row into the next, the "
                                   "first here; end the row before it with #e, or let build lay "
                                   "the page out",
                                   "%zu words run from the last cell of a row into the next, the "
                                   "first here; end the row before it with #e, or let build lay "
                                   "the page out",
                                   splitWords),
                   splitWords));
        finding.severity = Severity::Warning;
        out.push_back(std::move(finding));
    }

    void LookAtLink(const WatchedEvent& event) {
        std::optional<WatchedEvent>& first = firstLinkDefinition[event.code];
        if (!first) {
            first = event;
            return;
        }
        out.push_back(At("duplicate-link", file, event,
                         Filled(Translated("link %d is defined again (first at byte %llu with "
                                           "target %s): only the later target %s can be followed"),
                                int{event.code}, static_cast<unsigned long long>(first->offset),
                                Quoted(first->text).c_str(), Quoted(event.text).c_str())));
    }

    // A UTF-8 page is told once, not byte by byte.
    void ReportGlyphless() {
        const bool utf8Page = utf8.IsUtf8();
        if (utf8Page) out.push_back(utf8.Report(file));
        for (const auto& [code, use] : glyphless) {
            if (utf8Page && code >= 0x80) continue;
            std::string message = Filled(Translated("byte %s has no glyph and draws nothing"),
                                         ByteName(code).c_str());
            if (code == '\r' || code == '\n')
                message += Translated(" (a second line break in a row takes a cell)");
            if (use.count > 1) {
                message +=
                    Filled(TranslatedCount("; %zu time on this page, first here",
                                           "; %zu times on this page, first here", use.count),
                           use.count);
            }
            out.push_back(At("no-glyph", file, use.first, message));
        }
    }

    std::string file;
    std::set<FileId>& picturesSeen;
    std::vector<Finding> out;
    std::map<std::uint8_t, GlyphlessUse> glyphless;
    Utf8Watch utf8;
    std::optional<WatchedEvent> lastCharacter{};  // since the last #e
    WatchedEvent firstSplit{};
    std::size_t splitWords = 0;
    std::array<std::optional<WatchedEvent>, 10> firstLinkDefinition{};
    std::optional<WatchedEvent> previousHash{};   // the event before, when it drew a "#"
    std::optional<WatchedEvent> pictureToDraw{};  // a picture directive not yet drawn
    bool pastBottomReported = false;
};

void CheckLinks(const PageVisit& visit, const std::map<FileId, const PageVisit*>& pages,
                std::vector<Finding>& out) {
    for (const PageLink& link : LinksOf(visit)) {
        const auto target = pages.find(link.file);
        const bool opens  = !link.path.empty() && target != pages.end() && target->second->Opened();
        if (opens) continue;
        out.push_back(At("page-missing", visit.path, *link.definition,
                         Filled(Translated("link %d leads to %s, which cannot be opened: following "
                                           "it ends the reader with \"CHYBA! Textovy soubor %s "
                                           "nelze otevrit!\""),
                                int{link.digit}, Quoted(link.pageName).c_str(),
                                BookTextToUtf8(link.pageName).c_str())));
    }
}

// --- The folders of the book ------------------------------------------------------------------

// Adds the entries of `folder` (a path in the book, "" for its root) to `entries`, and with
// `deep` those of every folder below it that is no link and not listed yet. A folder that
// cannot be listed, or not to its end, is a finding; what it did list is kept. Only what the
// reader could open is listed: nothing is looked at outside the book.
void ListFolder(const std::string& folder, bool deep, std::set<FileId>& listed,
                std::vector<BookEntry>& entries, std::vector<Finding>& out) {
    const std::size_t first = entries.size();
    if (const int error = ReadBookFolder(folder, entries); error != 0) {
        out.push_back(InFile("folder-unreadable", folder,
                             Filled(Translated("the folder cannot be listed (%s): the check "
                                               "cannot tell what in it is reached"),
                                    std::strerror(error))));
    } else {
        // Listed whole: the reader's search in it needs no listing of its own.
        std::vector<std::string> names;
        for (std::size_t i = first; i < entries.size(); ++i) {
            names.push_back(entries[i].path.substr(folder.empty() ? 0 : folder.size() + 1));
        }
        KeepBookListing(folder, names);
    }
    for (std::size_t i = first, end = entries.size(); deep && i < end; ++i) {
        const BookEntry entry = entries[i];  // a copy: the listing below adds to `entries`
        if (entry.folder && !entry.link && listed.insert(entry.id).second) {
            ListFolder(entry.path, deep, listed, entries, out);
        }
    }
}

// The entries of the book's root and of every folder below each spelling of TEXTY and OBRAZKY
// there, each such folder listed once below each of them, sorted by path.
std::vector<BookEntry> ListBook(std::vector<Finding>& out) {
    std::vector<BookEntry> entries;
    std::vector<Finding> unreadable;
    std::set<FileId> none;
    ListFolder("", false, none, entries, unreadable);
    const std::vector<BookEntry> top = entries;
    for (const BookEntry& entry : top) {
        if (entry.folder && (SameIgnoringAsciiCase(entry.path, "TEXTY") ||
                             SameIgnoringAsciiCase(entry.path, "OBRAZKY"))) {
            std::set<FileId> listed{entry.id};
            ListFolder(entry.path, true, listed, entries, unreadable);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const BookEntry& a, const BookEntry& b) { return a.path < b.path; });
    std::sort(unreadable.begin(), unreadable.end(),
              [](const Finding& a, const Finding& b) { return a.file < b.file; });
    out.insert(out.end(), unreadable.begin(), unreadable.end());
    return entries;
}

// --- Files nothing reaches --------------------------------------------------------------------

void CheckUnreached(const std::vector<BookEntry>& entries, const std::set<FileId>& pages,
                    const std::set<FileId>& pictures, std::vector<Finding>& out) {
    struct Folder {
        const char* name;
        const std::set<FileId>& seen;
        const char* kind;
        const char* message;
    };
    for (const Folder& folder :
         {Folder{"TEXTY", pages, "unreached-page",
                 ToTranslate("no link of a reachable page leads to this page")},
          Folder{"OBRAZKY", pictures, "unreached-picture",
                 ToTranslate("no reachable page draws this picture")}}) {
        const std::string resolved = ResolveBookName(folder.name);
        if (resolved.empty()) continue;
        // A file is named once, where it really is, however many links lead to it.
        std::set<FileId> named;
        for (const BookEntry& entry : entries) {
            if (entry.regular && entry.path.starts_with(resolved + "/") &&
                !folder.seen.contains(entry.id) && named.insert(entry.id).second) {
                out.push_back(InFile(folder.kind, entry.real.empty() ? entry.path : entry.real,
                                     Translated(folder.message)));
            }
        }
    }
}

// --- Names that differ only in letter case ----------------------------------------------------

// "a", "a and b", "a, b and c", with `last` as " and ".
std::string ListOf(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

using OpensByPath = std::map<std::string, std::vector<const ReaderOpen*>>;

// What the reader opened of `entry`: the file it leads to, or for a folder anything below it.
std::vector<const ReaderOpen*> OpensOf(const BookEntry& entry, const OpensByPath& opened) {
    if (entry.real.empty()) return {};
    if (!entry.folder) {
        const auto it = opened.find(entry.real);
        return it == opened.end() ? std::vector<const ReaderOpen*>{} : it->second;
    }
    std::vector<const ReaderOpen*> below;
    const std::string prefix = entry.real + "/";
    for (auto it = opened.lower_bound(prefix); it != opened.end() && it->first.starts_with(prefix);
         ++it) {
        below.insert(below.end(), it->second.begin(), it->second.end());
    }
    return below;
}

// How the reader opened a twin, from what it opened of it: "(at start-up)", "(as the page
// "TEXTY\P2")", "(for "TEXTY\P2" and 3 more)" for a folder.
std::string HowOpened(const BookEntry& entry, const std::vector<const ReaderOpen*>& opens) {
    using Use = ReaderOpen::Use;
    std::map<Use, std::vector<std::string>> names;  // each name once, by what it was opened for
    std::set<std::string> seen;
    for (const ReaderOpen* open : opens) {
        if (seen.insert(open->name).second) names[open->use].push_back(Quoted(open->name));
    }
    if (entry.folder) {
        const std::size_t more  = seen.size() - 1;
        const std::string first = Quoted(opens.front()->name);
        if (more == 0) return Filled(Translated("(for %s)"), first.c_str());
        return Filled(TranslatedCount("(for %s and %zu more)", "(for %s and %zu more)", more),
                      first.c_str(), more);
    }
    std::string ways;
    const auto add     = [&](const std::string& way) { ways += (ways.empty() ? "(" : "; ") + way; };
    const char* orWord = Translated(" or ");
    if (names.contains(Use::StartUpCheck)) {
        add(Translated("at start-up, only to see that it is there"));
    }
    if (names.contains(Use::StartUpLoad)) add(Translated("at start-up"));
    if (names.contains(Use::Page)) {
        add(Filled(Translated("as the page %s"), ListOf(names[Use::Page], orWord).c_str()));
    }
    if (names.contains(Use::Picture)) {
        add(Filled(Translated("as the picture %s"), ListOf(names[Use::Picture], orWord).c_str()));
    }
    return ways + ")";
}

// One finding per set of entries of one folder whose names differ only in letter case: what
// the reader opened of each while the check watched, and which it never opened. It is filed
// under the first twin never opened, or the first of all.
void CheckCaseTwins(const std::vector<BookEntry>& entries, const std::vector<ReaderOpen>& opens,
                    std::vector<Finding>& out) {
    OpensByPath opened;
    for (const ReaderOpen& open : opens) opened[BookPath(open.name)].push_back(&open);
    std::map<std::pair<std::string, std::string>, std::vector<const BookEntry*>> spellings;
    for (const BookEntry& entry : entries) {
        const std::size_t slash  = entry.path.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : entry.path.substr(0, slash);
        const std::string name   = entry.path.substr(slash == std::string::npos ? 0 : slash + 1);
        spellings[{folder, AsciiUpper(name)}].push_back(&entry);
    }
    for (const auto& [key, twins] : spellings) {
        if (twins.size() < 2) continue;
        std::vector<std::string> names, openedWays, neverOpened;
        const BookEntry* filedUnder = nullptr;
        for (const BookEntry* twin : twins) {
            names.push_back(
                "\"" +
                FileNameToUtf8(twin->path.substr(key.first.empty() ? 0 : key.first.size() + 1)) +
                "\"");
            const std::vector<const ReaderOpen*> itsOpens = OpensOf(*twin, opened);
            if (itsOpens.empty()) {
                neverOpened.push_back(FileNameToUtf8(twin->path));
                if (filedUnder == nullptr) filedUnder = twin;
            } else {
                openedWays.push_back(FileNameToUtf8(twin->path) + " " + HowOpened(*twin, itsOpens));
            }
        }
        const char* andWord = Translated(" and ");
        std::string opensWhat;
        if (openedWays.empty()) {
            opensWhat = twins.size() == 2 ? Translated("the reader opens neither")
                                          : Translated("the reader opens none");
        } else if (neverOpened.empty()) {
            opensWhat =
                Filled(Translated("the reader opens %s"), ListOf(openedWays, andWord).c_str());
        } else {
            opensWhat = Filled(Translated("the reader opens %s, never %s"),
                               ListOf(openedWays, andWord).c_str(),
                               ListOf(neverOpened, Translated(" or ")).c_str());
        }
        const std::string message = Filled(
            Translated("%s differ only in letter case, which one DOS folder cannot hold: %s"),
            ListOf(names, andWord).c_str(), opensWhat.c_str());
        out.push_back(InFile("case-twins",
                             (filedUnder != nullptr ? filedUnder : twins.front())->path, message));
    }
}

// --- How names are answered -------------------------------------------------------------------

// The names the reader opened, then those the links of the pages lead to that open a file.
std::vector<std::string> NamesUsed(const std::vector<ReaderOpen>& opens,
                                   const std::vector<PageVisit>& visits) {
    std::vector<std::string> names;
    for (const ReaderOpen& open : opens) names.push_back(open.name);
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        for (const PageLink& link : LinksOf(visit)) {
            if (!link.path.empty()) names.push_back(link.pageName);
        }
    }
    return names;
}

// Checks each page of the walk while the reader shows it, and notes what the reader opens.
class BookChecker final : public PageWatcher {
  public:
    explicit BookChecker(std::vector<ReaderOpen>& readerOpens) : opens(readerOpens) {}

    void PageBegins(const PageVisit& visit) override {
        page.emplace(visit.path, picturesSeen);
        pageNoted = Opened(ReaderOpen::Use::Page, visit.name);
    }
    void Event(const WatchedEvent& event) override { page->Look(event); }
    void Picture(const WatchedPicture& picture) override {
        page->Drawn(picture);
        Opened(ReaderOpen::Use::Picture, picture.name);
    }
    void PageEnds(const PageVisit& visit) override {
        if (visit.Opened()) {
            findings.push_back(page->Finish(visit));
        } else if (pageNoted) {
            // It is the last open noted: a page that does not open draws no picture.
            noted.erase({ReaderOpen::Use::Page, visit.name});
            opens.pop_back();
        }
        page.reset();
    }

    // The findings of each page that opened, in the order of the walk.
    std::vector<std::vector<Finding>> findings;
    std::set<FileId> picturesSeen;

  private:
    // Each use of a name once, which is all that the checks of names need to know of it; true
    // when it is new.
    bool Opened(ReaderOpen::Use use, const std::string& name) {
        if (!noted.insert({use, name}).second) return false;
        opens.push_back({.use = use, .name = name});
        return true;
    }

    std::vector<ReaderOpen>& opens;
    std::set<std::pair<ReaderOpen::Use, std::string>> noted;
    std::optional<PageChecker> page;
    bool pageNoted = false;  // the page being shown was noted as opened
};

// The findings of the pages shown, in the order shown, each page's by place, with its links
// checked against the pages that opened; the pages that opened.
std::set<FileId> AddPageFindings(const std::vector<PageVisit>& visits, BookChecker& checker,
                                 std::vector<Finding>& out) {
    std::map<FileId, const PageVisit*> pagesByFile;
    std::set<FileId> pagesSeen;
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        pagesByFile.emplace(visit.file, &visit);
        pagesSeen.insert(visit.file);
    }
    std::size_t next = 0;
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        std::vector<Finding>& found = checker.findings[next++];
        CheckLinks(visit, pagesByFile, found);
        std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
            return a.offset.value_or(0) < b.offset.value_or(0);
        });
        out.insert(out.end(), found.begin(), found.end());
    }
    return pagesSeen;
}

// Makes `bookPath` the book root; when it cannot be opened, says so in `result`.
bool OpenCheckedBook(const std::string& bookPath, CheckResult& result) {
    if (WatchedRun::OpenBook(bookPath)) return true;
    result.readable = false;
    const int error = errno;
    result.findings.push_back(InFile("book-unreadable", "",
                                     Filled(Translated("the book folder %s cannot be opened: %s"),
                                            bookPath.c_str(), std::strerror(error))));
    return false;
}

// What the system could not read leaves the check incomplete.
void NoteReadErrors(CheckResult& result) {
    for (const Finding& finding : result.findings) {
        if (finding.kind == "read-error") result.readable = false;
    }
}

}  // namespace

CheckResult CheckPages(const std::string& bookPath, const std::vector<std::string>& pageNames) {
    WatchedRun run;
    CheckResult result;
    if (!OpenCheckedBook(bookPath, result)) return result;
    // A page alone is looked up name by name, as the reader looks it up: no folder is listed
    // whole for it.
    if (pageNames.size() == 1) wiring.book.keepListings = false;
    std::vector<ReaderOpen> opens;
    if (!CheckStartUpFiles(run, opens, result.findings)) {
        result.readable = false;
        return result;
    }
    BookChecker checker(opens);
    std::vector<PageVisit> visits;
    visits.reserve(pageNames.size());
    for (const std::string& name : pageNames) {
        visits.push_back(ShowWatchedPage(run, name, &checker));
    }
    result.pagesSeen    = AddPageFindings(visits, checker, result.findings).size();
    result.picturesSeen = checker.picturesSeen.size();
    NoteReadErrors(result);
    return result;
}

CheckResult CheckBook(const std::string& bookPath, Progress& progress) {
    WatchedRun run;
    return CheckBook(run, bookPath, progress);
}

CheckResult CheckBook(WatchedRun& run, const std::string& bookPath, Progress& progress) {
    CheckResult result;
    if (!OpenCheckedBook(bookPath, result)) return result;
    // The folders first, each listed once: the searches of the reader's opens use their
    // listings from then on.
    std::vector<Finding> unlisted;
    const std::vector<BookEntry> entries = ListBook(unlisted);
    std::vector<ReaderOpen> opens;
    if (!CheckStartUpFiles(run, opens, result.findings)) {
        result.readable = false;
        return result;
    }
    BookChecker checker(opens);
    const std::vector<PageVisit> visits = WalkBook(run, progress, &checker);
    const std::set<FileId> pagesSeen    = AddPageFindings(visits, checker, result.findings);
    result.findings.insert(result.findings.end(), unlisted.begin(), unlisted.end());
    CheckUnreached(entries, pagesSeen, checker.picturesSeen, result.findings);
    CheckCaseTwins(entries, opens, result.findings);
    CheckNameMatches(NamesUsed(opens, visits), result.findings);
    result.pagesSeen    = pagesSeen.size();
    result.picturesSeen = checker.picturesSeen.size();
    NoteReadErrors(result);
    return result;
}

int CheckExitCode(const CheckResult& result, bool strict) {
    if (!result.readable) return 2;
    const bool failing =
        std::any_of(result.findings.begin(), result.findings.end(), [strict](const Finding& f) {
            return f.severity == Severity::Problem || (strict && f.severity == Severity::Warning);
        });
    return failing ? 1 : 0;
}

}  // namespace ctecka::kit
