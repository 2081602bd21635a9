#pragma once

#include <array>
#include <cstdint>

#include "platform/bounded_string.h"

namespace ctecka {

// One link of the page shown: defined or not, and the page it leads to (under "TEXTY\").
struct LinkSlot {
    std::uint8_t defined = 0;
    BoundedString target;
};

// Links 0-9 of the current page. A new page clears the flags; targets keep their old text until
// their slot is defined again.
extern std::array<LinkSlot, 10> LinkTable;

constexpr int kPageColumns = 39;
constexpr int kCellWidth   = 8;
constexpr int kCellHeight  = 14;

// Opens the page file, clears the links and the screen, and draws the page while reading it:
// text into a 39-column grid of 8x14 cells, "#e" line ends, "#tN...#" links, "#o...#x#y#"
// pictures. Ends the program with a message when the file cannot be opened.
void ShowPage(const BoundedString& name);

void ResetLinkTable();

}  // namespace ctecka
