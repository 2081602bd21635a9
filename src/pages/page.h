#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/machine.h"

namespace ctecka {

constexpr int kPageColumns = 39;
constexpr int kCellWidth   = 8;
constexpr int kCellHeight  = 14;

// Opens the page file, clears the links and the screen, and draws the page while reading it:
// text into a 39-column grid of 8x14 cells, "#e" line ends, "#tN...#" links, "#o...#x#y#"
// pictures. Ends the program with a message when the file cannot be opened.
void ShowPage(const BoundedString& name);

// What the page renderer meets while it reads a page, told as it happens, for tools that check
// or convert books. Watching changes nothing of what a page does.
struct PageEvent {
    enum class Kind : std::uint8_t {
        Character,         // byte `code` drawn in the cursor's cell
        LineEnd,           // "#e" at the cursor
        Link,              // "#tN...#": slot `code` defined with target `text`
        LinkWithoutDigit,  // "#t" and a byte `code` that is no digit: nothing is defined
        Picture,           // "#o...#x#y#": picture `text` about to be drawn at (x, y)
        CutOff,            // the file ends inside directive `code` ('t' or 'o'): no effect
    };
    Kind kind            = Kind::Character;
    std::uint64_t offset = 0;  // the byte drawn, or the "#" that begins the directive
    std::uint8_t column  = 0;  // the cursor's cell
    std::uint8_t row     = 0;
    std::uint8_t code    = 0;
    // Character: the 26 that reading past the end of the file gives, no byte of the file.
    bool pastEnd = false;
    std::string_view text{};
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};
// Installs the one observer of ShowPage; nullptr removes it.
void SetPageObserver(PageObserver observer, void* context);

}  // namespace ctecka
