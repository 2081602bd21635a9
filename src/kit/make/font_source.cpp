/*
 * Turns the bytes of a font file into a BitmapFont, choosing the reader by content alone.
 * ReadFontSource checks the size, unpacks gzip into a buffer of its own and hands the result to
 * ReadBdfFont when it begins with STARTFONT, else to ReadScreenFont. BdfReader goes through the
 * text line by line: the font's box must come before the first glyph, because each finished glyph
 * is placed into a cell of that box. Errors travel as text in the font, and the first one ends the
 * reading of a BDF font.
 */
#include "kit/make/font_source.h"

#include <zlib.h>

#include <charconv>
#include <optional>
#include <string>

#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/cp852.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// Looks at the two bytes that open a gzip member, so an empty or one-byte file is plain content.
bool IsGzip(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// The content of a gzip file, every member of it in turn, at most kFontSourceLimit bytes; an
// error text otherwise.
std::string Gunzip(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Translated("cannot start to decompress");
    stream.next_in  = const_cast<Bytef*>(bytes.data());  // zlib's input is not written to
    // ReadFontSource has already held the file to kFontSourceLimit, so the size fits zlib's
    // narrower type.
    stream.avail_in = static_cast<uInt>(bytes.size());
    out.clear();
    int result     = Z_OK;
    bool overLimit = false;
    std::uint8_t block[1 << 16];
    // Input left after the end of a member must be another member. Bytes that are not one make
    // inflate fail, and the whole file is refused.
    while (result != Z_STREAM_END || stream.avail_in > 0) {
        if (result == Z_STREAM_END) inflateReset(&stream);  // the next member
        stream.next_out  = block;
        stream.avail_out = sizeof block;
        result           = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        const std::size_t produced = sizeof block - stream.avail_out;
        // Tested before the block is appended, so `out` never grows past the limit, however much a
        // small file unpacks to.
        overLimit                  = out.size() + produced > kFontSourceLimit;
        if (overLimit) break;
        out.insert(out.end(), block, block + produced);
        // The input ran out inside a member. `result` stays Z_OK here, which the test after the
        // loop takes as a failure.
        if (result == Z_OK && produced == 0 && stream.avail_in == 0) break;  // cut short
    }
    inflateEnd(&stream);
    if (result == Z_STREAM_END && !overLimit) return {};
    // A failed call leaves no partly unpacked font behind.
    out.clear();
    if (overLimit) {
        return Filled(Translated("more than %zu bytes once decompressed"), kFontSourceLimit);
    }
    return Translated("not a whole gzip file");
}

// The words a line of a BDF font starts with, no more than any keyword takes (BBX: five), and
// one beyond them when there are more: a line of any length costs no memory.
constexpr std::size_t kMostWords = 6;

// The words are views into `line`, valid only as long as the text being read. A carriage return
// counts as a blank, so lines ending in CR LF need no other care.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size() && words.size() < kMostWords) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// The whole word must be a decimal number that fits an int: "12x", "+5" and an overflowing value
// all give nothing.
std::optional<int> Number(std::string_view word) {
    int value         = 0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec != std::errc() || result.ptr != word.data() + word.size()) return std::nullopt;
    return value;
}

// Strips one pair of quotes and raises the case, so that "iso10646" in quotes compares equal to
// ISO10646. A quote without its partner stays.
std::string Unquoted(std::string_view word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
        word = word.substr(1, word.size() - 2);
    }
    return AsciiUpper(std::string(word));
}

// A box: width, height and the offsets of its lower left corner from the origin.
struct BdfBox {
    int width = 0, height = 0, x = 0, y = 0;
};

// Offsets far beyond any glyph keep the sums of placing it from overflowing.
constexpr int kMostOffset = 4096;

// A word that was no number counts as out of range, so callers need no separate test for it.
bool Within(std::optional<int> value, int low, int high) {
    return value && *value >= low && *value <= high;
}

// Takes the keyword and exactly four numbers; a sixth word kept by Words makes the count wrong and
// the line fail. Zero sizes pass, since a glyph may be empty, and the font's own box is tested for
// them by the caller. The width stops at 32 because a row is held in 32 bits.
std::optional<BdfBox> ReadBox(const std::vector<std::string_view>& words) {
    if (words.size() != 5) return std::nullopt;
    const auto w = Number(words[1]), h = Number(words[2]), x = Number(words[3]),
               y = Number(words[4]);
    if (!Within(w, 0, 32) || !Within(h, 0, 256) || !Within(x, -kMostOffset, kMostOffset) ||
        !Within(y, -kMostOffset, kMostOffset)) {
        return std::nullopt;
    }
    return BdfBox{*w, *h, *x, *y};
}

// The glyph being read.
struct BdfGlyph {
    // A glyph that still has -1 at its ENDCHAR is dropped without an error.
    long encoding = -1;
    BdfBox box{};
    int rowsLeft = -1;  // rows of BITMAP still to come; -1 outside BITMAP
    // One entry a row, the box's width in bits, with the rightmost pixel in bit 0.
    std::vector<std::uint32_t> rows{};
};

// Reads one font and is then spent, as its state is not reset. `glyph` is set between STARTCHAR
// and ENDCHAR, and while its rowsLeft is not negative, lines are pixel rows and not keywords.
class BdfReader {
  public:
    BitmapFont Read(std::string_view text) {
        std::size_t at = 0;
        // Blank lines count too, so the number in an error is that of the line in the file.
        for (int number = 1; at < text.size() && font.error.empty(); ++number) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            Line(Words(text.substr(at, end - at)), number);
            at = end + 1;
        }
        if (font.error.empty() && !box) {
            font.error = Translated("a BDF font without FONTBOUNDINGBOX");
        }
        if (font.error.empty() && glyph) font.error = Translated("the last glyph has no ENDCHAR");
        return font;
    }

  private:
    void Fail(int line, const std::string& why) {
        font.error = Filled(Translated("line %d: %s"), line, why.c_str());
    }

    void Line(const std::vector<std::string_view>& words, int line) {
        if (words.empty()) return;
        // Must come before the keywords are compared: inside BITMAP a line is data.
        if (glyph && glyph->rowsLeft >= 0) {
            BitmapRow(words, line);
            return;
        }
        const std::string_view key = words[0];
        if (key == "FONTBOUNDINGBOX") {
            // The cell size is fixed once, since glyphs already placed were laid out by the first
            // box.
            if (box) return Fail(line, Translated("a second FONTBOUNDINGBOX: a font has one"));
            box = ReadBox(words);
            if (!box || box->width == 0 || box->height == 0) {
                Fail(line, Filled(Translated("FONTBOUNDINGBOX must give a glyph of 1 to 32 x 1 to "
                                             "256 pixels and offsets of %d to %d"),
                                  -kMostOffset, kMostOffset));
                return;
            }
            font.width  = box->width;
            font.height = box->height;
        } else if (key == "CHARSET_REGISTRY" && words.size() > 1) {
            registry = Unquoted(words[1]);
        } else if (key == "CHARSET_ENCODING" && words.size() > 1) {
            encoding = Unquoted(words[1]);
        } else if (key == "STARTCHAR") {
            StartGlyph(line);
        } else if (glyph && key == "ENCODING" && words.size() > 1) {
            // A word that is no number becomes -1, the same as a glyph without a code.
            glyph->encoding = Number(words[1]).value_or(-1);
        } else if (glyph && key == "BBX") {
            const auto own = ReadBox(words);
            if (!own) {
                Fail(line, Filled(Translated("BBX needs a width of 0-32, a height of 0-256 and "
                                             "two offsets of %d to %d"),
                                  -kMostOffset, kMostOffset));
            }
            if (own) glyph->box = *own;
        } else if (glyph && key == "BITMAP") {
            // A box of height 0 has no rows, so the reader stays outside BITMAP and can see the
            // ENDCHAR that follows.
            glyph->rowsLeft = glyph->box.height > 0 ? glyph->box.height : -1;
        } else if (key == "ENDCHAR") {
            EndGlyph(line);
        }
    }

    void StartGlyph(int line) {
        if (!box) return Fail(line, Translated("STARTCHAR before FONTBOUNDINGBOX"));
        // A font that has named no registry by now is taken as Unicode. ISO8859 passes only with
        // encoding 1, whose codes equal the first 256 of Unicode.
        if (!registry.empty() && registry != "ISO10646" &&
            !(registry == "ISO8859" && encoding == "1")) {
            return Fail(line, Filled(Translated("the glyphs are encoded in %s, not in Unicode "
                                                "(ISO10646)"),
                                     ShownText(registry + "-" + encoding).c_str()));
        }
        glyph.emplace();
        // The font's box serves a glyph that has no BBX line.
        glyph->box = *box;
    }

    void BitmapRow(const std::vector<std::string_view>& words, int line) {
        const std::string_view hex = words[0];
        if (hex == "ENDCHAR") {
            return Fail(line, Translated("the glyph has fewer BITMAP rows than its BBX"));
        }
        // Rows are padded to whole bytes: a width of 9 takes 2 bytes, so 4 digits.
        const auto bytes   = static_cast<std::size_t>((glyph->box.width + 7) / 8);
        std::uint64_t bits = 0;
        if (hex.size() != 2 * bytes || bytes > 8 ||
            std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16).ptr !=
                hex.data() + hex.size()) {
            return Fail(line, Filled(Translated("a BITMAP row of %zu hexadecimal digits is "
                                                "expected"),
                                     2 * bytes));
        }
        // Row bits, leftmost pixel highest, of the glyph's own width.
        glyph->rows.push_back(static_cast<std::uint32_t>(
            bits >> (bytes * 8 - static_cast<std::size_t>(glyph->box.width))));
        // After the last row the count goes from 0 to -1, since 0 would still mean that a row is
        // to come.
        if (--glyph->rowsLeft == 0) glyph->rowsLeft = -1;
    }

    void EndGlyph(int line) {
        if (!glyph) return Fail(line, Translated("ENDCHAR without STARTCHAR"));
        if (glyph->rows.size() != static_cast<std::size_t>(glyph->box.height)) {
            return Fail(line, Translated("the glyph has no BITMAP for its BBX"));
        }
        const auto code = glyph->encoding;
        // The range is tested before the cast to a character. Glyphs outside code page 852 are
        // skipped without an error, and of two glyphs with one code the first stays.
        if (code >= 0 && code <= 0x10FFFF && UnicodeToCp852(static_cast<char32_t>(code)) &&
            !font.glyphs.contains(static_cast<char32_t>(code))) {
            font.glyphs.emplace(static_cast<char32_t>(code), Placed(*glyph));
        }
        glyph.reset();
    }

    // The glyph's rows in the font's cell: its box placed by its offsets from the baseline.
    std::vector<std::uint32_t> Placed(const BdfGlyph& g) const {
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(font.height), 0);
        // Rows of the cell above the baseline. With a font box 16 high at y -4 the ascent is 12,
        // so a glyph 8 high at y 0 gets top 12 - 8 = 4 and fills rows 4 to 11.
        const int ascent = box->height + box->y;
        const int top    = ascent - (g.box.y + g.box.height);
        const int left   = g.box.x - box->x;
        for (int y = 0; y < g.box.height; ++y) {
            const int row = top + y;
            // Parts of a glyph outside the font's box are cut off, which also keeps the index and
            // the shift below in range.
            if (row < 0 || row >= font.height) continue;
            for (int x = 0; x < g.box.width; ++x) {
                const int column = left + x;
                if (column < 0 || column >= font.width) continue;
                // Pixel x is counted from the left within the glyph's own width, then set by its
                // column within the font's width.
                if (((g.rows[static_cast<std::size_t>(y)] >> (g.box.width - 1 - x)) & 1U) == 0)
                    continue;
                rows[static_cast<std::size_t>(row)] |= 1U << (font.width - 1 - column);
            }
        }
        return rows;
    }

    BitmapFont font;
    std::optional<BdfBox> box;
    std::optional<BdfGlyph> glyph;
    // Upper-case values from the font's properties, looked at when each glyph starts.
    std::string registry;
    std::string encoding;
};

}  // namespace

std::size_t FontSourceExtension(std::string_view name) {
    for (const std::string_view extension : {".psf.gz", ".psfu.gz", ".psf", ".psfu", ".bdf"}) {
        // The name must be longer than the extension, so a file called just ".psf" does not count.
        if (name.size() > extension.size() &&
            SameIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
            return extension.size();
        }
    }
    return 0;
}

BitmapFont ReadBdfFont(std::string_view text) {
    return BdfReader{}.Read(text);
}

BitmapFont ReadFontSource(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > kFontSourceLimit) {
        BitmapFont font;
        font.error = Filled(Translated("more than %zu bytes"), kFontSourceLimit);
        return font;
    }
    std::vector<std::uint8_t> plain;
    // Points at the caller's bytes or at `plain`, so an uncompressed font is not copied.
    const std::vector<std::uint8_t>* content = &bytes;
    if (IsGzip(bytes)) {
        if (std::string error = Gunzip(bytes, plain); !error.empty()) {
            BitmapFont font;
            font.error = "gzip: " + error;
            return font;
        }
        content = &plain;
    }
    constexpr std::string_view kBdf = "STARTFONT";
    // The word must stand at the very first byte; content with anything before it goes to
    // ReadScreenFont.
    if (content->size() >= kBdf.size() &&
        std::string_view(reinterpret_cast<const char*>(content->data()), kBdf.size()) == kBdf) {
        return ReadBdfFont(
            std::string_view(reinterpret_cast<const char*>(content->data()), content->size()));
    }
    return ReadScreenFont(*content);
}

}  // namespace ctecka::kit
