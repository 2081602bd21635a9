#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ctecka {

// One keydown event of the page, as the browser describes it.
struct DomKeyEvent {
    std::string_view code;  // the physical key: "Digit3", "KeyA", "F1", "Pause"
    std::string_view key;   // what the user's layout gives: "3", "ě", "Enter", "Dead"
    bool shift    = false;
    bool ctrl     = false;
    bool alt      = false;  // either Alt key
    bool altGraph = false;  // AltGr held: right Alt on the layouts that have it
};

// What a keydown gives the reader: bytes for the keyboard buffer, or a break. `handled` tells
// the page to keep the browser from acting on the key too.
struct DomKeyResult {
    std::vector<std::uint8_t> bytes{};
    bool isBreak    = false;
    bool fullScreen = false;  // Alt+Enter or F11, as in the window
    bool handled    = false;
    friend bool operator==(const DomKeyResult&, const DomKeyResult&) = default;
};

// The USB HID usage of a physical key named as the browser names it; nullopt for keys the
// reader has no use for.
std::optional<std::uint16_t> UsbUsageOfDomCode(std::string_view code);

// A keydown as the window host gives it: digits by position on every layout, Esc, Enter,
// Alt+letter as 0 and the scan code, other text converted to code page 852, keys without a
// character as 0 and the scan code, Ctrl+Break as the break.
DomKeyResult TranslateDomKey(const DomKeyEvent& event);

}  // namespace ctecka
