#pragma once

// Where a Czech word of a page may be broken at a row's end, by the hyphenation patterns of
// the system (libhyphen's dictionaries).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// The Czech patterns' file within the folder of hyphenation dictionaries.
inline constexpr std::string_view kCzechPatternsName = "hyph_cs_CZ.dic";

// The folder of hyphenation dictionaries: $CTECKA_HYPHEN_DIR when set, else the system's.
std::string HyphenationFolder();

class Hyphenation {
  public:
    // No patterns: no word has a break point.
    Hyphenation() = default;
    // The Czech patterns of `folder`; none when the file is missing or cannot be read.
    static Hyphenation Czech(const std::string& folder);

    bool Loaded() const { return dictionary != nullptr; }

    // The break points of `word` (code page 852 letters only, no markup): each is the number
    // of letters before it, both pieces at least kLeastPiece letters, in increasing order.
    // None for a word with anything but letters.
    std::vector<std::size_t> BreakPoints(std::string_view word) const;

    static constexpr std::size_t kLeastPiece = 2;

  private:
    struct Dictionary;
    std::shared_ptr<const Dictionary> dictionary;
};

// A letter of code page 852 that a word is made of: ASCII letters and the Latin letters
// with diacritics.
bool IsPageLetter(std::uint8_t code);

}  // namespace ctecka::kit
