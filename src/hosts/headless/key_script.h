#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka {

// One keystroke of a key script: the bytes it puts in the keyboard buffer, or Ctrl-Break.
struct ScriptKey {
    std::vector<std::uint8_t> bytes;
    bool isBreak                                               = false;
    friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};

struct KeyScript {
    std::vector<ScriptKey> keys;
    std::string error;  // empty when every token was understood
};

// Parses whitespace-separated key names: a printable character, esc, enter, tab, space,
// backspace, f1..f12, cursor and editing keys, alt-a..alt-z, break, or 0xHH for a raw byte.
KeyScript ParseKeyScript(std::string_view text);

}  // namespace ctecka
