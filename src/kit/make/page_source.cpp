#include "kit/make/page_source.h"

#include <array>
#include <cstdio>

#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

constexpr std::array<PlainForm, 28> kPlainForms = {{
    {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201B', "'"},  {U'\u2032', "'"},
    {U'\u201C', "\""}, {U'\u201D', "\""}, {U'\u201E', "\""}, {U'\u201F', "\""}, {U'\u2033', "\""},
    {U'\u2039', "<"},  {U'\u203A', ">"},  {U'\u2010', "-"},  {U'\u2011', "-"},  {U'\u2012', "-"},
    {U'\u2013', "-"},  {U'\u2014', "-"},  {U'\u2015', "-"},  {U'\u2212', "-"},  {U'\u2026', "..."},
    {U'\u2022', "*"},  {U'\u2002', " "},  {U'\u2003', " "},  {U'\u2007', " "},  {U'\u2009', " "},
    {U'\u200A', " "},  {U'\u202F', " "},  {U'\u00B7', "."},
}};

std::string CharacterName(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    std::string name = code;
    if (character >= 0x20 && character != 0x7F) {
        name += " (";
        AppendUtf8(name, character);
        name += ")";
    }
    return name;
}

class PageConverter {
  public:
    ConvertedPage Convert(std::string_view text) {
        std::size_t at = 0;
        if (text.starts_with("\xEF\xBB\xBF")) at = 3;
        while (at < text.size()) {
            if (text[at] == '\n' ||
                (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
                at += text[at] == '\r' ? 2U : 1U;
                Put('\r');
                Put('\n');
                ++place.line;
                place.column = 1;
                continue;
            }
            const std::size_t start                 = at;
            const std::optional<char32_t> character = DecodeUtf8(text, at);
            if (!character) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[start]));
                page.errors.emplace_back(place, std::string("byte ") + byte +
                                                    " is not UTF-8: pages are written in UTF-8");
            } else {
                PutCharacter(*character);
            }
            ++place.column;
        }
        return std::move(page);
    }

  private:
    void Put(std::uint8_t byte) {
        page.bytes.push_back(byte);
        page.places.push_back(place);
    }

    void PutCharacter(char32_t character) {
        if (const auto byte = UnicodeToCp852(character)) return Put(*byte);
        const PlainForm form = PlainFormOf(character);
        if (form.character == 0) {
            page.errors.emplace_back(
                place, CharacterName(character) + " is not in code page 852 and has no plain form");
            return;
        }
        for (const char c : form.plain) Put(static_cast<std::uint8_t>(c));
        ++page.plainCount;
        for (const auto& [seen, where] : page.plainForms) {
            if (seen.character == character) return;
        }
        page.plainForms.emplace_back(form, place);
    }

    ConvertedPage page;
    SourcePlace place;
};

}  // namespace

PlainForm PlainFormOf(char32_t character) {
    for (const PlainForm& form : kPlainForms) {
        if (form.character == character) return form;
    }
    return {};
}

ConvertedPage ConvertPageSource(std::string_view utf8) {
    return PageConverter{}.Convert(utf8);
}

}  // namespace ctecka::kit
