#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ctecka {

// The pages of the book being read whose text, as the reader draws it, answers `query`
// (runtime/text_search.h), in link order: the start page, then every page reachable from it by
// links, each once, breadth first and in digit order, as the book's tools walk it. Each is
// given as the target of a link that shows it (RequestPage), the start page as "..\menu.brt".
//
// The pages are drawn on a machine and a wiring of the search's own, with the book root of the
// machine's wiring, so that the machine being read is as it was when the search ends: a host
// may search during a wait of the key loop.
std::vector<std::string> FindPages(std::string_view query);

// The text of the page shown now (the history's), as the reader draws it, in code page 852:
// a line for each screen row from the first that holds text to the last, each ending in "\n"
// and without the blanks at its end. A control byte takes its cell and shows as a blank; a
// cell drawn twice holds what was drawn last. Drawn as FindPages draws; "" before any page.
std::string ShownPageText();

}  // namespace ctecka
