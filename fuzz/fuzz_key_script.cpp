// The key-script parser: any text parses without crashing into keys a keyboard could give.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosts/headless/key_script.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace {

// Counts runs of non-space characters by their first character, so "a  b" gives 2 and empty or
// blank text gives 0.
std::size_t CountTokens(std::string_view text) {
    std::size_t tokens = 0;
    bool inToken       = false;
    for (const char c : text) {
        // The cast matters: isspace is undefined for a negative char, which bytes from 128 up can
        // be.
        const bool separator = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!separator && !inToken) ++tokens;
        inToken = !separator;
    }
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const KeyScript script   = ParseKeyScript(text);
    const std::size_t tokens = CountTokens(text);
    AbortUnless(script.keys.size() <= tokens, "more keys than tokens");
    // Both directions are checked: text without tokens must give no error, and a token that gave
    // no key must leave one.
    AbortUnless(script.error.empty() == (script.keys.size() == tokens),
                "an error exactly when some token gave no key");
    for (const ScriptKey& key : script.keys) {
        // A break carries no bytes; other keys carry one byte, or two of which the first is 0.
        const bool valid =
            key.isBreak ? key.bytes.empty()
                        : (key.bytes.size() == 1 || (key.bytes.size() == 2 && key.bytes[0] == 0));
        AbortUnless(valid, "a key that no keyboard gives");
    }
    return 0;
}
