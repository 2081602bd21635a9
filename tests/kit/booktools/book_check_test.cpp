// ctecka-kit check on small books, one fault each: every finding with its file and place.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/booktools/book_check.h"
#include "support/book_fixture.h"
#include "support/locked_pages.h"
#include "support/permission_bits.h"

namespace ctecka::testing {
namespace {

using kit::CheckResult;
using kit::Finding;
using testing::Cp852;

// A finding reduced to what identifies it: kind, file and place.
struct Found {
    std::string kind;
    std::string file;
    std::optional<std::uint64_t> offset;
    std::optional<int> row;
    std::optional<int> column;
    friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << found.kind << " " << found.file << " @"
         << (found.offset ? std::to_string(*found.offset) : "-") << " r"
         << (found.row ? std::to_string(*found.row) : "-") << " c"
         << (found.column ? std::to_string(*found.column) : "-");
}

std::vector<Found> Reduced(const CheckResult& result) {
    std::vector<Found> found;
    for (const Finding& f : result.findings)
        found.push_back({f.kind, f.file, f.offset, f.row, f.column});
    return found;
}

class BookCheckTest : public BookTest {
  protected:
    CheckResult Check() {
        kit::Progress quiet(false, stderr);
        return kit::CheckBook(root.string(), quiet);
    }
    // Checks a book of `files` written over a valid set of start-up files.
    CheckResult CheckOverStartUpFiles(const std::map<std::string, std::string>& files) {
        WriteStartUpFiles();
        for (const auto& [path, contents] : files) WriteFile(path, contents);
        return Check();
    }
    std::string MessageOf(const CheckResult& result, const std::string& kind) {
        for (const Finding& f : result.findings) {
            if (f.kind == kind) return f.message;
        }
        return "(no " + kind + ")";
    }
};

struct PageCase {
    const char* name;
    std::map<std::string, std::string> files;  // written over a valid set of start-up files
    std::vector<Found> expected;
    bool onlyWarnings = false;  // what is expected are warnings, with which check exits 0
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kTwoByTwo = PictureFile(2, 2, {1, 2, 3, 4});

class PageFindings : public BookCheckTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageFindings, AreReportedAtTheirPlace) {
    const CheckResult result = CheckOverStartUpFiles(GetParam().files);
    EXPECT_EQ(Reduced(result), GetParam().expected);
    EXPECT_EQ(kit::CheckExitCode(result),
              GetParam().expected.empty() || GetParam().onlyWarnings ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Books, PageFindings,
    ::testing::Values(
        PageCase{"clean",
                 {{"MENU.BRT", "Ahoj#e#t3p2##oPIC#10#20#\r\n"},
                  {"texty/P2", "Dva#e\r\n"},
                  {"obrazky/pic", kTwoByTwo}},
                 {}},
        PageCase{"link_to_a_missing_page",
                 {{"MENU.BRT", "AB#eC#t3P9#"}},
                 {{"page-missing", "MENU.BRT", 5, 1, 1}}},
        PageCase{
            "link_to_a_folder",
            {{"MENU.BRT", "#t1SUB#"}, {"TEXTY/SUB/X", "x"}},
            {{"page-missing", "MENU.BRT", 0, 0, 0}, {"unreached-page", "TEXTY/SUB/X", {}, {}, {}}}},
        // The reader ends at the missing picture, so the link after it is never defined.
        PageCase{
            "missing_picture",
            {{"MENU.BRT", "AB#oNONE#1#2#CD#t1P2#"}, {"TEXTY/P2", "x"}},
            {{"picture-missing", "MENU.BRT", 2, 0, 2}, {"unreached-page", "TEXTY/P2", {}, {}, {}}}},
        PageCase{"files_nothing_reaches",
                 {{"MENU.BRT", "#t1P2#"},
                  {"TEXTY/P2", "x"},
                  {"TEXTY/sub/LOST", "x"},
                  {"OBRAZKY/LOST", kTwoByTwo}},
                 {{"unreached-page", "TEXTY/sub/LOST", {}, {}, {}},
                  {"unreached-picture", "OBRAZKY/LOST", {}, {}, {}}}},
        PageCase{"glyphless_bytes_once_per_value",
                 {{"MENU.BRT", "A|B|\xD0"}},
                 {{"no-glyph", "MENU.BRT", 1, 0, 1}, {"no-glyph", "MENU.BRT", 4, 0, 4}}},
        // A page in UTF-8 is told once, not as the glyphless bytes its letters are in code
        // page 852; a code page 852 page whose letters happen to pair up like UTF-8 in one
        // place is not taken for one.
        PageCase{"utf8_page_told_once",
                 {{"MENU.BRT", "Kůň zafrkal,#e\r\nžluťoučký kůň úpěl\r\n"}},
                 {{"utf8-page", "MENU.BRT", 1, 0, 1}}},
        PageCase{"code_page_852_not_taken_for_utf8", {{"MENU.BRT", "D\xD8\xA0 k\xA0"}}, {}},
        PageCase{"utf8_with_a_broken_sequence",
                 {{"MENU.BRT", "K\xC5\xAF \xC5x"}},
                 {{"no-glyph", "MENU.BRT", 1, 0, 1}, {"no-glyph", "MENU.BRT", 2, 0, 2}}},
        PageCase{"an_empty_line_leaves_a_cr_in_a_cell",
                 {{"MENU.BRT", "A\r\n\r\nB"}},
                 {{"no-glyph", "MENU.BRT", 3, 0, 1}}},
        // The line break at the end of a text file leaves the end-of-file value to be drawn; it
        // is no byte of the file and draws nothing, so it is no finding. Neither is a letter
        // drawn with its base letter's glyph.
        PageCase{"usual_end_of_a_text_file", {{"MENU.BRT", "A\xD4\r\n"}}, {}},
        PageCase{"text_past_row_13",
                 {{"MENU.BRT", "#e#e#e#e#e#e#e#e#e#e#e#e#e" + std::string(39, 'x') + "yz"}},
                 {{"split-word", "MENU.BRT", 64, 13, 38}, {"past-row-13", "MENU.BRT", 65, 14, 0}}},
        // A word that runs on from a row's last cell into the next is a warning; a line break in
        // the file, or a space, between the two cells is a word's end.
        PageCase{"word_split_across_rows",
                 {{"MENU.BRT", std::string(37, 'a') + " K\x85\xE5 zafrkal#e" +
                                   std::string(38, 'b') + "\r\nc#e" + std::string(38, 'd') + " e"}},
                 {{"split-word", "MENU.BRT", 38, 0, 38}},
                 true},
        PageCase{"pictures_past_the_edges",
                 {{"MENU.BRT", "#oW#310#50##oW#0#199##oW#0#0##oW#-1#0#"},
                  {"OBRAZKY/W", PictureFile(20, 2, std::vector<std::uint8_t>(40, 1))}},
                 {{"picture-edge", "MENU.BRT", 0, 0, 0},
                  {"picture-edge", "MENU.BRT", 11, 0, 0},
                  {"picture-edge", "MENU.BRT", 29, 0, 0}}},
        PageCase{"picture_shorter_than_its_header",
                 {{"MENU.BRT", "#oS#0#0#"}, {"OBRAZKY/S", PictureFile(2, 2, {1})}},
                 {{"picture-short", "MENU.BRT", 0, 0, 0}}},
        // The header's missing bytes are read as 26: 2 x 26 pixels, none of them in the file.
        PageCase{"picture_file_cut_inside_its_header",
                 {{"MENU.BRT", "#oS#0#0#"}, {"OBRAZKY/S", std::string("\x00\x02\x00", 3)}},
                 {{"picture-short", "MENU.BRT", 0, 0, 0}}},
        // A picture that would reach past pixel 65535 is not drawn, so no pixel is missing.
        PageCase{"short_picture_that_draws_nothing",
                 {{"MENU.BRT", "#oS#-1#0#"}, {"OBRAZKY/S", PictureFile(2, 1, {})}},
                 {{"picture-edge", "MENU.BRT", 0, 0, 0}}},
        PageCase{
            "directives_cut_off", {{"MENU.BRT", "AB#t1P2"}}, {{"cut-off", "MENU.BRT", 2, 0, 2}}},
        PageCase{
            "picture_cut_off", {{"MENU.BRT", "#oPIC#1#2"}}, {{"cut-off", "MENU.BRT", 0, 0, 0}}},
        PageCase{"hash_as_last_byte", {{"MENU.BRT", "AB#"}}, {{"cut-off", "MENU.BRT", 2, 0, 2}}},
        PageCase{"link_digit_defined_twice",
                 {{"MENU.BRT", "#t1P2#x#t1P2#"}, {"TEXTY/P2", "x"}},
                 {{"duplicate-link", "MENU.BRT", 7, 0, 1}}},
        PageCase{"link_without_digit",
                 {{"MENU.BRT", "#tAB#eC"}},
                 {{"link-without-digit", "MENU.BRT", 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<PageCase>& c) { return c.param.name; });

TEST_F(BookCheckTest, MessagesNameWhatIsWrong) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t3P9##oW#310#195##t1P2##t1P2#");
    WriteFile("TEXTY/P2", "x");
    WriteFile("OBRAZKY/W", PictureFile(20, 10, std::vector<std::uint8_t>(200, 1)));
    const CheckResult result = Check();
    EXPECT_EQ(MessageOf(result, "page-missing"),
              "link 3 leads to \"TEXTY\\P9\", which cannot be opened: following it ends the reader "
              "with \"CHYBA! Textovy soubor TEXTY\\P9 nelze otevrit!\"");
    EXPECT_EQ(MessageOf(result, "picture-edge"),
              "picture \"OBRAZKY\\W\" (20x10 at 310, 195) reaches past the right edge (its columns "
              "from 320 on continue on the next rows) and past the bottom edge (its rows from 200 "
              "on go below the screen or wrap to the top)");
    EXPECT_EQ(MessageOf(result, "duplicate-link"),
              "link 1 is defined again (first at byte 18 with target \"P2\"): only the later "
              "target \"P2\" can be followed");
    WriteFile("MENU.BRT", "Kůň\r\n");
    EXPECT_EQ(MessageOf(Check(), "utf8-page"),
              "the page is written in UTF-8 (\"ů\" as the bytes 0xC5 0xAF, which code page 852 "
              "shows as \"┼»\"): the reader reads code page 852; write the page in a source "
              "folder and build it (ctecka-kit new, ctecka-kit build)");
}

TEST_F(BookCheckTest, PictureMessagesTellWhatTheReaderRead) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#oS#3#4#");
    WriteFile("OBRAZKY/S", std::string("\x00\x02\x00", 3));
    EXPECT_EQ(MessageOf(Check(), "picture-short"),
              "picture \"OBRAZKY\\S\" (2x26 at 3, 4) has 3 bytes, too few for its pixels: the "
              "missing ones are drawn in colour 26");
}

TEST_F(BookCheckTest, FollowsLinksAcrossPagesAndSpellingsOfOneFile) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t1p2##t2P2##t3sub\\P3#");
    WriteFile("TeXtY/p2", "#t1SUB/p3##t2zpet#");
    WriteFile("TeXtY/Sub/P3", "#oPIC#0#0#");
    WriteFile("TeXtY/zpet", "#t5NIKDE##t6..\\menu.brt#");
    WriteFile("ObrAzky/Pic", kTwoByTwo);
    const CheckResult result = Check();
    EXPECT_EQ(result.pagesSeen, 4u);
    EXPECT_EQ(result.picturesSeen, 1u);
    EXPECT_EQ(Reduced(result), (std::vector<Found>{{"page-missing", "TeXtY/zpet", 0, 0, 0}}));
}

struct StartUpCase {
    const char* name;
    const char* file;
    std::string contents;  // nullopt-like: "<missing>" removes the file
    Found expected;
    int exitCode;
};

class StartUpFindings : public BookCheckTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpFindings, AreReported) {
    WriteStartUpFiles();
    const auto& c = GetParam();
    if (c.contents == "<missing>") {
        std::filesystem::remove(root / c.file);
    } else {
        WriteFile(c.file, c.contents);
    }
    const CheckResult result = Check();
    ASSERT_FALSE(result.findings.empty());
    EXPECT_EQ(Reduced(result).front(), c.expected);
    EXPECT_EQ(kit::CheckExitCode(result), c.exitCode);
}

std::string PaletteLines(int count, const char* lineEnd) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "1 2 3" + std::string(lineEnd);
    return text;
}

// One number a line: only a space ends a red or a green, so the first colour takes the file.
const std::string kOneNumberALine = [] {
    std::string lines;
    for (int i = 0; i < 231; ++i) lines += "5\r\n";
    return lines;
}();

INSTANTIATE_TEST_SUITE_P(
    Files, StartUpFindings,
    ::testing::Values(
        StartUpCase{"start_page_missing",
                    "MENU.BRT",
                    "<missing>",
                    {"startup-missing", "MENU.BRT", {}, {}, {}},
                    2},
        StartUpCase{"font_palette_missing",
                    "FONT.PAL",
                    "<missing>",
                    {"startup-missing", "FONT.PAL", {}, {}, {}},
                    1},
        StartUpCase{"font_image_missing",
                    "FONTY.OBR",
                    "<missing>",
                    {"startup-missing", "FONTY.OBR", {}, {}, {}},
                    1},
        StartUpCase{"font_image_short",
                    "FONTY.OBR",
                    std::string(31287, '\1'),
                    {"font-short", "FONTY.OBR", {}, {}, {}},
                    1},
        StartUpCase{"font_palette_short",
                    "FONT.PAL",
                    PaletteLines(24, "\r\n"),
                    {"palette-short", "FONT.PAL", {}, {}, {}},
                    1},
        // A last line without its line end still counts, and so does a run of bytes 26 after it.
        StartUpCase{"picture_palette_short",
                    "GRAFIKA.PAL",
                    PaletteLines(229, "\n") + "1 2 3\x1a\x1a",
                    {"palette-short", "GRAFIKA.PAL", {}, {}, {}},
                    1},
        StartUpCase{"palette_of_one_number_a_line",
                    "GRAFIKA.PAL",
                    kOneNumberALine,
                    {"palette-short", "GRAFIKA.PAL", {}, {}, {}},
                    1}),
    [](const ::testing::TestParamInfo<StartUpCase>& c) { return c.param.name; });

TEST_F(BookCheckTest, PaletteLinesAreCountedAsThePaletteReaderReadsThem) {
    WriteStartUpFiles();
    WriteFile("FONT.PAL", PaletteLines(24, "\r") + "1 2 3");
    WriteFile("GRAFIKA.PAL", PaletteLines(230, "\n") + "1 2 3\x1a");
    EXPECT_EQ(Check().findings.size(), 0u);
}

TEST_F(BookCheckTest, PaletteMessagesCountTheColoursTheReaderRead) {
    WriteStartUpFiles();
    WriteFile("GRAFIKA.PAL", kOneNumberALine);
    EXPECT_EQ(MessageOf(Check(), "palette-short"),
              "GRAFIKA.PAL has 1 of the 231 lines it needs: colours 26 to 255 come out black");
}

// Colours 0-24 as "0 0 0" to "240 0 0", the last line ended as the case gives, and colours
// 25-255 of GRAFIKA.PAL.
struct SkipCase {
    const char* name;
    const char* fontEnding;
    std::string picturePalette;
    bool skipFound;
};

std::string FontPaletteWithoutLastEnd() {
    std::string lines;
    for (int i = 0; i < 25; ++i) lines += (i > 0 ? "\r\n" : "") + std::to_string(i * 10) + " 0 0";
    return lines;
}

std::string PicturePalette(const std::string& firstLine) {
    std::string lines = firstLine;
    for (int i = 26; i < 256; ++i) lines += std::to_string(i) + " 0 0\r\n";
    return lines;
}

class SkippedFirstByte : public BookCheckTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedFirstByte, IsFoundAtTheCrThatEndsColour24) {
    WriteStartUpFiles();
    WriteFile("FONT.PAL", FontPaletteWithoutLastEnd() + GetParam().fontEnding);
    WriteFile("GRAFIKA.PAL", GetParam().picturePalette);
    const std::vector<Found> expected =
        GetParam().skipFound ? std::vector<Found>{{"palette-skips-byte",
                                                   "FONT.PAL",
                                                   FontPaletteWithoutLastEnd().size(),
                                                   {},
                                                   {}}}
                             : std::vector<Found>{};
    EXPECT_EQ(Reduced(Check()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    FontPaletteEndings, SkippedFirstByte,
    ::testing::Values(SkipCase{"cr_lf", "\r\n", PicturePalette("200 0 0\r\n"), true},
                      SkipCase{"no_line_end", "", PicturePalette("200 0 0\r\n"), false},
                      SkipCase{"lone_lf", "\n", PicturePalette("200 0 0\r\n"), false},
                      // A CR that is the last byte of the file does not end the number.
                      SkipCase{"lone_cr_at_the_end", "\r", PicturePalette("200 0 0\r\n"), false},
                      // The reader reads 25 colours; the CR after the 25th skips all the same.
                      SkipCase{"cr_lf_and_a_line_more", "\r\n9 9 9\r\n",
                               PicturePalette("200 0 0\r\n"), true},
                      // Skipping the "0" of "0 25 0" reads the same colour.
                      SkipCase{"cr_lf_before_a_byte_that_changes_nothing", "\r\n",
                               PicturePalette("0 25 0\r\n"), false}),
    [](const ::testing::TestParamInfo<SkipCase>& c) { return c.param.name; });

TEST_F(BookCheckTest, SkippedFirstByteNamesTheColoursItChanges) {
    WriteStartUpFiles();
    WriteFile("FONT.PAL", FontPaletteWithoutLastEnd() + "\r\n");
    WriteFile("GRAFIKA.PAL", PicturePalette("200 0 0\r\n"));
    EXPECT_EQ(MessageOf(Check(), "palette-skips-byte"),
              "the CR that ends colour 24 makes the reader skip the first byte of GRAFIKA.PAL "
              "(0x32 \"2\"): colour 25 comes out as 0 0 0 instead of 200 0 0");
    // Without its leading space the first line ends a number early, and every colour after it
    // comes one line late.
    WriteFile("GRAFIKA.PAL", PicturePalette(" 1 2\r\n"));
    const CheckResult shifted = Check();
    EXPECT_EQ(MessageOf(shifted, "palette-skips-byte"),
              "the CR that ends colour 24 makes the reader skip the first byte of GRAFIKA.PAL "
              "(0x20 \" \"): colour 25 comes out as 1 0 0 instead of 0 1 2, and 230 more colours "
              "differ");
    EXPECT_EQ(MessageOf(shifted, "palette-short"),
              "GRAFIKA.PAL has 230 of the 231 lines it needs: colours 255 to 255 come out black");
}

TEST_F(BookCheckTest, SkippedFirstByteInTheReferenceRun) {
    kit::Progress quiet(false, stderr);
    const CheckResult result = kit::CheckBook(
        std::string(CTECKA_SAMPLES) + "/palette-font-crlf-skips-grafika-first-byte/book", quiet);
    ASSERT_FALSE(result.findings.empty());
    EXPECT_EQ(Reduced(result).front(), (Found{"palette-skips-byte", "fOnT.pAl", 234, {}, {}}));
    EXPECT_EQ(result.findings.front().message,
              "the CR that ends colour 24 makes the reader skip the first byte of GRAFIKA.PAL "
              "(0x32 \"2\"): colour 25 comes out as 0 0 0 instead of 200 0 0");
}

struct TwinCase {
    const char* name;
    std::map<std::string, std::string> files;  // written over a valid set of start-up files
    std::vector<Found> expected;
    std::string message;  // of the case-twins finding
};

void PrintTo(const TwinCase& c, std::ostream* out) {
    *out << c.name;
}

class CaseTwins : public BookCheckTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(CaseTwins, TellWhichSpellingTheReaderOpens) {
    const CheckResult result = CheckOverStartUpFiles(GetParam().files);
    EXPECT_EQ(Reduced(result), GetParam().expected);
    EXPECT_EQ(MessageOf(result, "case-twins"), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Books, CaseTwins,
    ::testing::Values(
        TwinCase{"start_page",
                 {{"menu.brt", "x"}},
                 {{"case-twins", "MENU.BRT", {}, {}, {}}},
                 "\"MENU.BRT\" and \"menu.brt\" differ only in letter case, which one DOS folder "
                 "cannot hold: the reader opens MENU.BRT (at start-up, only to see that it is "
                 "there) and menu.brt (as the page \"menu.brt\")"},
        TwinCase{
            "page_linked_by_its_exact_spelling",
            {{"MENU.BRT", "#t1p2#"}, {"TEXTY/P2", "x"}, {"TEXTY/p2", "y"}},
            {{"unreached-page", "TEXTY/P2", {}, {}, {}}, {"case-twins", "TEXTY/P2", {}, {}, {}}},
            "\"P2\" and \"p2\" differ only in letter case, which one DOS folder cannot "
            "hold: the reader opens TEXTY/p2 (as the page \"TEXTY\\p2\"), never TEXTY/P2"},
        // Neither is spelt as the link spells it, nor in capitals: the lower in byte order wins.
        TwinCase{
            "page_linked_by_neither_spelling",
            {{"MENU.BRT", "#t1pp#"}, {"TEXTY/Pp", "x"}, {"TEXTY/pP", "y"}},
            {{"unreached-page", "TEXTY/pP", {}, {}, {}}, {"case-twins", "TEXTY/pP", {}, {}, {}}},
            "\"Pp\" and \"pP\" differ only in letter case, which one DOS folder cannot "
            "hold: the reader opens TEXTY/Pp (as the page \"TEXTY\\pp\"), never TEXTY/pP"},
        TwinCase{"both_spellings_linked",
                 {{"MENU.BRT", "#t1p2##t2P2#"}, {"TEXTY/P2", "x"}, {"TEXTY/p2", "y"}},
                 {{"case-twins", "TEXTY/P2", {}, {}, {}}},
                 "\"P2\" and \"p2\" differ only in letter case, which one DOS folder cannot "
                 "hold: the reader opens TEXTY/P2 (as the page \"TEXTY\\P2\") and TEXTY/p2 (as "
                 "the page \"TEXTY\\p2\")"},
        TwinCase{
            "picture",
            {{"MENU.BRT", "#oPIC#0#0#"}, {"OBRAZKY/PIC", kTwoByTwo}, {"OBRAZKY/pic", kTwoByTwo}},
            {{"unreached-picture", "OBRAZKY/pic", {}, {}, {}},
             {"case-twins", "OBRAZKY/pic", {}, {}, {}}},
            "\"PIC\" and \"pic\" differ only in letter case, which one DOS folder cannot "
            "hold: the reader opens OBRAZKY/PIC (as the picture \"OBRAZKY\\PIC\"), never "
            "OBRAZKY/pic"},
        TwinCase{"folder",
                 {{"MENU.BRT", "#t1P2#"}, {"TEXTY/P2", "x"}, {"texty/P2", "y"}},
                 {{"case-twins", "texty", {}, {}, {}}},
                 "\"TEXTY\" and \"texty\" differ only in letter case, which one DOS folder "
                 "cannot hold: the reader opens TEXTY (for \"TEXTY\\P2\"), never texty"},
        // Names a copy to Linux stored in UTF-8 are shown as they are.
        TwinCase{"utf8_names",
                 {{"Kůň", "x"}, {"kůň", "y"}},
                 {{"case-twins", "Kůň", {}, {}, {}}},
                 "\"Kůň\" and \"kůň\" differ only in letter case, which one DOS folder "
                 "cannot hold: the reader opens neither"},
        TwinCase{"files_the_reader_never_opens",
                 {{"NOTES", "x"}, {"notes", "y"}},
                 {{"case-twins", "NOTES", {}, {}, {}}},
                 "\"NOTES\" and \"notes\" differ only in letter case, which one DOS folder "
                 "cannot hold: the reader opens neither"},
        TwinCase{"three_spellings_in_a_subfolder",
                 {{"TEXTY/sub/ab", "x"}, {"TEXTY/sub/Ab", "x"}, {"TEXTY/sub/AB", "x"}},
                 {{"unreached-page", "TEXTY/sub/AB", {}, {}, {}},
                  {"unreached-page", "TEXTY/sub/Ab", {}, {}, {}},
                  {"unreached-page", "TEXTY/sub/ab", {}, {}, {}},
                  {"case-twins", "TEXTY/sub/AB", {}, {}, {}}},
                 "\"AB\", \"Ab\" and \"ab\" differ only in letter case, which one DOS folder "
                 "cannot hold: the reader opens none"}),
    [](const ::testing::TestParamInfo<TwinCase>& c) { return c.param.name; });

// Names that open only because a copy off a DOS disk renamed them are noted, for an archivist
// to rename; a name that another file of its folder answers too is a warning.
struct NameCase {
    const char* name;
    std::map<std::string, std::string> files;  // written over a valid set of start-up files
    std::vector<Found> expected;
    std::string message;  // of the first finding
    int exitCode;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class NameMatches : public BookCheckTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameMatches, AreNotedOrWarnedOf) {
    const CheckResult result = CheckOverStartUpFiles(GetParam().files);
    EXPECT_EQ(Reduced(result), GetParam().expected);
    EXPECT_EQ(result.findings.empty() ? "" : result.findings.front().message, GetParam().message);
    EXPECT_EQ(kit::CheckExitCode(result), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Books, NameMatches,
    ::testing::Values(
        NameCase{
            "spelt_as_dos_wrote_it",
            {{"MENU.BRT", "#t1" + Cp852("ŘEKA.BRT") + "#"}, {"TEXTY/" + Cp852("ŘEKA.BRT"), "x"}},
            {},
            "",
            0},
        NameCase{"in_utf8",
                 {{"MENU.BRT", "#t1" + Cp852("řeka.brt") + "#"}, {"TEXTY/ŘEKA.BRT", "x"}},
                 {{"renamed-name", "TEXTY/ŘEKA.BRT", {}, {}, {}}},
                 "\"TEXTY\\řeka.brt\" opens TEXTY/ŘEKA.BRT only by a rule for names copied off "
                 "DOS: in UTF-8, "
                 "Czech letters in other case",
                 0},
        NameCase{"a_picture_in_utf8_of_code_page_437",
                 {{"MENU.BRT", "#o" + Cp852("čáp") + "#0#0#"}, {"OBRAZKY/¼╡P", kTwoByTwo}},
                 {{"renamed-name", "OBRAZKY/¼╡P", {}, {}, {}}},
                 "\"OBRAZKY\\čáp\" opens OBRAZKY/¼╡P only by a rule for names copied off DOS: in "
                 "UTF-8 of "
                 "its bytes read as code page 437, Czech letters in other case",
                 0},
        NameCase{
            "the_same_bytes_with_czech_letters_in_other_case",
            {{"MENU.BRT", "#t1" + Cp852("řeka.brt") + "#"}, {"TEXTY/" + Cp852("ŘEKA.BRT"), "x"}},
            {{"renamed-name", "TEXTY/" + Cp852("ŘEKA.BRT"), {}, {}, {}}},
            "\"TEXTY\\řeka.brt\" opens TEXTY/ŘEKA.BRT only by a rule for names copied off DOS: in "
            "the "
            "same bytes, Czech letters in other case",
            0},
        NameCase{
            "a_folder_in_utf8",
            {{"MENU.BRT", "#t1" + Cp852("ŠÍPY\\x") + "#"}, {"TEXTY/ŠÍPY/X", "x"}},
            {{"renamed-name", "TEXTY/ŠÍPY", {}, {}, {}}},
            "\"TEXTY\\ŠÍPY\\x\" opens TEXTY/ŠÍPY only by a rule for names copied off DOS: in UTF-8",
            0},
        NameCase{"two_renderings_two_files",
                 {{"MENU.BRT", "#t1" + Cp852("ŘEKA.BRT") + "#"},
                  {"TEXTY/" + Cp852("ŘEKA.BRT"), "x"},
                  {"TEXTY/ŘEKA.BRT", "y"}},
                 {{"unreached-page", "TEXTY/ŘEKA.BRT", {}, {}, {}},
                  {"ambiguous-name", "TEXTY/" + Cp852("ŘEKA.BRT"), {}, {}, {}}},
                 "no link of a reachable page leads to this page",
                 1},
        NameCase{"utf8_in_two_cases",
                 {{"MENU.BRT", "#t1" + Cp852("řeka.brt") + "#"},
                  {"TEXTY/řeka.brt", "x"},
                  {"TEXTY/ŘEKA.BRT", "y"}},
                 {{"unreached-page", "TEXTY/ŘEKA.BRT", {}, {}, {}},
                  {"renamed-name", "TEXTY/řeka.brt", {}, {}, {}},
                  {"ambiguous-name", "TEXTY/řeka.brt", {}, {}, {}}},
                 "no link of a reachable page leads to this page",
                 1}),
    [](const ::testing::TestParamInfo<NameCase>& c) { return c.param.name; });

// Renderings that are links or hard links to the very file answer nothing new.
TEST_F(BookCheckTest, RenderingsOfOneFileAreNoAmbiguity) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t1" + Cp852("ŘEKA.BRT") + "#");
    WriteFile("TEXTY/" + Cp852("ŘEKA.BRT"), "x");
    std::filesystem::create_symlink(Cp852("ŘEKA.BRT"), root / "TEXTY/ŘEKA.BRT");
    std::filesystem::create_hard_link(root / "TEXTY" / Cp852("ŘEKA.BRT"), root / "TEXTY/ⁿEKA.BRT");
    const CheckResult result = Check();
    EXPECT_EQ(Reduced(result), std::vector<Found>{});
    EXPECT_EQ(kit::CheckExitCode(result), 0);
}

TEST_F(BookCheckTest, AnAmbiguousNameTellsEveryFileThatAnswersIt) {
    const CheckResult result = CheckOverStartUpFiles({{"MENU.BRT", "#t1" + Cp852("řeka.brt") + "#"},
                                                      {"TEXTY/" + Cp852("ŘEKA.BRT"), "x"},
                                                      {"TEXTY/ŘEKA.BRT", "y"},
                                                      {"TEXTY/ⁿEKA.BRT", "z"}});
    EXPECT_EQ(MessageOf(result, "ambiguous-name"),
              "\"TEXTY\\řeka.brt\" is answered by TEXTY/ŘEKA.BRT (in the same bytes, Czech letters "
              "in other case), which the reader opens, and by TEXTY/ŘEKA.BRT (in UTF-8, Czech "
              "letters in other case) and TEXTY/ⁿEKA.BRT (in UTF-8 of its bytes read as code page "
              "437, Czech letters in other case)");
}

bool CanList(const std::filesystem::path& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir != nullptr) closedir(dir);
    return dir != nullptr;
}

TEST_F(BookCheckTest, AFolderThatCannotBeListedIsAFinding) {
    namespace fs = std::filesystem;
    WriteStartUpFiles();
    WriteFile("TEXTY/LOCKED/P3", "x");
    WriteFile("TEXTY/LOST", "x");
    fs::permissions(root / "TEXTY/LOCKED", fs::perms::none);
    std::optional<CheckResult> result;
    {
        const PermissionBitsHold hold;
        if (!CanList(root / "TEXTY/LOCKED")) result = Check();
    }
    fs::permissions(root / "TEXTY/LOCKED", fs::perms::owner_all);
    if (!result) GTEST_SKIP() << "a folder of mode 000 can still be listed here";
    EXPECT_EQ(Reduced(*result),
              (std::vector<Found>{{"folder-unreadable", "TEXTY/LOCKED", {}, {}, {}},
                                  {"unreached-page", "TEXTY/LOST", {}, {}, {}}}));
    EXPECT_EQ(MessageOf(*result, "folder-unreadable"),
              "the folder cannot be listed (Permission denied): the check cannot tell what in it "
              "is reached");
}

TEST_F(BookCheckTest, LinksThatLeadNowhereLeaveTheListingWhole) {
    namespace fs = std::filesystem;
    WriteStartUpFiles();
    for (const char* name : {"A", "M", "Z"}) WriteFile("TEXTY/LOST" + std::string(name), "x");
    fs::create_symlink("nowhere", root / "TEXTY/DANGLING");
    fs::create_symlink("LOOP", root / "TEXTY/LOOP");
    EXPECT_EQ(Reduced(Check()),
              (std::vector<Found>{{"unreached-page", "TEXTY/LOSTA", {}, {}, {}},
                                  {"unreached-page", "TEXTY/LOSTM", {}, {}, {}},
                                  {"unreached-page", "TEXTY/LOSTZ", {}, {}, {}}}));
}

// Symbolic and hard links in a book, next to a folder that no name of the book may reach: the
// check lists only what the reader could open, and a name is the file the reader's open opens.
struct LinkedCase {
    const char* name;
    std::map<std::string, std::string> files;  // written over a valid set of start-up files
    // Symbolic links in the book, path and target: "{outside}" stands for the path of the folder
    // next to the book, "{outside-name}" for its name.
    std::map<std::string, std::string> links;
    std::map<std::string, std::string> hardLinks;  // a new path to an existing file
    std::vector<Found> expected;
    std::size_t pagesSeen;
};

void PrintTo(const LinkedCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkedBooks : public BookCheckTest, public ::testing::WithParamInterface<LinkedCase> {
  protected:
    LinkedBooks() : outside(root.string() + "-outside") {
        for (const char* file : {"SECRET", "sub/DEEP"}) {
            std::filesystem::create_directories((outside / file).parent_path());
            std::ofstream(outside / file) << "secret";
        }
    }
    ~LinkedBooks() override {
        std::error_code ignored;
        std::filesystem::remove_all(outside, ignored);
    }
    std::filesystem::path outside;
};

TEST_P(LinkedBooks, AreReportedAsTheReaderOpensThem) {
    const LinkedCase& c = GetParam();
    for (const auto& [path, target] : c.links) {
        std::string real = target;
        for (const auto& [mark, value] :
             {std::pair{std::string("{outside}"), outside.string()},
              std::pair{std::string("{outside-name}"), outside.filename().string()}}) {
            if (const auto at = real.find(mark); at != std::string::npos) {
                real.replace(at, mark.size(), value);
            }
        }
        std::filesystem::create_directories((root / path).parent_path());
        std::filesystem::create_symlink(real, root / path);
    }
    WriteStartUpFiles();
    for (const auto& [path, contents] : c.files) WriteFile(path, contents);
    for (const auto& [path, existing] : c.hardLinks) {
        std::filesystem::create_hard_link(root / existing, root / path);
    }
    const CheckResult result = Check();
    EXPECT_EQ(Reduced(result), c.expected);
    EXPECT_EQ(result.pagesSeen, c.pagesSeen);
}

INSTANTIATE_TEST_SUITE_P(
    Books, LinkedBooks,
    ::testing::Values(
        LinkedCase{
            "pictures_folder_leads_out_of_the_book", {}, {{"OBRAZKY", "{outside}"}}, {}, {}, 1},
        LinkedCase{"pages_folder_leads_out_of_the_book",
                   {{"MENU.BRT", "#t1SECRET#"}},
                   {{"TEXTY", "{outside}"}},
                   {},
                   {{"page-missing", "MENU.BRT", 0, 0, 0}},
                   1},
        LinkedCase{"page_leads_out_of_the_book",
                   {{"MENU.BRT", "#t1OUT#"}},
                   {{"TEXTY/OUT", "{outside}/SECRET"}, {"TEXTY/UP", "../../{outside-name}/SECRET"}},
                   {},
                   {{"page-missing", "MENU.BRT", 0, 0, 0}},
                   1},
        // The kernel takes ".." after the link, in X: the page shown is X/P2, not TEXTY/P2.
        LinkedCase{
            "dot_dot_after_a_folder_link",
            {{"MENU.BRT", "#t1D\\..\\P2#"}, {"TEXTY/P2", "x"}, {"X/P2", "A|"}, {"X/SUB/K", "k"}},
            {{"TEXTY/D", "../X/SUB"}},
            {},
            {{"no-glyph", "X/P2", 1, 0, 1}, {"unreached-page", "TEXTY/P2", {}, {}, {}}},
            2},
        LinkedCase{"names_alike_on_paper_that_open_two_pages",
                   {{"MENU.BRT", "#t1D\\..\\P2##t2P2#"},
                    {"TEXTY/P2", "x"},
                    {"X/P2", "y"},
                    {"X/SUB/K", "k"}},
                   {{"TEXTY/D", "../X/SUB"}},
                   {},
                   {},
                   3},
        LinkedCase{"a_link_to_a_page_is_that_page",
                   {{"MENU.BRT", "#t1P2##t2ALIAS#"}, {"TEXTY/P2", "x"}},
                   {{"TEXTY/ALIAS", "P2"}},
                   {},
                   {},
                   2},
        LinkedCase{"hard_links_are_one_page",
                   {{"MENU.BRT", "#t1A#"}, {"TEXTY/A", "x"}},
                   {},
                   {{"TEXTY/B", "TEXTY/A"}},
                   {},
                   2},
        LinkedCase{"a_link_to_a_picture_is_that_picture",
                   {{"MENU.BRT", "#oPIC#0#0#"}, {"OBRAZKY/PIC", kTwoByTwo}},
                   {{"OBRAZKY/ALIAS", "PIC"}},
                   {},
                   {},
                   1},
        // A folder link inside the book is listed, its files named where they are; a link in
        // it back to itself is not followed.
        LinkedCase{"pages_folder_is_a_link_inside_the_book",
                   {{"MENU.BRT", "#t1P2#"}, {"PAGES/P2", "x"}, {"PAGES/LOST", "x"}},
                   {{"TEXTY", "PAGES"}, {"PAGES/LOOP", "."}},
                   {},
                   {{"unreached-page", "PAGES/LOST", {}, {}, {}}},
                   2}),
    [](const ::testing::TestParamInfo<LinkedCase>& c) { return c.param.name; });

TEST_F(BookCheckTest, AFolderThatCannotBeOpenedCannotBeRead) {
    kit::Progress quiet(false, stderr);
    const CheckResult result = kit::CheckBook((root / "nothing-here").string(), quiet);
    EXPECT_EQ(kit::CheckExitCode(result), 2);
    EXPECT_EQ(Reduced(result), (std::vector<Found>{{"book-unreadable", "", {}, {}, {}}}));
}

// A check of one page reads the start-up files and that page: none of the other pages and no
// listing of its folder, so its findings are the same when those cannot be read or listed.
TEST_F(BookCheckTest, OnePageNeedsNoOtherPageNorAListingOfItsFolder) {
    WriteStartUpFiles();
    WriteLockablePages(root);
    const auto check       = [&] { return kit::CheckPages(root.string(), {"TEXTY\\P2"}); };
    const CheckResult open = check();
    ASSERT_TRUE(open.readable);
    ASSERT_EQ(open.pagesSeen, 1U);
    const std::optional<CheckResult> locked = WithOtherPagesLocked<CheckResult>(root, check);
    if (!locked) GTEST_SKIP() << "a folder of mode 111 can still be listed here";
    EXPECT_TRUE(locked->readable);
    EXPECT_EQ(locked->pagesSeen, 1U);
    EXPECT_EQ(Reduced(*locked), Reduced(open));
    // The link back to the page itself, in small letters, is found as the same page.
    EXPECT_EQ(std::count_if(open.findings.begin(), open.findings.end(),
                            [](const Finding& f) { return f.kind == "page-missing"; }),
              3);
}

}  // namespace
}  // namespace ctecka::testing
