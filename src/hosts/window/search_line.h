#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka {

// The line a search is typed in, shown in the window's title and never over the page: Ctrl+F
// opens it empty, typed text goes into it, Backspace takes the last character back, Esc closes
// it and Enter closes it with the query.
class SearchLine {
  public:
    void Open();
    void Close();
    [[nodiscard]] bool IsOpen() const { return open; }
    // Typed text, in UTF-8.
    void Type(std::string_view utf8);
    // Takes back the last character typed; nothing when the line is empty.
    void Erase();
    // Closes the line; what was typed in it.
    std::string Take();
    // What the title shows while the line is open: "Search: " and the text typed.
    [[nodiscard]] std::string Title() const;

  private:
    bool open = false;
    std::string text;
};

// The pages the latest search found, in link order, and which of them is shown.
class SearchMatches {
  public:
    // A search for `query` found `pages` (link targets): none is shown yet.
    void Found(std::string query, std::vector<std::string> pages);
    [[nodiscard]] bool Searched() const { return searched; }
    // The page to show next: the first after the one shown, the first again after the last;
    // nullopt when the search found nothing.
    std::optional<std::string> Next();
    // What the title says of the page shown: "2 / 7"; of a search that found nothing: "No
    // match for: QUERY".
    [[nodiscard]] std::string Notice() const;

  private:
    bool searched = false;
    std::string query;
    std::vector<std::string> pages;
    std::size_t shown = 0;  // 1-based; 0 before the first
};

}  // namespace ctecka
