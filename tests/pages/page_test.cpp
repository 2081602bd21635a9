/*
 * Checks what ShowPage leaves behind for small pages: character cells, picture pixels and link
 * slots. A test hands page bytes to Show and reads the result back from the shared machine. Each
 * letter looked up here leaves its own code as a pixel value in its cell, so 'A' is found again as
 * the value 'A', and pictures use small values that cannot be taken for letters. The machine
 * carries over from one Show to the next within a test, which is how the tests see what a new page
 * clears and what it keeps. A picture has to be written before the page that names it is shown.
 */
#include "pages/page.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/page_fixture.h"

namespace ctecka {
namespace {

using testing::ExitCodeOf;
using testing::PictureFile;
using namespace std::string_literals;

class ShowPageTest : public testing::PageTest {};

struct LayoutCase {
    const char* name;
    std::string page;
    // Rows beyond the listed ones are not compared.
    std::vector<std::string> rows;  // the text of rows 0, 1, ...
};

TEST_F(ShowPageTest, LaysOutTextLineEndsAndPlainHashes) {
    const std::string row39(39, 'a');
    // After a character at most one CR and then one LF are skipped, and the byte that follows is
    // drawn whatever it is. So in "A\r\n\r\nB" the second CR takes cell 1 and B lands in cell 2;
    // the row still reads "A" because its text ends at the first cell without a marker. A full row
    // has already wrapped, so a "#e" after it moves on from row 1 to row 2.
    const LayoutCase cases[] = {
        {"line end", "AB#eC", {"AB", "C"}},
        {"wraps at 39", row39 + "b", {row39, "b"}},
        {"line end after a full row leaves an empty row", row39 + "#eX", {row39, "", "X"}},
        {"CR LF takes no cell", "AB\r\nC\nD\rE", {"ABCDE"}},
        {"empty line leaves its second CR in a cell", "A\r\n\r\nB", {"A"}},
        {"two LF draw the second", "A\n\nB", {"A"}},
        {"## and #E are characters", "##x#Ey", {"##x#Ey"}},
        {"# at the end of a row wraps its second byte",
         std::string(38, 'a') + "#X",
         {std::string(38, 'a') + "#", "X"}},
        {"capital directive letters are text", "#T1a#O", {"#T1a#O"}},
    };
    for (const auto& c : cases) {
        Show(c.page);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(RowText(static_cast<int>(r)), c.rows[r]) << c.name << ", row " << r;
        }
    }
}

TEST_F(ShowPageTest, ACarriageReturnCellKeepsItsPlace) {
    Show("A\r\n\r\nB");
    EXPECT_EQ(CharacterAt(0, 0), 'A');
    EXPECT_EQ(CharacterAt(1, 0), 0);  // the CR, which has no glyph
    EXPECT_EQ(CharacterAt(2, 0), 'B');
    Show("A\n\nB");
    EXPECT_EQ(CharacterAt(2, 0), 'B');
}

TEST_F(ShowPageTest, ClearsTheVisibleScreenOnly) {
    machine.FrameWindow.fill(77);
    Show("");
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.begin() + 64000, 0),
              64000);
    // The screen is 320 * 200 = 64000 bytes of a 65536-byte window; the 1536 bytes behind it must
    // survive the clearing.
    EXPECT_EQ(std::count(machine.FrameWindow.begin() + 64000, machine.FrameWindow.end(), 77), 1536);
    for (const auto& slot : machine.LinkTable) EXPECT_EQ(slot.defined, 0);
}

TEST_F(ShowPageTest, LinkDirectivesDefineSlotsAndDrawNothing) {
    Show("#t3P2#X#t0#");
    EXPECT_EQ(machine.LinkTable[3].defined, 1);
    EXPECT_EQ(machine.LinkTable[3].target.View(), "P2");
    EXPECT_EQ(machine.LinkTable[0].defined, 1);
    EXPECT_EQ(machine.LinkTable[0].target.View(), "");
    EXPECT_EQ(RowText(0), "X");
    EXPECT_EQ(machine.LinkTable[5].defined, 0);
}

TEST_F(ShowPageTest, ALinkWithoutADigitDefinesNothingAndItsTargetBecomesText) {
    // The A is used up where the digit should be, so reading resumes at B and the "#" meant to
    // close the target starts "#e".
    Show("#tAB#eC");
    for (const auto& slot : machine.LinkTable) EXPECT_EQ(slot.defined, 0);
    EXPECT_EQ(RowText(0), "B");
    EXPECT_EQ(RowText(1), "C");
}

TEST_F(ShowPageTest, ASecondLinkRightAfterTheFirstIsReadAsText) {
    // The "#" that closes the first target is consumed, so "t1Y" is text and its "#" is last.
    Show("#t1X#t1Y#");
    EXPECT_EQ(machine.LinkTable[1].target.View(), "X");
    EXPECT_EQ(RowText(0), "t1Y#");
}

TEST_F(ShowPageTest, ASlotDefinedTwiceKeepsTheLaterTarget) {
    Show("#t1X##t1Y#");
    EXPECT_EQ(machine.LinkTable[1].target.View(), "Y");
}

TEST_F(ShowPageTest, TargetsKeepEveryByteUpToTheirLimit) {
    Show("#t2A\r\nB #");
    EXPECT_EQ(machine.LinkTable[2].target.View(), "A\r\nB ");
    // The 45 bytes over the limit are dropped but still read up to the closing "#"; otherwise they
    // would show up as text before Z.
    Show("#t4" + std::string(300, 'x') + "#Z");
    EXPECT_EQ(machine.LinkTable[4].target.View(), std::string(255, 'x'));
    EXPECT_EQ(RowText(0), "Z");
}

TEST_F(ShowPageTest, ANewPageClearsFlagsButKeepsOldTargets) {
    Show("#t5OLD#");
    Show("text");
    EXPECT_EQ(machine.LinkTable[5].defined, 0);
    // The old target stays readable, so only the defined flag tells whether a slot belongs to the
    // page shown.
    EXPECT_EQ(machine.LinkTable[5].target.View(), "OLD");
}

TEST_F(ShowPageTest, DirectivesCutOffByTheEndOfTheFileTakeNoEffect) {
    Show("#t1abc");
    EXPECT_EQ(machine.LinkTable[1].defined, 0);
    Show("AB#oNOPE#1");  // the missing picture is never opened
    EXPECT_EQ(RowText(0), "AB");
    EXPECT_TRUE(host.EventsStartingWith("open-failed").empty());
    // A byte 26 inside a directive is part of it, not its end: the x text "1", 26 does not
    // parse, so the picture is drawn at x 0.
    WriteFile("OBRAZKY/P", PictureFile(1, 1, {9}));
    Show("#oP#1\x1A#2#");
    EXPECT_EQ(Pixel(0, 2), 9);
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.end(), 9), 1);
}

struct PictureCase {
    std::string directive;
    std::uint16_t x;
    std::uint16_t y;
};

TEST_F(ShowPageTest, PictureDirectivesDrawAtTheirPositionAndLeaveTheCursor) {
    WriteFile("OBRAZKY/PIC", PictureFile(1, 1, {9}));
    // A number may have leading spaces, a sign or "$" for hexadecimal, but any stray byte after
    // it, even a space, makes the whole value 0. Results are kept to 16 bits: -1 becomes 65535 and
    // 70000 becomes 70000 - 65536 = 4464.
    const PictureCase cases[] = {
        {"#oPIC#10#20#", 10, 20},  {"#oPIC# 10#2a#", 10, 0}, {"#oPIC#10 #20#", 0, 20},
        {"#oPIC#-1#0#", 65535, 0}, {"#oPIC#$10#+3#", 16, 3}, {"#oPIC#70000#0#", 4464, 0},
    };
    for (const auto& c : cases) {
        Show("A" + c.directive + "B");
        EXPECT_EQ(machine.FrameWindow[PixelOffset(c.x, c.y)], 9) << c.directive;
        EXPECT_EQ(RowText(0), "AB") << c.directive;
    }
}

TEST_F(ShowPageTest, PicturesAndTextDrawInFileOrder) {
    WriteFile("OBRAZKY/FULL", PictureFile(16, 16, std::vector<std::uint8_t>(256, 5)));
    // Value 0 is transparent: the first pixel of HOLE lets the 5 of FULL show through, the second
    // paints 6.
    WriteFile("OBRAZKY/HOLE", PictureFile(2, 1, {0, 6}));
    Show("a#oFULL#0#0##oHOLE#0#3#");
    EXPECT_EQ(Pixel(0, 3), 5);  // the later picture covers the glyph's marker pixel
    EXPECT_EQ(Pixel(1, 3), 6);
    Show("#oFULL#0#0#a");
    EXPECT_EQ(Pixel(0, 3), 'a');  // the later glyph covers the picture
    EXPECT_EQ(Pixel(1, 3), 5);
}

TEST_F(ShowPageTest, RowsPastThirteenLandByTheAddressRule) {
    // 14 * 39 characters fill rows 0 to 13, so the next one opens row 14 at 14 * 14 = 196.
    std::string page(14 * 39, 'a');
    page += "A#t7LATE#";
    Show(page);
    EXPECT_EQ(machine.LinkTable[7].defined, 1);
    // Row 14 starts at pixel row 196: the capital A (offset 0) at column 0 is at y = 196.
    EXPECT_EQ(Pixel(0, 196), 'A');
    std::string further(15 * 39, 'a');
    further += "B";
    Show(further);
    // Row 15 starts at y = 210 = 65536/320 ... wrapped: offset 210 * 320 mod 65536 = 1664.
    EXPECT_EQ(machine.FrameWindow[(210 * 320) % 65536], 'B');
}

TEST_F(ShowPageTest, EmptyPageDrawsOnlyTheEndValue) {
    Show("");
    EXPECT_EQ(std::count(machine.FrameWindow.begin(), machine.FrameWindow.begin() + 64000, 0),
              64000);
    EXPECT_EQ(OpenStreamCount(), 0);
}

TEST_F(ShowPageTest, AByteTwentySixEndsThePageWhereTheEndTestMeetsIt) {
    // The literal is split because C and D are hexadecimal digits and would otherwise be taken
    // into the \x escape.
    Show(
        "AB\x1A"
        "CD");
    EXPECT_EQ(RowText(0), "AB");
    // Read by a line-break skip it is an ordinary byte, and the page goes on.
    Show(
        "A\r\x1A"
        "C");
    EXPECT_EQ(CharacterAt(0, 0), 'A');
    EXPECT_EQ(CharacterAt(2, 0), 'C');
}

TEST_F(ShowPageTest, MissingPageEndsInTextModeBeforeTouchingAnything) {
    Show("#t1X#");
    machine.FrameWindow.fill(3);
    EXPECT_EQ(ExitCodeOf([] { ShowPage("TEXTY\\NOPE"); }), 1);
    EXPECT_EQ(host.ConsoleOutput(), "\nCHYBA! Textovy soubor TEXTY\\NOPE nelze otevrit!\n");
    EXPECT_EQ(machine.CurrentVideoMode, VideoMode::Text);
    // The link and the pixels of the earlier page survive because the file is opened before flags
    // and screen are cleared.
    EXPECT_EQ(machine.LinkTable[1].defined, 1);
    EXPECT_EQ(machine.FrameWindow[100], 3);
}

TEST_F(ShowPageTest, MissingPictureEndsThePageWithItsOwnMessage) {
    // All three fields are closed here, so the picture is really opened, unlike in the cut-off
    // "#oNOPE#1".
    EXPECT_EQ(ExitCodeOf([this] { Show("#oGONE#0#0#"); }), 1);
    EXPECT_EQ(host.ConsoleOutput(), "\nCHYBA! Soubor OBRAZKY\\GONE nelze otevrit!\n");
}

}  // namespace
}  // namespace ctecka
