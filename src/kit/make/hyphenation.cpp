/*
 * Finds the break points of Czech words with libhyphen. Hyphenation::Czech loads the patterns once
 * and builds a table from code page 852 letters to lower-case bytes of the patterns' character
 * set; BreakPoints then translates a word through that table and asks the library. Copies of a
 * Hyphenation share one dictionary, freed with the last of them. When loading fails at any step
 * the result is an object without a dictionary, which finds no breaks.
 */
#include "kit/make/hyphenation.h"

#include <hyphen.h>
#include <iconv.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "kit/make/own_file.h"
#include "runtime/cp852.h"

namespace ctecka::kit {

struct Hyphenation::Dictionary {
    // Owned here, so an early return from Czech after loading frees it too.
    HyphenDict* patterns = nullptr;
    // Each code page 852 letter as the patterns' one byte, in lower case; 0 for none.
    std::array<char, 256> bytes{};
    ~Dictionary() {
        if (patterns) hnj_hyphen_free(patterns);
    }
};

namespace {

char32_t LowerCase(char32_t c) {
    // Capitals of ASCII and Latin-1 lie 0x20 below their small letters; U+00D7 is the
    // multiplication sign amid them.
    if ((c >= U'A' && c <= U'Z') || (c >= U'\u00C0' && c <= U'\u00DE' && c != U'\u00D7'))
        return c + 0x20;
    // Latin Extended-A pairs its letters upper then lower, but for two runs that start odd.
    const bool oddFirst = (c >= U'\u0139' && c <= U'\u0148') || (c >= U'\u0179' && c <= U'\u017E');
    // U+010C is even and becomes U+010D; U+0147 lies in a run that starts odd and becomes U+0148.
    if (c >= U'\u0100' && c <= U'\u017E' && (c % 2 == (oddFirst ? 1U : 0U))) return c + 1;
    return c;
}

// The byte of `c` in the single-byte character set `charset`, or 0.
char ByteIn(iconv_t convert, char32_t c) {
    std::string utf8;
    AppendUtf8(utf8, c);
    char out[4]{};
    char* in           = utf8.data();
    std::size_t inLeft = utf8.size(), outLeft = sizeof out;
    char* at = out;
    // Puts the converter back in its initial state, as one converter serves all letters and an
    // earlier one may have failed.
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    // Only a result of exactly one byte counts, so that one letter stays one position in the word.
    if (iconv(convert, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 || at != out + 1) {
        return 0;
    }
    return out[0];
}

bool FillLetterBytes(const char* charset, std::array<char, 256>& bytes) {
    const iconv_t convert = iconv_open(charset, "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    for (unsigned code = 0; code < bytes.size(); ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        // Other codes keep 0, the mark by which BreakPoints turns a word down.
        if (IsPageLetter(byte)) bytes[code] = ByteIn(convert, LowerCase(Cp852ToUnicode(byte)));
    }
    iconv_close(convert);
    return true;
}

// Gives the library the text as a stream, closed before return, so `text` need only live through
// this call.
HyphenDict* LoadPatterns(std::vector<std::uint8_t>& text) {
    FILE* file = fmemopen(text.data(), text.size(), "r");
    if (!file) return nullptr;
    HyphenDict* patterns = hnj_hyphen_load_file(file);
    std::fclose(file);
    return patterns;
}

}  // namespace

bool IsPageLetter(std::uint8_t code) {
    if (code < 0x80) return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    const char32_t character = Cp852ToUnicode(code);
    return character >= U'\u00C0' && character <= U'\u024F' && character != U'\u00D7' &&
           character != U'\u00F7';
}

std::string HyphenationFolder() {
    const char* folder = std::getenv("CTECKA_HYPHEN_DIR");
    // A variable set to nothing counts as unset.
    return folder && *folder ? folder : "/usr/share/hyphen";
}

Hyphenation Hyphenation::Czech(const std::string& folder) {
    std::vector<std::uint8_t> text;
    if (std::string error;
        !ReadOwnFile(folder + "/" + std::string(kCzechPatternsName), text, error) || text.empty()) {
        return {};
    }
    auto dictionary      = std::make_shared<Dictionary>();
    dictionary->patterns = LoadPatterns(text);
    // Patterns in UTF-8 are refused: a letter could take several bytes there, and the table holds
    // one for each.
    if (!dictionary->patterns || dictionary->patterns->utf8 ||
        !FillLetterBytes(dictionary->patterns->cset, dictionary->bytes)) {
        return {};
    }
    Hyphenation hyphenation;
    hyphenation.dictionary = std::move(dictionary);
    return hyphenation;
}

std::vector<std::size_t> Hyphenation::BreakPoints(std::string_view word) const {
    std::vector<std::size_t> points;
    // Two pieces of the least length need four letters.
    if (!dictionary || word.size() < 2 * kLeastPiece) return points;
    std::string letters;
    for (const char c : word) {
        const char byte = dictionary->bytes[static_cast<std::uint8_t>(c)];
        if (byte == 0) return points;
        letters += byte;
    }
    // libhyphen wants room for five bytes beyond the word.
    std::vector<char> hyphens(letters.size() + 5);
    char** replacements = nullptr;
    int* positions      = nullptr;
    int* cuts           = nullptr;
    const int least     = static_cast<int>(kLeastPiece);
    const int failed    = hnj_hyphen_hyphenate3(
           dictionary->patterns, letters.data(), static_cast<int>(letters.size()), hyphens.data(),
           nullptr, &replacements, &positions, &cuts, least, least, least, least);
    // An odd value at i - 1 allows a break after that letter, so i letters stand before it. For
    // five letters i runs over 2 and 3, which leaves two letters on each side.
    for (std::size_t i = kLeastPiece; failed == 0 && i + kLeastPiece <= letters.size(); ++i) {
        // A break that changes the letters about it is not one a row's end can take.
        const bool replaced = replacements && replacements[i - 1];
        if ((hyphens[i - 1] & 1) != 0 && !replaced) points.push_back(i);
    }
    // The library allocates these arrays and leaves them to the caller, each replacement text
    // included.
    if (replacements) {
        for (std::size_t i = 0; i < letters.size(); ++i) std::free(replacements[i]);
        std::free(replacements);
        std::free(positions);
        std::free(cuts);
    }
    return points;
}

}  // namespace ctecka::kit
