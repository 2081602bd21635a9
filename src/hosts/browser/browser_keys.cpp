#include "hosts/browser/browser_keys.h"

#include <array>
#include <utility>

#include "hosts/window/window_keys.h"
#include "runtime/cp852.h"

namespace ctecka {
namespace {

// Keys named by the browser that are not a letter, a digit or a function key, with their usages.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 27> kNamedKeys = {{
    {"Enter", 40},       {"Escape", 41},    {"Backspace", 42}, {"Tab", 43},
    {"PrintScreen", 70}, {"Pause", 72},     {"Insert", 73},    {"Home", 74},
    {"PageUp", 75},      {"Delete", 76},    {"End", 77},       {"PageDown", 78},
    {"ArrowRight", 79},  {"ArrowLeft", 80}, {"ArrowDown", 81}, {"ArrowUp", 82},
    {"NumpadEnter", 88}, {"Numpad1", 89},   {"Numpad2", 90},   {"Numpad3", 91},
    {"Numpad4", 92},     {"Numpad5", 93},   {"Numpad6", 94},   {"Numpad7", 95},
    {"Numpad8", 96},     {"Numpad9", 97},   {"Numpad0", 98},
}};

constexpr std::uint16_t kUsageA      = 4;
constexpr std::uint16_t kUsageDigit1 = 30;
constexpr std::uint16_t kUsageDigit0 = 39;
constexpr std::uint16_t kUsageF1     = 58;

// "KeyA".."KeyZ", "Digit0".."Digit9", "F1".."F12".
std::optional<std::uint16_t> UsageOfPatternedCode(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<std::uint16_t>(kUsageA + (code[3] - 'A'));
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return code[5] == '0' ? kUsageDigit0
                              : static_cast<std::uint16_t>(kUsageDigit1 + (code[5] - '1'));
    }
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int number = 0;
        for (const char c : code.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 12) return static_cast<std::uint16_t>(kUsageF1 + number - 1);
    }
    return std::nullopt;
}

// The layout's letter on the key, 'a'-'z', for Ctrl+letter; 0 for any other key value.
char LayoutLetter(std::string_view key) {
    if (key.size() != 1) return 0;
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return 0;
}

// The text a key types: its key value when that is one character, not a name like "Shift".
std::vector<std::uint8_t> TypedText(std::string_view key) {
    std::size_t at       = 0;
    const auto character = DecodeUtf8(key, at);
    const bool oneOfThem = character.has_value() && at == key.size();
    return oneOfThem ? TextToCp852(key) : std::vector<std::uint8_t>{};
}

}  // namespace

std::optional<std::uint16_t> UsbUsageOfDomCode(std::string_view code) {
    if (const auto usage = UsageOfPatternedCode(code)) return usage;
    for (const auto& [name, usage] : kNamedKeys) {
        if (name == code) return usage;
    }
    return std::nullopt;
}

DomKeyResult TranslateDomKey(const DomKeyEvent& event) {
    KeyPress press;
    press.usbUsage     = UsbUsageOfDomCode(event.code).value_or(0);
    press.layoutLetter = LayoutLetter(event.key);
    // With AltGr held the browser may also report Ctrl and Alt (as on Windows): AltGr alone.
    press.modifiers          = KeyModifiers{.shift    = event.shift,
                                            .ctrl     = event.ctrl && !event.altGraph,
                                            .leftAlt  = event.alt && !event.altGraph,
                                            .rightAlt = event.altGraph};
    const KeyOutcome outcome = TranslateKeyPress(press);
    DomKeyResult result;
    switch (outcome.effect) {
        case KeyEffect::TextInput:
            result.bytes = TypedText(event.key);
            break;
        // The page has no search of the window's: its keys reach the book.
        case KeyEffect::Character:
        case KeyEffect::OpenSearch:
            result.bytes = {outcome.code};
            break;
        case KeyEffect::ScanCode:
        case KeyEffect::SearchNext:
            result.bytes = {0, outcome.code};
            break;
        case KeyEffect::Break:
            result.isBreak = true;
            break;
        case KeyEffect::ToggleFullScreen:
            result.fullScreen = true;
            break;
        case KeyEffect::HistoryBack:
        case KeyEffect::HistoryForward:
            result.historyStep = outcome.effect == KeyEffect::HistoryBack ? -1 : +1;
            break;
        case KeyEffect::Nothing:
        case KeyEffect::SavePicture:
        case KeyEffect::SaveRawFrame:
            break;
    }
    result.handled =
        !result.bytes.empty() || result.isBreak || result.fullScreen || result.historyStep != 0;
    return result;
}

}  // namespace ctecka
