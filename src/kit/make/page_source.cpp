#include "kit/make/page_source.h"

#include <array>
#include <cstdio>

#include "l10n/translate.h"
#include "pages/page.h"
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
                page.errors.emplace_back(
                    place,
                    Filled(Translated("byte %s is not UTF-8: pages are written in UTF-8"), byte));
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
                place, Filled(Translated("%s is not in code page 852 and has no plain form"),
                              CharacterName(character).c_str()));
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

constexpr std::size_t kRowCells = kPageColumns;

// A page's converted bytes laid out row by row; see LayOutRows.
class RowLayout {
  public:
    RowLayout(const ConvertedPage& source, const Hyphenation& breaks)
        : in(source), hyphenation(breaks) {}

    void Run(std::vector<std::uint8_t>& bytes, std::vector<SourcePlace>& places) {
        std::size_t at = 0;
        while (at < in.bytes.size()) {
            std::size_t end = at;
            while (end < in.bytes.size() && !LineEndAt(end)) ++end;
            const bool ended = end < in.bytes.size();
            LayOutLine(at, end, ended);
            at = ended ? end + 2 : end;
        }
        bytes  = std::move(out);
        places = std::move(outPlaces);
    }

  private:
    bool LineEndAt(std::size_t i) const {
        return in.bytes[i] == '\r' && i + 1 < in.bytes.size() && in.bytes[i + 1] == '\n';
    }

    void Emit(std::uint8_t byte, SourcePlace place) {
        out.push_back(byte);
        outPlaces.push_back(place);
    }
    void EmitFrom(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) Emit(in.bytes[i], in.places[i]);
    }
    void EndRow(SourcePlace place) {
        Emit('#', place);
        Emit('e', place);
        column = 0;
        filled = false;
    }
    // Moves the cursor on by `cells`, as the reader does: a full row starts the next.
    void Advance(std::size_t cells) {
        column = (column + cells) % kRowCells;
        filled = cells > 0 && column == 0;
    }

    void LayOutLine(std::size_t begin, std::size_t end, bool ended) {
        bool blank = true;
        for (std::size_t i = begin; i < end; ++i) blank = blank && in.bytes[i] == ' ';
        if (blank) {
            // One paragraph break however many blank lines there are.
            if (!afterBlank) {
                const SourcePlace place = end < in.places.size() ? in.places[end] : lastPlace;
                if (column > 0) EndRow(place);
                EndRow(place);
                EmitLineEnd(end, ended);
            }
            afterBlank = true;
            spaces.clear();
            return;
        }
        afterBlank = false;
        // The line break before this line is a space between words of one paragraph.
        if (column > 0 && in.bytes[begin] != ' ') spaces.push_back(lastPlace);
        std::size_t wordStart = begin, width = 0;
        std::size_t i = begin;
        while (i < end) {
            const std::uint8_t byte = in.bytes[i];
            if (byte == ' ') {
                PlaceWord(wordStart, i, width);
                spaces.push_back(in.places[i]);
                wordStart = ++i;
                width     = 0;
            } else if (byte == '#' && i + 1 < end && in.bytes[i + 1] == 'e') {
                PlaceWord(wordStart, i, width);
                // Spaces before a row's end are kept where they fit in the row.
                if (!filled && column + spaces.size() < kRowCells) EmitSpaces();
                spaces.clear();
                EmitFrom(i, i + 2);
                column    = 0;
                filled    = false;
                wordStart = i += 2;
                width     = 0;
            } else if (byte == '#') {
                const std::size_t next = MarkupEnd(i, end);
                width += IsMarkup(i, end) ? 0U : next - i;
                i = next;
            } else {
                ++width;
                ++i;
            }
        }
        PlaceWord(wordStart, end, width);
        spaces.clear();  // spaces at the end of a line draw nothing
        lastPlace = end < in.places.size() ? in.places[end] : lastPlace;
        EmitLineEnd(end, ended);
    }

    bool IsMarkup(std::size_t i, std::size_t end) const {
        return i + 1 < end && (in.bytes[i + 1] == 't' || in.bytes[i + 1] == 'o');
    }

    // Past the markup or the pair of cells that begins with the "#" at `i`: a link "#tD...#"
    // ("#tX" with no digit), a picture "#oNAME#X#Y#", or "#" and the character after it.
    std::size_t MarkupEnd(std::size_t i, std::size_t end) const {
        if (!IsMarkup(i, end)) return std::min(i + 2, end);
        const auto pastHashes = [&](std::size_t from, int count) {
            for (std::size_t j = from; j < end; ++j) {
                if (in.bytes[j] == '#' && --count == 0) return j + 1;
            }
            return end;
        };
        if (in.bytes[i + 1] == 'o') return pastHashes(i + 2, 3);
        if (i + 2 < end && in.bytes[i + 2] >= '0' && in.bytes[i + 2] <= '9') {
            return pastHashes(i + 3, 1);
        }
        return std::min(i + 3, end);
    }

    void EmitSpaces() {
        for (const SourcePlace& place : spaces) Emit(' ', place);
        Advance(spaces.size());
    }

    // The word of `width` cells in [begin, end), after the spaces before it, or at the start
    // of the next row when it would run past this one.
    void PlaceWord(std::size_t begin, std::size_t end, std::size_t width) {
        if (begin == end) return;
        if (width == 0) return EmitFrom(begin, end);  // markup alone: the spaces wait
        if (filled) spaces.clear();                   // the row before ended with a word
        if (column + spaces.size() + width <= kRowCells) {
            EmitSpaces();
        } else if (column > 0) {
            if (PlaceBrokenWord(begin, end)) return spaces.clear();
            EndRow(in.places[begin]);
        }
        spaces.clear();
        EmitFrom(begin, end);
        Advance(width);
    }

    // The word in [begin, end) broken at the end of this row, after the spaces before it;
    // false when the row is full enough without it or the word has no break that fits.
    bool PlaceBrokenWord(std::size_t begin, std::size_t end) {
        const std::size_t room = kRowCells - column;
        if (room < kLeastShortfall || room <= spaces.size()) return false;
        const std::size_t cut = BreakThatFits(begin, end, room - spaces.size());
        if (cut == 0) return false;
        EmitSpaces();
        EmitFrom(begin, cut);
        Emit('-', in.places[cut - 1]);
        Advance(cut - begin + 1);
        if (!filled) EndRow(in.places[cut]);
        EmitFrom(cut, end);
        Advance(end - cut);
        return true;
    }

    // Where the word in [begin, end) breaks, its last break point whose piece and "-" take
    // at most `cells`; 0 for none. The letters are broken, punctuation about them stays; a word
    // with markup, a hyphen or a digit is not.
    std::size_t BreakThatFits(std::size_t begin, std::size_t end, std::size_t cells) const {
        if (!hyphenation.Loaded()) return 0;
        std::size_t first = begin, last = end;
        while (first < end && !IsPageLetter(in.bytes[first])) ++first;
        while (last > first && !IsPageLetter(in.bytes[last - 1])) --last;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint8_t byte = in.bytes[i];
            const bool inLetters    = i >= first && i < last;
            const bool digit        = byte >= '0' && byte <= '9';
            if (byte == '#' || byte == '-' || digit || (inLetters && !IsPageLetter(byte))) {
                return 0;
            }
        }
        const std::string_view letters(reinterpret_cast<const char*>(in.bytes.data()) + first,
                                       last - first);
        const std::vector<std::size_t> points = hyphenation.BreakPoints(letters);
        for (auto point = points.rbegin(); point != points.rend(); ++point) {
            if (first + *point - begin + 1 <= cells) return first + *point;
        }
        return 0;
    }

    void EmitLineEnd(std::size_t end, bool ended) {
        if (!ended) return;
        Emit('\r', in.places[end]);
        Emit('\n', in.places[end + 1]);
    }

    const ConvertedPage& in;
    const Hyphenation& hyphenation;
    std::vector<std::uint8_t> out;
    std::vector<SourcePlace> outPlaces;
    std::vector<SourcePlace> spaces;  // spaces met and not yet placed
    SourcePlace lastPlace;            // the end of the last line that was not blank
    std::size_t column = 0;
    bool afterBlank    = false;
    bool filled        = false;  // the last word filled its row: the next row starts a word
};

}  // namespace

void LayOutRows(ConvertedPage& page, const Hyphenation& hyphenation) {
    RowLayout(page, hyphenation).Run(page.bytes, page.places);
}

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
