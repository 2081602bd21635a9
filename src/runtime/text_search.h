#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka {

// The text of a page as the reader draws it, in code page 852, gathered cell by cell: rows in
// the order drawn, a row that the text fills to its last cell continuing on the next as one
// line, a line end ("#e") or a jump to another row parting words as a space does. A control
// byte takes its cell but draws nothing, so it parts words too.
// DrawnCells gives the bytes each cell adds to that text, for a reader of it that keeps none.
class DrawnCells {
  public:
    // The byte drawn in a cell of the 39-column grid: what it adds to the text, a blank first
    // where it does not follow the cell before, then its byte (a blank for a control byte).
    std::string_view Cell(std::uint8_t column, std::uint8_t row, std::uint8_t code);
    // A "#e": the next character starts a new line.
    void LineEnd() { lineEnded = true; }

  private:
    char added[2]       = {};
    bool started        = false;
    std::uint8_t row    = 0;
    std::uint8_t column = 0;
    bool lineEnded      = false;
};

class DrawnText {
  public:
    void Cell(std::uint8_t column, std::uint8_t row, std::uint8_t code) {
        text += cells.Cell(column, row, code);
    }
    void LineEnd() { cells.LineEnd(); }
    [[nodiscard]] const std::string& Text() const { return text; }

  private:
    DrawnCells cells;
    std::string text;
};

// Whether the page text (code page 852) answers a query typed in UTF-8: each word of the query
// begins some word of the text. Letters compare without case and diacritics (ř is r, Č is c);
// anything but a letter parts words. A query without a word answers nothing.
bool TextMatchesQuery(std::string_view pageText, std::string_view query);

// Whether the query (UTF-8) holds a word to search for.
bool QueryHasWords(std::string_view query);

// The words of a page text (code page 852) as the search compares them: folded, in order.
std::vector<std::string> FoldedPageWords(std::string_view pageText);

// A character as the search compares it: its base letter in lower case, 0 for no letter.
char FoldedLetter(char32_t c);

}  // namespace ctecka
