/*
 * Turns script text into keystrokes. The parser cuts the text at whitespace and tries a token as a
 * single character, then as a hex byte, then as a lower-cased name; a token that none of these
 * accepts yields an error text instead of a key.
 */
#include "hosts/headless/key_script.h"

#include <cctype>
#include <optional>

#include "runtime/ascii.h"
#include "runtime/key_queue.h"

namespace ctecka {
namespace {

std::string Lower(std::string_view text) {
    return AsciiLower(std::string(text));
}

std::optional<std::uint8_t> HexByte(std::string_view token) {
    if (token.size() != 4 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : token.substr(2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const int digit =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : AsciiLower(c) - 'a' + 10;
        // For "0x1B" the value goes 0, 1, then 1 * 16 + 11 = 27, the same byte as esc; two digits
        // cannot exceed 255.
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<ScriptKey> NamedKey(const std::string& name) {
    struct CharacterName {
        std::string_view name;
        std::uint8_t code;
    };
    static constexpr CharacterName kCharacterNames[] = {
        {"esc", 27}, {"enter", 13}, {"tab", 9}, {"space", 32}, {"backspace", 8}};
    for (const auto& named : kCharacterNames) {
        if (name == named.name) return ScriptKey{{named.code}};
    }
    if (name == "break") return ScriptKey{{}, true};
    for (const auto& key : KeysWithoutCharacter()) {
        // Two bytes, zero first and then the scan code, stand for a key that has no character.
        if (name == key.name) return ScriptKey{{0, key.scanCode}};
    }
    if (name.size() == 5 && name.starts_with("alt-")) {
        if (const auto scan = AltLetterScanCode(name[4])) return ScriptKey{{0, *scan}};
    }
    return std::nullopt;
}

std::optional<ScriptKey> ParseToken(std::string_view token) {
    // Case counts here, unlike in names: "A" gives 65 and "a" gives 97.
    if (token.size() == 1) {
        const auto c = static_cast<unsigned char>(token[0]);
        if (c > 32 && c < 127) return ScriptKey{{c}};
        return std::nullopt;
    }
    if (const auto raw = HexByte(token)) return ScriptKey{{*raw}};
    return NamedKey(Lower(token));
}

bool IsSeparator(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

KeyScript ParseKeyScript(std::string_view text, std::size_t mostKeys) {
    KeyScript script;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        // Tested before the token is parsed, so a script of exactly mostKeys keys passes and
        // trailing whitespace does not trip it.
        if (script.keys.size() == mostKeys) {
            script.keys.clear();
            script.error   = "more than " + std::to_string(mostKeys) + " keys";
            script.tooLong = true;
            return script;
        }
        if (auto key = ParseToken(token)) {
            script.keys.push_back(std::move(*key));
        } else if (script.error.empty()) {
            // The first unknown token is the one reported; parsing goes on, so keys can be filled
            // along with an error.
            script.error = "unknown key \"" + std::string(token) + "\"";
        }
        i = end;
    }
    return script;
}

}  // namespace ctecka
