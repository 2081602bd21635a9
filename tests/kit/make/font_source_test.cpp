// Fonts as authors find them: PC screen fonts, plain or gzip-compressed, and BDF fonts.

#include "kit/make/font_source.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

namespace ctecka::kit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A version 2 screen font of 8 x 2 pixels with two glyphs: "A" (rows 0x81 0x18) and "Č".
Bytes TinyScreenFont() {
    const std::string header(
        "\x72\xb5\x4a\x86\0\0\0\0\x20\0\0\0\1\0\0\0\2\0\0\0\2\0\0\0\2\0\0\0"
        "\x08\0\0\0",
        32);
    std::string font = header + std::string("\x81\x18\x3c\x42", 4) + "A\xff\xc4\x8c\xff";
    return {font.begin(), font.end()};
}

Bytes Gzipped(const Bytes& plain) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, plain.size()) + 64);
    stream.next_in   = const_cast<Bytef*>(plain.data());
    stream.avail_in  = static_cast<uInt>(plain.size());
    stream.next_out  = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(FontSource, ReadsAGzippedScreenFontAsThePlainOne) {
    const BitmapFont plain  = ReadFontSource(TinyScreenFont());
    const BitmapFont zipped = ReadFontSource(Gzipped(TinyScreenFont()));
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(zipped.error, "");
    EXPECT_EQ(zipped.glyphs, plain.glyphs);
    EXPECT_EQ(zipped.glyphs.at(U'A'), (std::vector<std::uint32_t>{0x81, 0x18}));
    EXPECT_EQ(zipped.glyphs.at(U'Č'), (std::vector<std::uint32_t>{0x3C, 0x42}));
}

// gzip joins compressed files by putting them one after another: each is a member, and the
// font is all of them.
TEST(FontSource, ReadsEveryMemberOfAGzipFile) {
    const Bytes plain = TinyScreenFont();
    Bytes joined      = Gzipped(Bytes(plain.begin(), plain.begin() + 20));
    const Bytes rest  = Gzipped(Bytes(plain.begin() + 20, plain.end()));
    joined.insert(joined.end(), rest.begin(), rest.end());
    const BitmapFont font = ReadFontSource(joined);
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.glyphs, ReadFontSource(plain).glyphs);
    joined.push_back(0x1F);
    EXPECT_NE(ReadFontSource(joined).error.find("not a whole gzip file"), std::string::npos);
}

TEST(FontSource, RefusesAGzipThatWouldGrowPastTheLimitOrIsCutShort) {
    const BitmapFont bomb = ReadFontSource(Gzipped(Bytes(kFontSourceLimit + 1, 0)));
    EXPECT_NE(bomb.error.find("more than"), std::string::npos) << bomb.error;
    Bytes cut = Gzipped(TinyScreenFont());
    cut.resize(cut.size() / 2);
    EXPECT_NE(ReadFontSource(cut).error.find("not a whole gzip file"), std::string::npos);
}

TEST(FontSource, PlacesEachBdfGlyphByItsBoxAndTheBaseline) {
    // A 4 x 4 box with the baseline one row above the bottom; "A" fills its 2 x 2 box one
    // pixel right of the origin on the baseline, "Ž" is a full row at the top.
    const std::string bdf =
        "STARTFONT 2.1\n"
        "FONTBOUNDINGBOX 4 4 0 -1\n"
        "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
        "CHARS 3\n"
        "STARTCHAR A\nENCODING 65\nBBX 2 2 1 0\nBITMAP\nC0\n40\nENDCHAR\n"
        "STARTCHAR Zcaron\nENCODING 381\nBBX 4 1 0 2\nBITMAP\nF0\nENDCHAR\n"
        "STARTCHAR smiley\nENCODING 128512\nBBX 4 1 0 0\nBITMAP\nF0\n"
        "ENDCHAR\nENDFONT\n";
    const BitmapFont font = ReadFontSource(Bytes(bdf.begin(), bdf.end()));
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.width, 4);
    EXPECT_EQ(font.height, 4);
    EXPECT_EQ(font.glyphs.at(U'A'), (std::vector<std::uint32_t>{0b0000, 0b0110, 0b0010, 0}));
    EXPECT_EQ(font.glyphs.at(U'Ž'), (std::vector<std::uint32_t>{0b1111, 0, 0, 0}));
    EXPECT_EQ(font.glyphs.size(), 2U) << "only characters of code page 852 are kept";
}

TEST(FontSource, TellsWhatIsWrongWithABdfFont) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::string box = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2 0 0\n";
    const Case cases[]    = {
           {"no box", "STARTFONT 2.1\nENDFONT\n", "without FONTBOUNDINGBOX"},
           {"too wide", "STARTFONT 2.1\nFONTBOUNDINGBOX 40 2 0 0\n", "line 2: FONTBOUNDINGBOX"},
           {"another code page",
            box + "CHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"2\"\nSTARTCHAR a\n",
            "line 5: the glyphs are encoded in ISO8859-2, not in Unicode"},
           {"a row of the wrong length",
            box + "STARTCHAR a\nENCODING 97\nBBX 8 2 0 0\nBITMAP\nFF\n1\nENDCHAR\n",
            "line 8: a BITMAP row of 2 hexadecimal digits"},
           {"rows missing", box + "STARTCHAR a\nENCODING 97\nBBX 8 2 0 0\nBITMAP\nFF\nENDCHAR\n",
            "line 8: the glyph has fewer BITMAP rows"},
           {"no end", box + "STARTCHAR a\nENCODING 97\n", "no ENDCHAR"},
    };
    for (const Case& c : cases) {
        const BitmapFont font = ReadFontSource(Bytes(c.text.begin(), c.text.end()));
        EXPECT_NE(font.error.find(c.error), std::string::npos) << c.name << ": " << font.error;
    }
}

// Whatever a BDF font says, a font that is read has one cell size, every glyph exactly its
// height; the BDFs below try to break that or to overflow the sums that place a glyph.
TEST(FontSource, GivesEveryBdfGlyphTheFontsOneSize) {
    const std::string head  = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2 0 0\n";
    const std::string glyph = "STARTCHAR a\nENCODING 97\nBBX 8 2 0 0\nBITMAP\nFF\n81\nENDCHAR\n";
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // nullptr for a font that is read
    };
    const Case cases[] = {
        {"one box", head + glyph, nullptr},
        {"a larger box after a glyph", head + glyph + "FONTBOUNDINGBOX 32 256 0 0\n" + glyph,
         "line 10: a second FONTBOUNDINGBOX"},
        {"a smaller box after a glyph", head + glyph + "FONTBOUNDINGBOX 8 1 0 0\n" + glyph,
         "line 10: a second FONTBOUNDINGBOX"},
        {"a second box before any glyph", head + "FONTBOUNDINGBOX 8 1 0 0\n",
         "a second FONTBOUNDINGBOX"},
        {"box offset INT_MAX", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2 0 2147483647\n" + glyph,
         "offsets of -4096 to 4096"},
        {"box offset INT_MIN", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2 -2147483648 0\n" + glyph,
         "offsets of -4096 to 4096"},
        {"glyph offsets INT_MAX",
         head + "STARTCHAR a\nENCODING 97\nBBX 8 2 2147483647 2147483647\n", "line 5: BBX"},
        {"glyph offsets INT_MIN",
         head + "STARTCHAR a\nENCODING 97\nBBX 8 2 -2147483648 -2147483648\n", "line 5: BBX"},
        {"glyph offsets far out but within bounds",
         head + "STARTCHAR a\nENCODING 97\nBBX 8 2 4096 -4096\nBITMAP\nFF\nFF\nENDCHAR\n", nullptr},
        {"offset past the bounds", head + "STARTCHAR a\nENCODING 97\nBBX 8 2 4097 0\n", "BBX"},
    };
    for (const Case& c : cases) {
        const BitmapFont font = ReadBdfFont(c.text);
        if (c.error != nullptr) {
            EXPECT_NE(font.error.find(c.error), std::string::npos) << c.name << ": " << font.error;
            continue;
        }
        ASSERT_EQ(font.error, "") << c.name;
        EXPECT_EQ(font.height, 2) << c.name;
        for (const auto& [character, rows] : font.glyphs) {
            EXPECT_EQ(rows.size(), 2U)
                << c.name << ": U+" << std::hex << static_cast<unsigned>(character);
        }
    }
}

using ::ctecka::testing::kSanitized;

// The address space the process has mapped, in bytes.
std::size_t MappedBytes() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A line of a BDF font costs no memory of its own however many words it has: the font is read
// in a child that may map 16 MiB more than it has, with a line of two million words.
TEST(FontSource, ReadsALongBdfLineWithoutACopyOfIt) {
    if (kSanitized) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow "
                        "memory: no program of this build runs under an address-space limit";
    }
    std::string words;
    for (int i = 0; i < 2'000'000; ++i) words += "a ";
    const std::string text = "STARTFONT 2.1\nCOMMENT " + words + "\nFONTBOUNDINGBOX 8 2 0 0\n" +
                             "STARTCHAR a\nENCODING 97\nBBX 8 2 0 0\nBITMAP\nFF\n81\nENDCHAR\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{MappedBytes() + (16U << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        try {
            const BitmapFont font = ReadBdfFont(text);
            _exit(font.error.empty() && font.glyphs.size() == 1 ? 0 : 1);
        } catch (...) {
            _exit(3);  // out of memory: never back into the test runner
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status;
}

TEST(FontSource, KnowsTheExtensionsOfFontSources) {
    EXPECT_EQ(FontSourceExtension("FONTY.OBR.psf.gz"), 7U);
    EXPECT_EQ(FontSourceExtension("FONTY.OBR.PSF"), 4U);
    EXPECT_EQ(FontSourceExtension("FONTY.OBR.bdf"), 4U);
    EXPECT_EQ(FontSourceExtension("FONTY.OBR"), 0U);
    EXPECT_EQ(FontSourceExtension(".psf"), 0U) << "an extension alone names nothing";
}

}  // namespace
}  // namespace ctecka::kit
