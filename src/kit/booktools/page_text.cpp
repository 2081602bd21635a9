/*
 * Turns the events of a page being drawn into the sorted words of the search index or into plain
 * UTF-8 lines, and runs the reader on one page to print its text or its links. Both event
 * consumers keep state between events, so their Finish must follow the last one to release the
 * word or line still held. The later half finds which book a page path belongs to, then opens that
 * book and shows the page with a watcher that writes the lines as they come.
 */
#include "kit/booktools/page_text.h"

#include <iterator>

#include "runtime/cp852.h"
#include "runtime/shown_text.h"
#include "runtime/text_search.h"

namespace ctecka::kit {
namespace {

void TrimEnd(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

std::string CellText(std::uint8_t code) {
    // Control codes become one blank each, so the characters after them keep their columns.
    if (code < 32 || code == 127) return " ";
    std::string text;
    AppendUtf8(text, Cp852ToUnicode(code));
    return text;
}

}  // namespace

void SearchWords::Add(const WatchedEvent& event) {
    if (event.kind == PageEvent::Kind::Character && !event.pastEnd) {
        for (const char byte : cells.Cell(event.column, event.row, event.code)) Take(byte);
    } else if (event.kind == PageEvent::Kind::LineEnd) {
        cells.LineEnd();
    }
}

std::vector<std::string> SearchWords::Finish() {
    // The page may end inside a word, which no further byte would close.
    EndWord();
    std::vector<std::string> sorted(std::make_move_iterator(words.begin()),
                                    std::make_move_iterator(words.end()));
    *this = {};
    return sorted;
}

// A byte of the drawn text, folded as the search folds it: anything but a letter ends a word.
void SearchWords::Take(char byte) {
    const char letter = FoldedLetter(Cp852ToUnicode(static_cast<std::uint8_t>(byte)));
    if (letter == '\0') {
        // Letters past kLongestWord are dropped without ending the word, so a longer one is stored
        // as its beginning and its rest does not become a second word.
        EndWord();
    } else if (word.size() < kLongestWord) {
        word += letter;
    }
}

void SearchWords::EndWord() {
    if (word.empty()) return;
    if (words.size() < kMostWords) words.insert(std::move(word));
    // Needed either way: a moved-from string has no promised content, and a word turned away at
    // kMostWords is still whole.
    word.clear();
}

PageTextLayout::PageTextLayout(std::function<void(std::string_view)> writeText)
    : write(std::move(writeText)) {}

// Going from row 254 to row 1 gives a difference of 3: the first EndRow writes the held line and
// the other two count empty ones.
void PageTextLayout::Add(const WatchedEvent& event) {
    if (event.kind != PageEvent::Kind::Character || event.pastEnd) return;
    // The row counter wraps after 255; the distance from the last row still counts.
    for (auto rows = static_cast<std::uint8_t>(event.row - row); rows > 0; --rows) EndRow();
    row = event.row;
    line += CellText(event.code);
}

void PageTextLayout::Finish() {
    // Rows of blanks at the end show nothing.
    TrimEnd(line);
    if (!line.empty()) EndRow();
    line.clear();
    emptyLinesHeld = 0;
}

// Empty rows are only counted until a row with text follows, so gaps between lines are kept and
// blank rows at the page's end vanish. Rows "A", "", "B" write "A", an empty line, then "B".
void PageTextLayout::EndRow() {
    TrimEnd(line);
    if (line.empty()) {
        ++emptyLinesHeld;
        return;
    }
    if (firstLine.empty()) firstLine = FirstTextLine(line);
    for (; emptyLinesHeld > 0; --emptyLinesHeld) write("\n");
    line += '\n';
    write(line);
    line.clear();
}

std::string FirstTextLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end   = text.find('\n');
        std::string_view line   = text.substr(0, end);
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            line = line.substr(first);
            return std::string(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        // Without this, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

std::string LinkList(const std::vector<PageLink>& links) {
    std::string list;
    for (const PageLink& link : links) {
        list += std::to_string(link.digit) + " " + BookTextToUtf8(link.target) + "\n";
    }
    return list;
}

std::string BookTextToUtf8(std::string_view bytes) {
    return Cp852ToCaretUtf8(bytes);
}

// Plain ASCII is valid UTF-8 too, so such a name comes back unchanged; only other bytes are read
// as the book's own text.
std::string FileNameToUtf8(std::string_view name) {
    return IsUtf8(name) ? std::string(name) : BookTextToUtf8(name);
}

std::string TerminalText(std::string_view text) {
    return ShownText(text, std::string::npos);
}

}  // namespace ctecka::kit

#include <filesystem>
#include <ostream>
#include <sstream>

#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"
#include "runtime/machine.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

// A folder that cannot be opened or read to the end counts as having no start page, unless the
// page was met before the error.
bool HoldsStartPage(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (SameIgnoringAsciiCase(it->path().filename().string(), kStartPage)) return true;
    }
    return false;
}

// Why the page given by its path is no page to show, in a message that names it as given;
// empty when it may be one.
std::string NoPageFile(const std::string& page) {
    // A path that cannot be examined passes as no folder, leaving the failure to be reported when
    // the page is opened.
    std::error_code error;
    if (!fs::is_directory(page, error)) return {};
    std::string message = Filled(Translated("%s is a folder, not a page file"), page.c_str());
    if (HoldsStartPage(page)) {
        message += Filled(Translated("; its start page is %s (or give the folder as --book)"),
                          (fs::path(page) / "MENU.BRT").string().c_str());
    }
    return message;
}

}  // namespace

namespace {

// Lays the page's text out as it is read.
class TextWatcher final : public PageWatcher {
  public:
    // The stream is held by reference and must outlive the watcher.
    explicit TextWatcher(std::ostream& out)
        : layout([&out](std::string_view text) { out << text; }) {}
    void Event(const WatchedEvent& event) override { layout.Add(event); }
    void PageEnds(const PageVisit& /*visit*/) override { layout.Finish(); }

  private:
    PageTextLayout layout;
};

}  // namespace

// The nearest folder upwards with a start page is the book; if there is none, the page's own
// folder is. With MENU.BRT in /k/KNIHA, the path /k/KNIHA/TEXTY/P2 gives "/k/KNIHA" and
// "TEXTY\P2".
std::pair<std::string, std::string> LocatePage(const std::string& pagePath) {
    const fs::path page = fs::absolute(pagePath).lexically_normal();
    fs::path book       = page.parent_path();
    for (fs::path folder = book; !folder.empty(); folder = folder.parent_path()) {
        if (HoldsStartPage(folder)) {
            book = folder;
            break;
        }
        // The root is its own parent, so the climb has to stop here.
        if (folder == folder.root_path()) break;
    }
    std::string name = page.lexically_relative(book).generic_string();
    for (char& c : name) c = c == '/' ? '\\' : c;
    return {book.string(), name};
}

TextOutcome ShowPageText(const TextRequest& request) {
    std::ostringstream text;
    TextOutcome outcome = ShowPageText(request, text);
    outcome.output      = std::move(text).str();
    return outcome;
}

TextOutcome ShowPageText(const TextRequest& request, std::ostream& out) {
    WatchedRun run;
    return ShowPageText(run, request, out);
}

// Exit code 2 means that the page could not be opened or read, 1 that the reader stopped on it.
// Text goes to `out` while the page is read, so a failing outcome may follow text already written.
TextOutcome ShowPageText(WatchedRun& run, const TextRequest& request, std::ostream& out) {
    const bool located = request.book.empty();
    if (located) {
        if (std::string error = NoPageFile(request.page); !error.empty())
            return {.exitCode = 2, .error = std::move(error)};
    }
    const auto [book, name] =
        located ? LocatePage(request.page) : std::pair{request.book, request.page};
    if (!WatchedRun::OpenBook(book)) {
        return {.exitCode = 2,
                .error    = located ? "cannot open the page " + request.page +
                                       ": its folder cannot be opened"
                                    : "cannot open the book folder " + request.book};
    }
    // One page: each name is looked up as the reader looks it up, and no folder is listed
    // whole, so a page costs the same in a book of any size.
    wiring.book.keepListings = false;
    TextWatcher text(out);
    // For links no watcher is passed, so the list is the only output.
    const PageVisit visit = ShowWatchedPage(run, name, request.links ? nullptr : &text);
    if (!visit.Opened()) {
        return {.exitCode = 2,
                .error    = located
                                ? Filled(Translated("cannot open the page %s"), request.page.c_str())
                                : Filled(Translated("cannot open the page %s in the book %s"),
                                         BookTextToUtf8(name).c_str(), book.c_str())};
    }
    if (request.links) out << LinkList(DefinedLinks(visit));
    TextOutcome outcome;
    // A read failure is also a stop, so it is tested first to get its own code and message.
    if (visit.stop && visit.stop->readFailure) {
        outcome.exitCode = 2;
        outcome.error    = visit.stop->readFailure->Message();
    } else if (visit.stop) {
        outcome.exitCode = 1;
        outcome.error    = Translated("the reader stops on this page: ") + visit.stop->Summary();
    }
    return outcome;
}

}  // namespace ctecka::kit
