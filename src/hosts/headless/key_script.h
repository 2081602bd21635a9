#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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
    std::string error;     // empty when every token was understood
    bool tooLong = false;  // more keys than the parse was given room for; `keys` is empty
};

// The most keys of a script given in a link or on the command line (the browser page's #keys=,
// --keys), where a longer one would keep the reader busy for as long as whoever wrote the link
// chose. A key file is read whole, however long.
inline constexpr std::size_t kMostLinkedKeys = 10000;

// Parses whitespace-separated key names: a printable character, esc, enter, tab, space,
// backspace, f1..f12, cursor and editing keys, alt-a..alt-z, break, or 0xHH for a raw byte.
// More than `mostKeys` keys are an error, found without reading on past them.
KeyScript ParseKeyScript(std::string_view text,
                         std::size_t mostKeys = std::numeric_limits<std::size_t>::max());

}  // namespace ctecka
