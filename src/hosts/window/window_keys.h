#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ctecka {

// The modifier keys held when a key goes down. Right Alt counts apart from left Alt: on the
// layouts that have it, it is AltGr and types characters.
struct KeyModifiers {
    bool shift    = false;
    bool ctrl     = false;
    bool leftAlt  = false;
    bool rightAlt = false;
};

// One key going down in the window.
struct KeyPress {
    std::uint16_t usbUsage = 0;  // the physical key (USB HID usage, SDL's scancode)
    char layoutLetter      = 0;  // 'a'-'z' when the user's layout puts that letter on the key
    KeyModifiers modifiers;
};

// What a key press does, before any text input that the same press produces.
enum class KeyEffect : std::uint8_t {
    TextInput,         // nothing yet: the character arrives as text input
    Nothing,           // no byte, and the text input of this press is dropped
    Character,         // the byte `code`
    ScanCode,          // 0, then the scan code `code`
    Break,             // Ctrl-Break
    ToggleFullScreen,  // host keys, which give the reader no byte
    SavePicture,
    SaveRawFrame,
    HistoryBack,
    HistoryForward,
    // The window's search; `code` is what the key gives where a host has no search (the
    // character, and the scan code after 0).
    OpenSearch,  // the search line in the title
    SearchNext,  // the next page of the latest search
};

struct KeyOutcome {
    KeyEffect effect                                             = KeyEffect::TextInput;
    std::uint8_t code                                            = 0;
    friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

// The bytes a key press gives as the PC BIOS delivers them, or the host action it stands for.
KeyOutcome TranslateKeyPress(const KeyPress& press);

// Whether the press is Ctrl+C by the user's layout, which the window takes for itself: it
// copies the page's text, and the book never gets the 3 that TranslateKeyPress gives for it.
bool IsCopyPageTextKey(const KeyPress& press);

// Text input (UTF-8) as code page 852 bytes; characters the code page lacks, control
// characters and malformed sequences give nothing.
std::vector<std::uint8_t> TextToCp852(std::string_view utf8);

}  // namespace ctecka
