/*
 * Parses a single flat JSON object with one cursor that moves forward through the text.
 * ParseFlatJson drives the grammar, while Reader skips blanks, matches single characters and
 * decodes strings. Each failure leaves at once with nullopt, so a caller does not see a
 * half-filled map.
 */
#include "support/flat_json.h"
#include "runtime/cp852.h"

#include <cctype>
#include <cstdlib>

#include "runtime/console.h"

namespace ctecka::testing {
namespace {

// Holds a reference, so the text must outlive the reader. `i` does not pass s.size(), which the
// compare() in ParseFlatJson depends on, as it throws for a start beyond the end.
struct Reader {
    const std::string& s;
    std::size_t i = 0;

    void SkipBlanks() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // On a mismatch the character stays unread, so callers can use Take to test for alternatives,
    // such as a comma or the closing brace.
    bool Take(char c) {
        SkipBlanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i >= s.size()) return std::nullopt;
            c = s[i++];
            switch (c) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'u': {
                    if (i + 4 > s.size()) return std::nullopt;
                    AppendUtf8(out, static_cast<unsigned>(
                                        std::strtoul(s.substr(i, 4).c_str(), nullptr, 16)));
                    i += 4;
                    break;
                }
                // Covers the escapes that stand for themselves: quote, backslash and slash.
                default:
                    out.push_back(c);
                    break;
            }
        }
        if (i >= s.size()) return std::nullopt;
        ++i;
        return out;
    }
};

}  // namespace

std::optional<std::map<std::string, JsonValue>> ParseFlatJson(const std::string& json) {
    Reader r{json};
    std::map<std::string, JsonValue> object;
    if (!r.Take('{')) return std::nullopt;
    // The empty object needs its own exit, because the loop below demands a key. That also rejects
    // a trailing comma, as in {"a":1,}.
    if (r.Take('}')) return object;
    do {
        auto key = r.String();
        if (!key || !r.Take(':')) return std::nullopt;
        r.SkipBlanks();
        JsonValue value;
        if (json.compare(r.i, 4, "null") == 0) {
            value.isNull = true;
            r.i += 4;
        } else if (r.i < json.size() && json[r.i] == '"') {
            auto text = r.String();
            if (!text) return std::nullopt;
            value.text = *text;
        } else {
            char* end      = nullptr;
            value.number   = std::strtoll(json.c_str() + r.i, &end, 10);
            value.isNumber = true;
            // No digits were read, which is how true, false, arrays and nested objects are
            // refused. For 1.5 strtoll stops at the point, and the missing comma or brace then
            // gives nullopt.
            if (end == json.c_str() + r.i) return std::nullopt;
            r.i = static_cast<std::size_t>(end - json.c_str());
        }
        // A repeated key keeps its last value.
        object[*key] = value;
    } while (r.Take(','));
    if (!r.Take('}')) return std::nullopt;
    return object;
}

}  // namespace ctecka::testing
