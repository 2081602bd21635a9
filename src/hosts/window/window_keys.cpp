#include "hosts/window/window_keys.h"

#include "runtime/cp852.h"
#include "runtime/key_queue.h"

namespace ctecka {
namespace {

// USB HID usages of the keys handled by position (SDL's scancodes have the same values).
constexpr std::uint16_t kUsageA           = 4;
constexpr std::uint16_t kUsageZ           = 29;
constexpr std::uint16_t kUsageDigit1      = 30;  // 1-9, then 0 at 39
constexpr std::uint16_t kUsageDigit0      = 39;
constexpr std::uint16_t kUsageEnter       = 40;
constexpr std::uint16_t kUsageEscape      = 41;
constexpr std::uint16_t kUsageBackspace   = 42;
constexpr std::uint16_t kUsageTab         = 43;
constexpr std::uint16_t kUsageF3          = 60;
constexpr std::uint16_t kUsageF5          = 62;
constexpr std::uint16_t kUsageF11         = 68;
constexpr std::uint16_t kUsagePrintScreen = 70;
constexpr std::uint16_t kUsagePause       = 72;
constexpr std::uint16_t kUsageRight       = 79;
constexpr std::uint16_t kUsageLeft        = 80;
constexpr std::uint16_t kUsageKeypadEnter = 88;
constexpr std::uint16_t kUsageKeypad1     = 89;  // 1-9, then 0 at 98
constexpr std::uint16_t kUsageKeypad0     = 98;

KeyOutcome Character(std::uint8_t code) {
    return {KeyEffect::Character, code};
}

// The digit of a digit-row or keypad key. By position, not by layout: a Czech layout types
// "ě" on the 2 key, yet the reader follows links with that row.
std::optional<std::uint8_t> DigitOfKey(std::uint16_t usage) {
    if (usage == kUsageDigit0 || usage == kUsageKeypad0) return '0';
    if (usage >= kUsageDigit1 && usage < kUsageDigit0) {
        return static_cast<std::uint8_t>('1' + (usage - kUsageDigit1));
    }
    if (usage >= kUsageKeypad1 && usage < kUsageKeypad0) {
        return static_cast<std::uint8_t>('1' + (usage - kUsageKeypad1));
    }
    return std::nullopt;
}

// Enter, Esc, Backspace and Tab: characters the text input does not deliver.
std::optional<KeyOutcome> ControlKey(std::uint16_t usage, const KeyModifiers& mods) {
    const bool enter = usage == kUsageEnter || usage == kUsageKeypadEnter;
    if (enter && (mods.leftAlt || mods.rightAlt)) return KeyOutcome{KeyEffect::ToggleFullScreen};
    if (enter) return Character(mods.ctrl ? 10 : 13);
    if (usage == kUsageEscape) return Character(27);
    if (usage == kUsageBackspace && mods.ctrl) return Character(127);
    if (usage == kUsageTab) return Character(9);
    return std::nullopt;
}

// Backspace, and Alt with Left or Right, as in a web browser.
std::optional<KeyOutcome> HistoryKey(std::uint16_t usage, const KeyModifiers& mods) {
    if (usage == kUsageBackspace && !mods.ctrl) return KeyOutcome{KeyEffect::HistoryBack};
    const bool alt = (mods.leftAlt || mods.rightAlt) && !mods.ctrl;
    if (alt && usage == kUsageLeft) return KeyOutcome{KeyEffect::HistoryBack};
    if (alt && usage == kUsageRight) return KeyOutcome{KeyEffect::HistoryForward};
    return std::nullopt;
}

std::optional<KeyOutcome> HostKey(std::uint16_t usage, const KeyModifiers& mods) {
    if (usage == kUsageF11) return KeyOutcome{KeyEffect::ToggleFullScreen};
    if (usage == kUsageF3) return KeyOutcome{KeyEffect::SearchNext, *ScanCodeForUsbUsage(usage)};
    // Ctrl+F5 for desktops that keep PrintScreen to themselves.
    if (usage == kUsagePrintScreen || (usage == kUsageF5 && mods.ctrl)) {
        return KeyOutcome{mods.shift ? KeyEffect::SaveRawFrame : KeyEffect::SavePicture};
    }
    if (const auto history = HistoryKey(usage, mods)) return history;
    if (usage == kUsagePause) return KeyOutcome{mods.ctrl ? KeyEffect::Break : KeyEffect::Nothing};
    return std::nullopt;
}

// Ctrl with a letter of the user's layout gives 1-26; left Alt with a letter key gives 0 and
// that key's scan code, which belongs to the physical key whatever the layout.
std::optional<KeyOutcome> LetterChord(const KeyPress& press) {
    const KeyModifiers& mods = press.modifiers;
    if (mods.ctrl && mods.leftAlt) return std::nullopt;
    if (mods.ctrl && press.layoutLetter >= 'a' && press.layoutLetter <= 'z') {
        return Character(static_cast<std::uint8_t>(press.layoutLetter - 'a' + 1));
    }
    if (mods.leftAlt && press.usbUsage >= kUsageA && press.usbUsage <= kUsageZ) {
        const auto letter = static_cast<char>('a' + (press.usbUsage - kUsageA));
        return KeyOutcome{KeyEffect::ScanCode, *AltLetterScanCode(letter)};
    }
    return std::nullopt;
}

}  // namespace

KeyOutcome TranslateKeyPress(const KeyPress& press) {
    const KeyModifiers& mods = press.modifiers;
    // Ctrl+F by the layout's letter, as the other Ctrl letters go.
    if (mods.ctrl && !mods.leftAlt && press.layoutLetter == 'f') {
        return KeyOutcome{KeyEffect::OpenSearch, 'f' - 'a' + 1};
    }
    if (const auto host = HostKey(press.usbUsage, mods)) return *host;
    if (const auto control = ControlKey(press.usbUsage, mods)) return *control;
    if (const auto chord = LetterChord(press)) return *chord;
    const bool chorded = mods.ctrl || mods.leftAlt;
    if (const auto digit = DigitOfKey(press.usbUsage)) {
        return chorded ? KeyOutcome{KeyEffect::Nothing} : Character(*digit);
    }
    if (const auto scan = ScanCodeForUsbUsage(press.usbUsage)) {
        return {KeyEffect::ScanCode, *scan};
    }
    // Ctrl or Alt with any other key gives no character, as on the PC.
    return chorded ? KeyOutcome{KeyEffect::Nothing} : KeyOutcome{KeyEffect::TextInput};
}

bool IsCopyPageTextKey(const KeyPress& press) {
    const KeyModifiers& mods = press.modifiers;
    return mods.ctrl && !mods.leftAlt && !mods.shift && press.layoutLetter == 'c';
}

std::vector<std::uint8_t> TextToCp852(std::string_view utf8) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto character = DecodeUtf8(utf8, i);
        if (!character || *character < 0x20 || *character == 0x7F) continue;
        if (const auto byte = UnicodeToCp852(*character)) bytes.push_back(*byte);
    }
    return bytes;
}

}  // namespace ctecka
