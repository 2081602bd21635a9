#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ctecka {

// The most characters of outside text a message shows.
inline constexpr std::size_t kShownTextLength = 80;

// Outside text (a file's name, a line of it) as a message shows it, in every tool: UTF-8 as it
// is, other bytes read as code page 852, the control characters in caret notation (^[ for ESC,
// ^? for DEL) and those of the C1 range as <U+009B>, so that no file can drive the user's
// terminal; past `most` characters cut off with "...".
std::string ShownText(std::string_view text, std::size_t most = kShownTextLength);

}  // namespace ctecka
