#include "kit/booktools/book_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "display/font.h"
#include "kit/booktools/check_parts.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/page_walk.h"
#include "kit/booktools/watched_run.h"
#include "pages/page.h"
#include "runtime/book_files.h"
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
    const std::string what = Quoted(picture.name) + " (" + std::to_string(picture.width) + "x" +
                             std::to_string(picture.height) + " at " + std::to_string(picture.x) +
                             ", " + std::to_string(picture.y) + ")";
    if (picture.ranOut) {
        out.push_back(At(
            "picture-short", file, event,
            "picture " + what + " has " + std::to_string(picture.headerBytes + picture.pixelBytes) +
                " bytes, too few for its pixels: the missing ones are drawn in colour 26"));
    }
    if (picture.width == 0 || picture.height == 0) return;  // draws nothing, anywhere
    const std::uint32_t right  = std::uint32_t{picture.x} + picture.width;
    const std::uint32_t bottom = std::uint32_t{picture.y} + picture.height;
    if (right - 1 > 0xFFFF || bottom - 1 > 0xFFFF) {
        out.push_back(At("picture-edge", file, event,
                         "picture " + what + " reaches past pixel 65535: none of it is drawn"));
        return;
    }
    std::vector<std::string> edges;
    if (right > kScreenWidth) {
        edges.push_back("the right edge (its columns from 320 on continue on the next rows)");
    }
    if (bottom > kScreenHeight) {
        edges.push_back(
            "the bottom edge (its rows from 200 on go below the screen or wrap to the top)");
    }
    if (edges.empty()) return;
    std::string message = "picture " + what + " reaches past " + edges[0];
    if (edges.size() > 1) message += " and past " + edges[1];
    out.push_back(At("picture-edge", file, event, message));
}

// Glyph-less characters of one page, one finding per byte value.
struct GlyphlessUse {
    const WatchedEvent* first = nullptr;
    std::size_t count         = 0;
};

class PageChecker {
  public:
    PageChecker(const PageVisit& page, std::set<std::string>& pictures)
        : visit(page), file(page.path), picturesSeen(pictures) {}

    std::vector<Finding> Run() {
        const WatchedEvent* previous = nullptr;
        for (const WatchedEvent& event : visit.events) {
            Look(event, previous);
            previous = &event;
        }
        ReportGlyphless();
        if (visit.stop && visit.stop->failedOpen.empty()) {
            out.push_back(
                InFile("reader-ends", file,
                       "the reader ends while showing this page: " + visit.stop->Summary()));
        }
        return std::move(out);
    }

  private:
    void Look(const WatchedEvent& event, const WatchedEvent* previous) {
        switch (event.kind) {
            case PageEvent::Kind::Character:
                LookAtCharacter(event, previous);
                break;
            case PageEvent::Kind::Link:
                LookAtLink(event);
                break;
            case PageEvent::Kind::LinkWithoutDigit:
                out.push_back(
                    At("link-without-digit", file, event,
                       "\"#t\" is followed by " + ByteName(event.code) +
                           ", no digit: no link is defined, and what follows is drawn as text"));
                break;
            case PageEvent::Kind::Picture:
                LookAtPicture(event);
                break;
            case PageEvent::Kind::CutOff:
                out.push_back(
                    At("cut-off", file, event,
                       std::string(event.code == 't' ? "link" : "picture") +
                           " directive cut off by the end of the file: it takes no effect"));
                break;
            case PageEvent::Kind::LineEnd:
                break;
        }
    }

    void LookAtCharacter(const WatchedEvent& event, const WatchedEvent* previous) {
        if (event.pastEnd) {
            // A "#" as the last byte: the end-of-file value stands in for its directive letter.
            if (previous != nullptr && previous->kind == PageEvent::Kind::Character &&
                previous->code == '#' && previous->offset + 1 == event.offset) {
                out.push_back(
                    At("cut-off", file, *previous,
                       "\"#\" is the last byte of the file: the directive it begins is cut off,"
                       " and \"#\" is drawn as a character"));
            }
            return;
        }
        if (!GlyphCellToDraw(event.code)) {
            GlyphlessUse& use = glyphless[event.code];
            if (use.first == nullptr) use.first = &event;
            ++use.count;
        }
        if (event.row > kLastScreenRow && !pastBottomReported) {
            pastBottomReported = true;
            out.push_back(At("past-row-13", file, event,
                             "text runs past row 13, off the bottom of the screen, from here on"));
        }
    }

    void LookAtLink(const WatchedEvent& event) {
        const WatchedEvent*& first = firstLinkDefinition[event.code];
        if (first == nullptr) {
            first = &event;
            return;
        }
        out.push_back(At("duplicate-link", file, event,
                         "link " + std::to_string(event.code) +
                             " is defined again (first at byte " + std::to_string(first->offset) +
                             " with target " + Quoted(first->text) + "): only the later target " +
                             Quoted(event.text) + " can be followed"));
    }

    // The page's pictures were drawn in the order of its directives, until one could not be.
    void LookAtPicture(const WatchedEvent& event) {
        if (drawn == visit.pictures.size()) {
            if (!visit.stop || visit.stop->failedOpen.empty()) return;  // reading it ended all
            const std::string& name = visit.stop->failedOpen;
            out.push_back(At("picture-missing", file, event,
                             "picture " + Quoted(name) +
                                 " cannot be opened: the reader ends here with \"CHYBA! Soubor " +
                                 BookTextToUtf8(name) + " nelze otevrit!\""));
            return;
        }
        const WatchedPicture& picture = visit.pictures[drawn++];
        picturesSeen.insert(BookPath(picture.name));
        CheckPictureFit(file, event, picture, out);
    }

    void ReportGlyphless() {
        for (const auto& [code, use] : glyphless) {
            std::string message = "byte " + ByteName(code) + " has no glyph and draws nothing";
            if (code == '\r' || code == '\n')
                message += " (a second line break in a row takes a cell)";
            if (use.count > 1)
                message += "; " + std::to_string(use.count) + " times on this page, first here";
            out.push_back(At("no-glyph", file, *use.first, message));
        }
    }

    const PageVisit& visit;
    const std::string& file;
    std::set<std::string>& picturesSeen;
    std::vector<Finding> out;
    std::map<std::uint8_t, GlyphlessUse> glyphless;
    std::array<const WatchedEvent*, 10> firstLinkDefinition{};
    std::size_t drawn       = 0;  // pictures of the page looked at
    bool pastBottomReported = false;
};

void CheckLinks(const PageVisit& visit, const std::map<std::string, const PageVisit*>& pages,
                std::vector<Finding>& out) {
    for (const PageLink& link : LinksOf(visit)) {
        const auto target = pages.find(link.path);
        const bool opens  = !link.path.empty() && target != pages.end() && target->second->Opened();
        if (opens) continue;
        out.push_back(At("page-missing", visit.path, *link.definition,
                         "link " + std::to_string(link.digit) + " leads to " +
                             Quoted(link.pageName) +
                             ", which cannot be opened: following it ends the reader with"
                             " \"CHYBA! Textovy soubor " +
                             BookTextToUtf8(link.pageName) + " nelze otevrit!\""));
    }
}

// --- Files nothing reaches --------------------------------------------------------------------

std::vector<std::string> FilesUnder(const std::string& bookPath, const char* folder) {
    const std::string resolved = ResolveBookName(folder);
    std::vector<std::string> files;
    if (resolved.empty()) return files;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(bookPath);
    for (fs::recursive_directory_iterator it(root / resolved, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void CheckUnreached(const std::string& bookPath, const std::set<std::string>& pages,
                    const std::set<std::string>& pictures, std::vector<Finding>& out) {
    for (const std::string& file : FilesUnder(bookPath, "TEXTY")) {
        if (!pages.contains(file)) {
            out.push_back(
                InFile("unreached-page", file, "no link of a reachable page leads to this page"));
        }
    }
    for (const std::string& file : FilesUnder(bookPath, "OBRAZKY")) {
        if (!pictures.contains(file)) {
            out.push_back(
                InFile("unreached-picture", file, "no reachable page draws this picture"));
        }
    }
}

}  // namespace

CheckResult CheckBook(const std::string& bookPath, Progress& progress) {
    CheckResult result;
    WatchedRun run;
    if (!WatchedRun::OpenBook(bookPath)) {
        result.readable = false;
        result.findings.push_back(
            InFile("book-unreadable", "",
                   "the book folder cannot be opened: " + std::string(std::strerror(errno))));
        return result;
    }
    std::vector<ReaderOpen> opens;
    if (!CheckStartUpFiles(run, opens, result.findings)) {
        result.readable = false;
        return result;
    }
    const std::vector<PageVisit> visits = WalkBook(run, progress);
    std::map<std::string, const PageVisit*> pagesByPath;
    std::set<std::string> pagesSeen;
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        pagesByPath.emplace(visit.path, &visit);
        pagesSeen.insert(visit.path);
    }
    std::set<std::string> picturesSeen;
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        std::vector<Finding> found = PageChecker(visit, picturesSeen).Run();
        CheckLinks(visit, pagesByPath, found);
        std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
            return a.offset.value_or(0) < b.offset.value_or(0);
        });
        result.findings.insert(result.findings.end(), found.begin(), found.end());
    }
    CheckUnreached(bookPath, pagesSeen, picturesSeen, result.findings);
    result.pagesSeen    = pagesSeen.size();
    result.picturesSeen = picturesSeen.size();
    return result;
}

int CheckExitCode(const CheckResult& result) {
    if (!result.readable) return 2;
    return result.findings.empty() ? 0 : 1;
}

}  // namespace ctecka::kit
