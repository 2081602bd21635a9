// The window's keyboard: which bytes each key press gives, as the PC BIOS delivers them, and
// the conversion of typed text to code page 852.

#include "hosts/window/window_keys.h"
#include "runtime/cp852.h"

#include <gtest/gtest.h>

#include "runtime/console.h"
#include "runtime/keyboard.h"

namespace ctecka {
namespace {

// Checks the two halves of typing in the window: what a key press gives, and what typed text
// gives. TranslateKeyPress takes the physical key, the letter it types on the user's layout and
// the modifiers, and its outcome is compared whole, effect and code together. A TextInput effect
// means the press itself gives no byte; such characters come as UTF-8 text, which TextToCp852
// turns into bytes. The shared key tables are walked too, so that a scan code changed on one side
// only shows up.
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.leftAlt = true};
// Left and right Alt are kept apart because they act differently on letters: Alt+B gives the scan
// code 0x30, while AltGr with a letter leaves it to text input. With the Left arrow both step
// back.
constexpr KeyModifiers kAltGr{.rightAlt = true};

KeyOutcome Char(std::uint8_t code) {
    return {KeyEffect::Character, code};
}
// A scan-code outcome stands for two bytes, 0 and then this code: Alt+B is 0, 0x30.
KeyOutcome Scan(std::uint8_t code) {
    return {KeyEffect::ScanCode, code};
}
// The code must be 0 here, because the comparison covers both fields. OpenSearch and SearchNext
// carry a code, 6 and 0x3D, so their cases spell out the KeyOutcome instead.
KeyOutcome Effect(KeyEffect effect) {
    return {effect, 0};
}

struct PressCase {
    const char* what;
    // In order: the USB usage of the key, the letter the layout types on it or 0, and the
    // modifiers. {28, 'z', kCtrl} is thus the US y key on a QWERTZ keyboard: Ctrl takes the letter
    // and gives 26, Alt takes the key and gives 0x15.
    KeyPress press;
    KeyOutcome outcome;
};

// SDL scancodes (USB usages): a=4, b=5, c=6, y=28, z=29, 1=30, 3=32, 0=39, Enter 40, Esc 41,
// Backspace 42, Tab 43, Space 44, F1 58, F11 68, PrintScreen 70, Pause 72, Home 74, Up 82,
// keypad Enter 88, keypad 1 89, keypad 0 98, left Shift 225.
const PressCase kPresses[] = {
    {"letter arrives as text input", {4, 'a', kNone}, Effect(KeyEffect::TextInput)},
    {"shifted letter arrives as text", {4, 'a', kShift}, Effect(KeyEffect::TextInput)},
    {"AltGr letter arrives as text", {8, 'e', kAltGr}, Effect(KeyEffect::TextInput)},
    {"space arrives as text", {44, 0, kNone}, Effect(KeyEffect::TextInput)},
    {"a modifier alone gives nothing yet", {225, 0, kNone}, Effect(KeyEffect::TextInput)},
    {"digit row 3", {32, 0, kNone}, Char('3')},
    {"digit row 3 with Shift (Czech: 3, US: #)", {32, 0, kShift}, Char('3')},
    {"digit row 3 with AltGr", {32, 0, kAltGr}, Char('3')},
    {"digit row 0", {39, 0, kNone}, Char('0')},
    {"keypad 1", {89, 0, kNone}, Char('1')},
    {"keypad 0 with Shift", {98, 0, kShift}, Char('0')},
    {"Ctrl with a digit gives no character", {32, 0, kCtrl}, Effect(KeyEffect::Nothing)},
    {"Alt with a digit gives no character", {30, 0, kAlt}, Effect(KeyEffect::Nothing)},
    {"Enter", {40, 0, kNone}, Char(13)},
    {"keypad Enter", {88, 0, kNone}, Char(13)},
    {"Ctrl+Enter is line feed", {40, 0, kCtrl}, Char(10)},
    {"Esc", {41, 0, kNone}, Char(27)},
    {"Esc with Shift", {41, 0, kShift}, Char(27)},
    {"Backspace is a step back", {42, 0, kNone}, Effect(KeyEffect::HistoryBack)},
    {"Shift+Backspace is a step back", {42, 0, kShift}, Effect(KeyEffect::HistoryBack)},
    {"Ctrl+Backspace", {42, 0, kCtrl}, Char(127)},
    {"Tab", {43, 0, kNone}, Char(9)},
    {"Ctrl+A is 1", {4, 'a', kCtrl}, Char(1)},
    {"Ctrl+C is 3, not a break", {6, 'c', kCtrl}, Char(3)},
    {"Ctrl+Shift+Z is 26", {29, 'z', {.shift = true, .ctrl = true}}, Char(26)},
    // QWERTZ: the key at the US y position types z; Ctrl follows the layout's letter.
    {"Ctrl+Z on QWERTZ is 26", {28, 'z', kCtrl}, Char(26)},
    {"Ctrl with a letter of a non-Latin layout", {4, 0, kCtrl}, Effect(KeyEffect::Nothing)},
    {"Alt+B is 0 then 0x30", {5, 'b', kAlt}, Scan(0x30)},
    // Alt follows the physical key: its scan code is the key's position.
    {"Alt on the QWERTZ z key is the y scan code", {28, 'z', kAlt}, Scan(0x15)},
    {"Alt+Shift+A", {4, 'a', {.shift = true, .leftAlt = true}}, Scan(0x1E)},
    {"Ctrl+Alt with a letter",
     {4, 'a', {.ctrl = true, .leftAlt = true}},
     Effect(KeyEffect::Nothing)},
    {"Ctrl with punctuation", {54, 0, kCtrl}, Effect(KeyEffect::Nothing)},
    {"F1", {58, 0, kNone}, Scan(0x3B)},
    {"Home", {74, 0, kNone}, Scan(0x47)},
    {"Up with Shift", {82, 0, kShift}, Scan(0x48)},
    {"F11 is the full-screen key", {68, 0, kNone}, Effect(KeyEffect::ToggleFullScreen)},
    {"Alt+Enter is the full-screen key", {40, 0, kAlt}, Effect(KeyEffect::ToggleFullScreen)},
    {"Left alone is its scan code", {80, 0, kNone}, Scan(0x4B)},
    {"Alt+Left is a step back", {80, 0, kAlt}, Effect(KeyEffect::HistoryBack)},
    {"AltGr+Left is a step back", {80, 0, kAltGr}, Effect(KeyEffect::HistoryBack)},
    {"Alt+Right is a step forward", {79, 0, kAlt}, Effect(KeyEffect::HistoryForward)},
    {"Ctrl+Alt+Right is no step", {79, 0, {.ctrl = true, .leftAlt = true}}, Scan(0x4D)},
    {"F5 alone is its scan code", {62, 0, kNone}, Scan(0x3F)},
    {"Ctrl+F5 saves the page", {62, 0, kCtrl}, Effect(KeyEffect::SavePicture)},
    {"Ctrl+Shift+F5 saves the raw frame",
     {62, 0, {.shift = true, .ctrl = true}},
     Effect(KeyEffect::SaveRawFrame)},
    {"Alt+keypad Enter", {88, 0, kAlt}, Effect(KeyEffect::ToggleFullScreen)},
    {"PrintScreen saves the picture", {70, 0, kNone}, Effect(KeyEffect::SavePicture)},
    {"Shift+PrintScreen saves the raw frame", {70, 0, kShift}, Effect(KeyEffect::SaveRawFrame)},
    {"Ctrl+Pause is the break", {72, 0, kCtrl}, Effect(KeyEffect::Break)},
    {"Ctrl+F opens the search", {9, 'f', kCtrl}, KeyOutcome{KeyEffect::OpenSearch, 6}},
    {"Ctrl+Shift+F opens the search",
     {9, 'f', {.shift = true, .ctrl = true}},
     KeyOutcome{KeyEffect::OpenSearch, 6}},
    // Dvorak: the layout's f is on the US y key, and Ctrl+U's key gives 21 there.
    {"Ctrl+F follows the layout", {28, 'f', kCtrl}, KeyOutcome{KeyEffect::OpenSearch, 6}},
    {"Ctrl on the US f key of another layout", {9, 'u', kCtrl}, Char(21)},
    {"Alt+F is its scan code", {9, 'f', kAlt}, Scan(0x21)},
    {"F3 is the next match", {60, 0, kNone}, KeyOutcome{KeyEffect::SearchNext, 0x3D}},
    {"Shift+F3 too", {60, 0, kShift}, KeyOutcome{KeyEffect::SearchNext, 0x3D}},
    {"Pause alone gives nothing", {72, 0, kNone}, Effect(KeyEffect::Nothing)},
};

TEST(WindowKeys, EachPressGivesWhatTheBiosGives) {
    for (const PressCase& c : kPresses) {
        const KeyOutcome got = TranslateKeyPress(c.press);
        // The casts make a failure print numbers; a byte-sized code would go out as a character,
        // and 27 or 10 cannot be read that way.
        EXPECT_EQ(got, c.outcome) << c.what << ": effect " << static_cast<int>(got.effect)
                                  << " code " << static_cast<int>(got.code);
    }
}

TEST(WindowKeys, EveryKeyOfTheSharedTableGivesItsScanCode) {
    for (const PhysicalKey& key : KeysWithoutCharacter()) {
        // Taken by the window: full screen, the next match of a search.
        if (key.name == "f11" || key.name == "f3") continue;
        EXPECT_EQ(TranslateKeyPress({key.usbUsage, 0, kNone}), Scan(key.scanCode)) << key.name;
    }
}

// With 0 as the letter, the scan code has to come from the key's position: Alt works even on a
// layout that types no Latin letter there, where Ctrl gives nothing.
TEST(WindowKeys, AltWithEveryLetterKeyGivesTheSharedTablesScanCode) {
    for (const PhysicalKey& key : LetterKeys()) {
        EXPECT_EQ(TranslateKeyPress({key.usbUsage, 0, kAlt}), Scan(key.scanCode)) << key.name;
    }
}

TEST(WindowKeys, CtrlWithEachLetterGivesOneToTwentySix) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (letter == 'f') continue;  // the window's search
        // USB usages number the letters in alphabetical order from a = 4, and the control codes
        // from a = 1: for c this gives usage 6 and code 3, for z usage 29 and code 26.
        const auto usage = static_cast<std::uint16_t>(4 + (letter - 'a'));
        EXPECT_EQ(TranslateKeyPress({usage, letter, kCtrl}),
                  Char(static_cast<std::uint8_t>(letter - 'a' + 1)))
            << letter;
    }
}

// Ctrl+C by the user's layout is the window's copy of the page; what TranslateKeyPress gives
// for it (3) stays for hosts without one.
TEST(WindowKeys, CtrlCByTheLayoutCopiesThePageText) {
    struct Case {
        const char* what;
        KeyPress press;
        bool copies;
    };
    // The layout's letter must be c, wherever the key lies (usage 27 typing c copies, usage 6
    // typing j does not), and Ctrl must be held without Shift or left Alt.
    const Case cases[] = {
        {"Ctrl+C", {6, 'c', kCtrl}, true},
        {"Ctrl on the key that types c on this layout", {27, 'c', kCtrl}, true},
        {"Ctrl on the C key where the layout types another letter", {6, 'j', kCtrl}, false},
        {"C alone", {6, 'c', kNone}, false},
        {"Shift+C", {6, 'c', kShift}, false},
        {"Ctrl+Shift+C", {6, 'c', {.shift = true, .ctrl = true}}, false},
        {"Ctrl+Alt+C", {6, 'c', {.ctrl = true, .leftAlt = true}}, false},
        {"Alt+C", {6, 'c', kAlt}, false},
        {"Ctrl+F", {9, 'f', kCtrl}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCopyPageTextKey(c.press), c.copies) << c.what;
}

// A round trip through both conversions. It also shows that no two of these bytes share a
// character, since the way back could return just one of them.
TEST(TextToCp852, EveryCharacterOfTheCodePageComesBackAsItsByte) {
    // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        // 0x7F is the delete control character, which the conversion of typed text drops, as the
        // control characters case below expects.
        if (byte == 0x7F) continue;
        const char32_t c = Cp852ToUnicode(static_cast<unsigned char>(byte));
        EXPECT_EQ(UnicodeToCp852(c), byte) << "byte " << byte;
    }
}

TEST(TextToCp852, ConvertsTypedTextAndDropsWhatTheCodePageLacks) {
    struct Case {
        const char* what;
        std::string_view utf8;
        std::vector<std::uint8_t> bytes;
    };
    // Bad bytes vanish and reading goes on behind them. The bytes C5 99 give 5 * 64 + 25 = 345,
    // U+0159, which is 0xFD in the code page. C0 AF would come to 47, a slash, by the same sum,
    // but a form longer than needed is refused. Some literals are split before a or b because a
    // hex escape takes in every hex digit that follows.
    const Case cases[] = {
        {"ASCII", "a1~", {'a', '1', '~'}},
        {"Czech small letters", "\xC5\x99\xC4\x9B\xC5\xA1", {0xFD, 0xD8, 0xE7}},  // ř ě š
        {"Czech capital letters", "\xC5\x98\xC5\xAE", {0xFC, 0xDE}},              // Ř Ů
        {"two-byte letter outside the code page", "\xC3\xB1", {}},                // ñ
        {"euro sign (three bytes) is not in the code page", "\xE2\x82\xAC", {}},
        {"box drawing (three bytes) is", "\xE2\x95\x94", {0xC9}},  // ╔
        {"emoji (four bytes)", "\xF0\x9F\x98\x80", {}},
        {"no-break space", "\xC2\xA0", {0xFF}},
        {"control characters give nothing", "\r\t\x1B\x7F", {}},
        {"stray continuation byte is skipped",
         "\x80"
         "a",
         {'a'}},
        {"truncated sequence is skipped", "\xC5", {}},
        {"overlong form of a slash",
         "\xC0\xAF"
         "b",
         {'b'}},
        {"encoded surrogate", "\xED\xA0\x80", {}},
        {"sequence cut by an ASCII byte keeps the byte",
         "\xC5"
         "a",
         {'a'}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToCp852(c.utf8), c.bytes) << c.what;
}

}  // namespace
}  // namespace ctecka
