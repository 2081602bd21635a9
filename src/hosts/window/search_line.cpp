#include "hosts/window/search_line.h"

#include <utility>

#include "l10n/translate.h"

namespace ctecka {

std::string SearchLine::Title() const {
    return Translated("Search: ") + text;
}

void SearchLine::Open() {
    open = true;
    text.clear();
}

void SearchLine::Close() {
    open = false;
    text.clear();
}

void SearchLine::Type(std::string_view utf8) {
    for (const char c : utf8) {
        // Control characters do not belong in a query, nor in a title.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
    }
}

void SearchLine::Erase() {
    // Back over the continuation bytes of a UTF-8 character to its first byte.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) text.pop_back();
}

std::string SearchLine::Take() {
    open = false;
    return std::exchange(text, {});
}

void SearchMatches::Found(std::string searchedFor, std::vector<std::string> found) {
    searched = true;
    query    = std::move(searchedFor);
    pages    = std::move(found);
    shown    = 0;
}

std::optional<std::string> SearchMatches::Next() {
    if (pages.empty()) return std::nullopt;
    shown = shown % pages.size() + 1;
    return pages[shown - 1];
}

std::string SearchMatches::Notice() const {
    if (pages.empty()) return Translated("No match for: ") + query;
    return std::to_string(shown) + " / " + std::to_string(pages.size());
}

}  // namespace ctecka
