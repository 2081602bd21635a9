// The browser host's keys: a keydown as the page sees it, turned into what the window host
// gives for the same key.

#include "hosts/browser/browser_keys.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

// The wanted result is compared as a whole, so a field that a case leaves out must come back with
// its default. An empty {} therefore means that the key gives no bytes and is not marked as
// handled.
struct KeyCase {
    const char* what;
    DomKeyEvent event;
    DomKeyResult wanted;
};

DomKeyResult Bytes(std::vector<std::uint8_t> bytes) {
    return {.bytes = std::move(bytes), .handled = true};
}

TEST(BrowserKeys, GiveWhatTheWindowHostGives) {
    // Rows where code and key disagree show which of the two decides. Digits go by position:
    // Digit2 with "ě" gives '2'. Alt with a letter does too: KeyY with "z" gives 0 and 0x15, the
    // scan code of Y. Ctrl goes by the layout's letter: the same key gives 26, as z is the 26th
    // letter. AltGr arrives with ctrl and alt both set, and altGraph is what makes it text. Keys
    // without a character give two bytes, 0 and a scan code.
    const std::vector<KeyCase> cases = {
        {"a digit", {.code = "Digit3", .key = "3"}, Bytes({'3'})},
        {"a digit on a Czech layout", {.code = "Digit2", .key = "ě"}, Bytes({'2'})},
        {"a keypad digit", {.code = "Numpad7", .key = "7"}, Bytes({'7'})},
        {"Esc", {.code = "Escape", .key = "Escape"}, Bytes({27})},
        {"Enter", {.code = "Enter", .key = "Enter"}, Bytes({13})},
        {"Ctrl+Enter", {.code = "Enter", .key = "Enter", .ctrl = true}, Bytes({10})},
        {"Alt+B, by position", {.code = "KeyB", .key = "b", .alt = true}, Bytes({0, 0x30})},
        {"Alt+Z on a German layout", {.code = "KeyY", .key = "z", .alt = true}, Bytes({0, 0x15})},
        {"Ctrl+letter of the layout", {.code = "KeyY", .key = "z", .ctrl = true}, Bytes({26})},
        {"F1", {.code = "F1", .key = "F1"}, Bytes({0, 0x3B})},
        {"F12", {.code = "F12", .key = "F12"}, Bytes({0, 0x86})},
        {"cursor up", {.code = "ArrowUp", .key = "ArrowUp"}, Bytes({0, 0x48})},
        {"a letter as text", {.code = "KeyA", .key = "a"}, Bytes({'a'})},
        {"a digit with Shift", {.code = "Digit2", .key = "ě", .shift = true}, Bytes({'2'})},
        {"text from AltGr",
         {.code = "KeyQ", .key = "\\", .ctrl = true, .alt = true, .altGraph = true},
         Bytes({'\\'})},
        {"a Czech letter in code page 852", {.code = "Semicolon", .key = "ů"}, Bytes({0x85})},
        {"space", {.code = "Space", .key = " "}, Bytes({' '})},
        {"Ctrl+Break",
         {.code = "Pause", .key = "Pause", .ctrl = true},
         {.isBreak = true, .handled = true}},
        {"Ctrl+Break named Cancel",
         {.code = "Pause", .key = "Cancel", .ctrl = true},
         {.isBreak = true, .handled = true}},
        {"Alt+Enter",
         {.code = "Enter", .key = "Enter", .alt = true},
         {.fullScreen = true, .handled = true}},
        {"a key with no byte for the page's browser", {.code = "ShiftLeft", .key = "Shift"}, {}},
        {"a dead key", {.code = "Equal", .key = "Dead"}, {}},
        {"a character code page 852 lacks", {.code = "KeyE", .key = "€"}, {}},
        {"Pause alone", {.code = "Pause", .key = "Pause"}, {}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(TranslateDomKey(c.event), c.wanted) << c.what;
    }
}

// Letters run on from 4, so KeyZ is 4 + 25 = 29. Digits start with 1 at 30, and 0 comes after 9,
// at 39, not before 1.
TEST(BrowserKeys, NameThePhysicalKeysAsUsbUsages) {
    EXPECT_EQ(UsbUsageOfDomCode("KeyA"), 4);
    EXPECT_EQ(UsbUsageOfDomCode("KeyZ"), 29);
    EXPECT_EQ(UsbUsageOfDomCode("Digit1"), 30);
    EXPECT_EQ(UsbUsageOfDomCode("Digit0"), 39);
    EXPECT_EQ(UsbUsageOfDomCode("F10"), 67);
    EXPECT_EQ(UsbUsageOfDomCode("Numpad0"), 98);
    // Near misses: a prefix with nothing after it, a small letter, function keys just outside F1
    // to F12, and a number with something behind it. Each must give no usage at all, not one
    // worked out from a wrong character.
    for (const char* unknown : {"", "Key", "Keya", "F0", "F13", "F1x", "Digit", "Fn"}) {
        EXPECT_EQ(UsbUsageOfDomCode(unknown), std::nullopt) << unknown;
    }
}

}  // namespace
}  // namespace ctecka
