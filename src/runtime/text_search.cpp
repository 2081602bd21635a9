/*
 * Matches a query against a page's text by folded words. Both sides go through FoldedWords, which
 * drops accents and case and splits at whatever is no letter; only the decoding differs, UTF-8 for
 * the query and code page 852 for the page. DrawnCells turns characters drawn at grid positions
 * into running text, adding a space where the drawing jumps, so that separate pieces do not join
 * into one word.
 */
#include "runtime/text_search.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/cp852.h"

namespace ctecka {
namespace {

// Cells run from column 0 to 38; a word is carried on to the next row only from column 38.
constexpr std::uint8_t kGridColumns = 39;

// The base letters of U+00C0-U+00FF and U+0100-U+017F in lower case; a space for what is no
// letter (the multiplication and division signs).
constexpr std::string_view kLatin1Letters =
    "aaaaaaaceeeeiiiidnooooo ouuuuytsaaaaaaaceeeeiiiidnooooo ouuuuyty";
// Indexed by c - 0x100, so it must keep exactly 128 letters: "ř", U+0159, is at 89 and gives "r".
constexpr std::string_view kLatinExtendedLetters =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllll"
    "lllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// A character as the search compares it: its base letter in lower case, 0 for no letter.
char FoldLetter(char32_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if (c >= 0xC0 && c <= 0xFF) {
        const char letter = kLatin1Letters[c - 0xC0];
        return letter == ' ' ? '\0' : letter;
    }
    if (c >= 0x100 && c <= 0x17F) return kLatinExtendedLetters[c - 0x100];
    return '\0';
}

// The words of a text, each folded; `decode` gives the next character or nullopt at the end.
template <typename Decode>
std::vector<std::string> FoldedWords(Decode&& decode) {
    // Runs of non-letters make no empty words, and digits split as spaces do: "ab12cd" gives "ab"
    // and "cd".
    std::vector<std::string> words;
    std::string word;
    for (auto c = decode(); c; c = decode()) {
        if (const char letter = FoldLetter(*c); letter != '\0') {
            word += letter;
        } else if (!word.empty()) {
            words.push_back(std::exchange(word, {}));
        }
    }
    // A text may end inside a word, with no separator to close it.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> QueryWords(std::string_view query) {
    std::size_t at = 0;
    return FoldedWords([&]() -> std::optional<char32_t> {
        if (at >= query.size()) return std::nullopt;
        // A malformed byte parts words as any other non-letter.
        return DecodeUtf8(query, at).value_or(U' ');
    });
}

std::vector<std::string> PageWords(std::string_view text) {
    std::size_t at = 0;
    return FoldedWords([&]() -> std::optional<char32_t> {
        if (at >= text.size()) return std::nullopt;
        return Cp852ToUnicode(static_cast<std::uint8_t>(text[at++]));
    });
}

}  // namespace

// Returns the text that this cell adds, one or two bytes. The view points into `added`, which the
// next call overwrites, so the caller must use or copy it first.
std::string_view DrawnCells::Cell(std::uint8_t cellColumn, std::uint8_t cellRow,
                                  std::uint8_t code) {
    std::size_t size = 0;
    if (started) {
        // After column 38 of row 4, column 0 of row 5 continues the word unless the line was
        // ended; column 0 of row 6, or a cell drawn over again, gets a space before it.
        const bool nextCell     = cellRow == row && cellColumn == column + 1;
        const bool rowContinued = cellRow == static_cast<std::uint8_t>(row + 1) &&
                                  cellColumn == 0 && column + 1 == kGridColumns && !lineEnded;
        if (!nextCell && !rowContinued) added[size++] = ' ';
    }
    started       = true;
    lineEnded     = false;
    row           = cellRow;
    column        = cellColumn;
    added[size++] = static_cast<char>(code < 32 || code == 127 ? ' ' : code);
    return {added, size};
}

// Each query word must begin some page word, in any order, and one page word may serve several:
// "pril" finds "Příliš", folded to "prilis".
bool TextMatchesQuery(std::string_view pageText, std::string_view query) {
    const std::vector<std::string> wanted = QueryWords(query);
    // Without this, all_of over no words would be true and a query with no letters would match
    // every page.
    if (wanted.empty()) return false;
    const std::vector<std::string> words = PageWords(pageText);
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& prefix) {
        return std::any_of(words.begin(), words.end(),
                           [&](const std::string& word) { return word.starts_with(prefix); });
    });
}

bool QueryHasWords(std::string_view query) {
    return !QueryWords(query).empty();
}

std::vector<std::string> FoldedPageWords(std::string_view pageText) {
    return PageWords(pageText);
}

char FoldedLetter(char32_t c) {
    return FoldLetter(c);
}

}  // namespace ctecka
