/*
 * Turns the address fragment into PageParameters in one pass from left to right. Each pair is
 * split first and its value decoded afterwards, then the name decides how the value is checked and
 * stored. The first problem ends the parse with a result that holds only the error text.
 */
#include "hosts/browser/page_parameters.h"

#include <optional>

#include "hosts/window/window_keys.h"
#include "runtime/cp852.h"

namespace ctecka {
namespace {

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The bytes a percent-encoded value stands for; nullopt for a "%" without two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] != '%') {
            out.push_back(text[i]);
        } else {
            // Both digits must lie inside the text: in "%4" i + 2 equals the size and the value is
            // refused, while "%41" just fits.
            if (i + 2 >= text.size()) return std::nullopt;
            const auto high = HexDigit(text[i + 1]);
            const auto low  = HexDigit(text[i + 2]);
            if (!high || !low) return std::nullopt;
            // "%C4" gives 12 * 16 + 4 = 196, one raw byte; a letter of several UTF-8 bytes is put
            // together from several such escapes.
            out.push_back(static_cast<char>(*high * 16 + *low));
            i += 2;
        }
    }
    return out;
}

// A page name given in UTF-8 as the book's code page 852 bytes; nullopt when a character has
// no byte there (TextToCp852 drops it) or the text is no UTF-8.
std::optional<std::string> PageNameBytes(std::string_view utf8) {
    // Counts characters, not bytes, as DecodeUtf8 moves `at` past a whole character. "ě" is two
    // bytes in UTF-8 but one character and one byte in code page 852, so a smaller byte count
    // below means that a character was dropped.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < utf8.size(); ++characters) {
        if (!DecodeUtf8(utf8, at)) return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes = TextToCp852(utf8);
    if (bytes.size() != characters) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// Starts from a fresh object, so values already parsed from earlier pairs are not returned with
// the error.
PageParameters Failed(std::string why) {
    PageParameters failed;
    failed.error = std::move(why);
    return failed;
}

}  // namespace

PageParameters ParsePageParameters(std::string_view fragment) {
    PageParameters parameters;
    while (!fragment.empty()) {
        const std::size_t amp       = fragment.find('&');
        const std::string_view pair = fragment.substr(0, amp);
        fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
        // Doubled or trailing "&" are skipped, not reported as unknown names.
        if (pair.empty()) continue;
        const std::size_t equals    = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        // Decoding only after the split lets a value contain "&" as %26. Without "=" the value is
        // empty: "page" alone means the start page, while "pauses" alone is refused.
        const auto value            = PercentDecoded(
                       equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!value) return Failed("the parameter " + std::string(name) + " is not percent-encoded");
        if (name == "page") {
            const auto page = PageNameBytes(*value);
            if (!page) return Failed("the page name " + *value + " has letters no book can have");
            // A repeated name overwrites the earlier value, so the last one counts.
            parameters.page = *page;
        } else if (name == "keys") {
            KeyScript script = ParseKeyScript(*value, kMostLinkedKeys);
            if (!script.error.empty()) return Failed("keys: " + script.error);
            parameters.keys = std::move(script.keys);
        } else if (name == "pauses") {
            if (*value != "0" && *value != "1") return Failed("pauses must be 0 or 1");
            parameters.pauses = *value == "1";
        } else {
            return Failed("unknown parameter " + std::string(name) + " (page, keys, pauses)");
        }
    }
    return parameters;
}

}  // namespace ctecka
