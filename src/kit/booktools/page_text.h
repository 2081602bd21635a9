#pragma once

#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/booktools/page_walk.h"
#include "runtime/text_search.h"

namespace ctecka::kit {

// A page's text as its screen lays it out, in UTF-8 and without markup: one line per screen
// row (a "#e" or a full row of 39 cells ends it), each ending in "\n". A control byte takes
// its cell like any character but draws nothing, so it shows as a blank; blanks at the end of
// a row and rows after the last character are left out.
//
// The text is laid out event by event and handed to `write` a line at a time, so that the text
// of a page of any size takes the memory of one row.
class PageTextLayout {
  public:
    explicit PageTextLayout(std::function<void(std::string_view)> write);
    // Takes the next event of the page.
    void Add(const WatchedEvent& event);
    // After the page's last event: writes what is left of the text.
    void Finish();
    // The first line that holds more than blanks, without its outer blanks; "" until there is one.
    [[nodiscard]] const std::string& FirstLine() const { return firstLine; }

  private:
    void EndRow();

    std::function<void(std::string_view)> write;
    std::string line{};
    std::uint8_t row           = 0;
    std::size_t emptyLinesHeld = 0;  // written only once a line with text follows them
    std::string firstLine{};
};

// The words of a page's drawn text as the search compares them (FoldedPageWords of the page's
// DrawnText), gathered event by event, each once. So that a page of any size takes little
// memory, a page gives at most kMostWords words, the first it draws, and a word at most its
// first kLongestWord letters; no page on one screen comes near either bound.
class SearchWords {
  public:
    static constexpr std::size_t kMostWords   = 10000;
    static constexpr std::size_t kLongestWord = 64;

    // Takes the next event of the page.
    void Add(const WatchedEvent& event);
    // After the page's last event: its words, sorted; the next page starts afresh.
    std::vector<std::string> Finish();

  private:
    void Take(char byte);
    void EndWord();

    DrawnCells cells{};
    std::set<std::string> words{};
    std::string word{};
};

// The first line of `text` that holds more than blanks, without its outer blanks.
std::string FirstTextLine(std::string_view text);

// One line per link, "3 P2", in digit order; targets in UTF-8, control bytes as ^M.
std::string LinkList(const std::vector<PageLink>& links);

// Code page 852 bytes from a book as UTF-8, control bytes as ^M, for messages and labels.
std::string BookTextToUtf8(std::string_view bytes);
// A name as the folder stores it, in UTF-8: a name in UTF-8 as it is, a name that a DOS copy
// kept in code page 852 converted.
std::string FileNameToUtf8(std::string_view name);
// A name or message as a terminal shows it: FileNameToUtf8, then the control characters in caret
// notation (^[ for ESC, ^G for BEL) and those of the C1 range as <U+009B>, so that no name can
// clear the screen or retitle the terminal.
std::string TerminalText(std::string_view text);

}  // namespace ctecka::kit

namespace ctecka::kit {

struct TextRequest {
    // A page file. With `book` empty it is a path, and the book is the nearest folder above it
    // that holds a start page; with `book` set it is a name as the book gives it
    // ("menu.brt", "TEXTY\P2").
    std::string page{};
    std::string book{};
    bool links = false;  // list the links instead of the text
};

struct TextOutcome {
    // 0: done; 1: the reader ends on this page (the text up to there is given); 2: the page
    // cannot be opened or read.
    int exitCode = 0;
    std::string output{};
    std::string error{};
};

// The book folder and the page's name in it ("TEXTY\P2") for a page given by its path: the
// nearest folder above it that holds a start page, else the folder the page is in.
std::pair<std::string, std::string> LocatePage(const std::string& pagePath);

// The `text` command: the page shown with the reader's own code, its text or its links.
TextOutcome ShowPageText(const TextRequest& request);
// The same with the text written to `out` as the page is read, and not kept in the outcome.
TextOutcome ShowPageText(const TextRequest& request, std::ostream& out);
// The same in a run the caller made: for watching the files as the page is read.
TextOutcome ShowPageText(WatchedRun& run, const TextRequest& request, std::ostream& out);

}  // namespace ctecka::kit
