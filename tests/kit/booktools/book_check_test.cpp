// ctecka-kit check on small books, one fault each: every finding with its file and place.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/booktools/book_check.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

using kit::CheckResult;
using kit::Finding;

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
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kTwoByTwo = PictureFile(2, 2, {1, 2, 3, 4});

class PageFindings : public BookCheckTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageFindings, AreReportedAtTheirPlace) {
    WriteStartUpFiles();
    for (const auto& [path, contents] : GetParam().files) WriteFile(path, contents);
    const CheckResult result = Check();
    EXPECT_EQ(Reduced(result), GetParam().expected);
    EXPECT_EQ(kit::CheckExitCode(result), GetParam().expected.empty() ? 0 : 1);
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
        PageCase{"an_empty_line_leaves_a_cr_in_a_cell",
                 {{"MENU.BRT", "A\r\n\r\nB"}},
                 {{"no-glyph", "MENU.BRT", 3, 0, 1}}},
        // The line break at the end of a text file leaves the end-of-file value to be drawn; it
        // is no byte of the file and draws nothing, so it is no finding. Neither is a letter
        // drawn with its base letter's glyph.
        PageCase{"usual_end_of_a_text_file", {{"MENU.BRT", "A\xD4\r\n"}}, {}},
        PageCase{"text_past_row_13",
                 {{"MENU.BRT", "#e#e#e#e#e#e#e#e#e#e#e#e#e" + std::string(39, 'x') + "yz"}},
                 {{"past-row-13", "MENU.BRT", 65, 14, 0}}},
        PageCase{"pictures_past_the_edges",
                 {{"MENU.BRT", "#oW#310#50##oW#0#199##oW#0#0##oW#-1#0#"},
                  {"OBRAZKY/W", PictureFile(20, 2, std::vector<std::uint8_t>(40, 1))}},
                 {{"picture-edge", "MENU.BRT", 0, 0, 0},
                  {"picture-edge", "MENU.BRT", 11, 0, 0},
                  {"picture-edge", "MENU.BRT", 29, 0, 0}}},
        PageCase{"picture_shorter_than_its_header",
                 {{"MENU.BRT", "#oS#0#0#"}, {"OBRAZKY/S", PictureFile(2, 2, {1})}},
                 {{"picture-short", "MENU.BRT", 0, 0, 0}}},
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
                    1}),
    [](const ::testing::TestParamInfo<StartUpCase>& c) { return c.param.name; });

TEST_F(BookCheckTest, PaletteLinesAreCountedAsThePaletteReaderReadsThem) {
    WriteStartUpFiles();
    WriteFile("FONT.PAL", PaletteLines(24, "\r") + "1 2 3");
    WriteFile("GRAFIKA.PAL", PaletteLines(230, "\n") + "1 2 3\x1a");
    EXPECT_EQ(Check().findings.size(), 0u);
}

TEST_F(BookCheckTest, AFolderThatCannotBeOpenedCannotBeRead) {
    kit::Progress quiet(false, stderr);
    const CheckResult result = kit::CheckBook((root / "nothing-here").string(), quiet);
    EXPECT_EQ(kit::CheckExitCode(result), 2);
    EXPECT_EQ(Reduced(result), (std::vector<Found>{{"book-unreadable", "", {}, {}, {}}}));
}

}  // namespace
}  // namespace ctecka::testing
