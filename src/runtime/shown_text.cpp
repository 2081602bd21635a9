/*
 * Makes outside text printable one character at a time, choosing once for the whole text between
 * UTF-8 and code page 852.
 */
#include "runtime/shown_text.h"

#include "runtime/cp852.h"

namespace ctecka {
namespace {

void AppendShown(std::string& shown, char32_t c, std::string_view utf8) {
    if (c < 0x20 || c == 0x7F) {
        // Flipping bit 0x40 gives the caret letter: 0x1B becomes 0x5B "[", and 0x7F becomes 0x3F
        // "?".
        shown += {'^', static_cast<char>(c ^ 0x40)};
    } else if (c >= 0x80 && c <= 0x9F) {
        // By hand, not by printf, whose formatter the browser's reader would link for this.
        constexpr std::string_view kHex = "0123456789ABCDEF";
        shown += {'<', 'U', '+', '0', '0', kHex[c >> 4], kHex[c & 0xF], '>'};
    } else {
        shown += utf8;
    }
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t most) {
    const bool utf8 = IsUtf8(text);
    std::string shown;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        // Tested only while text remains, so exactly `most` characters are shown without "...".
        // The count is of characters read, so an escaped one counts once however long it is shown.
        if (count == most) return shown + "...";
        const std::size_t start = at;
        if (utf8) {
            const char32_t c = DecodeUtf8(text, at).value_or(U'?');
            AppendShown(shown, c, text.substr(start, at - start));
        } else {
            const char32_t c = Cp852ToUnicode(static_cast<std::uint8_t>(text[at++]));
            std::string encoded;
            AppendUtf8(encoded, c);
            AppendShown(shown, c, encoded);
        }
    }
    return shown;
}

}  // namespace ctecka
