/*
 * Checks how palette text becomes colour entries, byte by byte, and how entries are scaled for the
 * colour registers. The reading keeps its state in the machine, not in the stream, so the last
 * byte of one file can affect the first byte of the next. Tests therefore reset the machine
 * wherever a case must start fresh, and leave it alone where the carry-over is the point. An
 * observer that reports stored entries and skipped bytes is tested for what it tells and for not
 * disturbing the reading.
 */
#include "resources/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

class PaletteTest : public testing::BookTest {
  protected:
    // Reads `count` entries from a palette file holding `text`, from a fresh reading state.
    std::vector<PaletteEntry> Read(const std::string& text, int count) {
        WriteFile("P.PAL", text);
        TextStream stream;
        EXPECT_TRUE(stream.Open("P.PAL"));
        LoadPaletteRange(stream, 0, count - 1);
        return {machine.Palette.begin(), machine.Palette.begin() + count};
    }
    // Reads entry 0 from FONT.PAL and entries 1..last from GRAFIKA.PAL with one reading state.
    void ReadBothFiles(const std::string& font, const std::string& grafika, int last) {
        WriteFile("FONT.PAL", font);
        WriteFile("GRAFIKA.PAL", grafika);
        TextStream stream;
        ASSERT_TRUE(stream.Open("FONT.PAL"));
        LoadPaletteRange(stream, 0, 0);
        stream.Close();
        ASSERT_TRUE(stream.Open("GRAFIKA.PAL"));
        LoadPaletteRange(stream, 1, last);
    }
};

// The number of entries expected is also the number read, so extra entries in a case test reading
// beyond the text.
struct LineCase {
    const char* name;
    std::string text;
    std::vector<PaletteEntry> entries;
};

TEST_F(PaletteTest, LineEndsAndSeparators) {
    // A blue number whose CR or LF is the file's last byte comes out as 0, while one ended by the
    // end of the file is kept. Two spaces leave green empty, so blue gets "20 30", which is no
    // number and gives 0. Values keep their low 8 bits: 300 - 256 = 44, and -1 gives 255. Literals
    // are split after \x1A because a following digit would be taken into the escape.
    const LineCase cases[] = {
        {"CR LF", "10 20 30\r\n40 50 60\r\n", {{10, 20, 30}, {40, 50, 60}}},
        {"LF", "10 20 30\n40 50 60\n", {{10, 20, 30}, {40, 50, 0}}},
        {"LF, no final line end", "10 20 30\n40 50 60", {{10, 20, 30}, {40, 50, 60}}},
        {"CR only loses the next line's first byte", "1 2 3\r123 4 5\r", {{1, 2, 3}, {23, 4, 0}}},
        {"ends after CR", "1 2 3\r", {{1, 2, 0}}},
        {"ends after a space", "1 2 3 ", {{1, 2, 0}}},
        {"two spaces", "10  20 30\r\n", {{10, 0, 0}}},
        {"space after blue", "1 2 3 \r\n", {{1, 2, 0}}},
        {"spaces before blue", "1 2   3\r\n", {{1, 2, 3}}},
        {"tab is no separator", "1\t2 3 4\r\n", {{0, 3, 4}}},
        {"short last line", "1 2 3\r\n4 5", {{1, 2, 3}, {4, 5, 0}, {0, 0, 0}}},
        {"low 8 bits", "300 -1 x\r\n", {{44, 255, 0}}},
        {"hex", "$10 $ff -$1\r\n", {{16, 255, 255}}},
        {"26 at the end", "1 2 3\x1A\x1A\x1A", {{1, 2, 3}, {0, 0, 0}}},
        {"26 inside a number",
         "1 2\x1A"
         "5 3\r\n",
         {{1, 0, 3}}},
        {"empty file", "", {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
        // Without the reset, a case ending in CR would make the next one lose its first byte.
        ResetMachine();
        EXPECT_EQ(Read(c.text, static_cast<int>(c.entries.size())), c.entries) << c.name;
    }
}

// The skip is meant for the LF of a CR LF pair, but that LF stayed behind in the closed file. So
// the 2 of "200" is lost and red becomes 0.
TEST_F(PaletteTest, ReadingStateCarriesFromOneFileToTheNext) {
    // A CR that ends the last number of the first file skips the first byte of the second.
    ReadBothFiles("1 2 3\r\n", "200 0 0\r\n7 8 9\r\n", 2);
    EXPECT_EQ(machine.Palette[1], (PaletteEntry{0, 0, 0}));  // red read from "00"
    EXPECT_EQ(machine.Palette[2], (PaletteEntry{7, 8, 9}));
}

TEST_F(PaletteTest, FirstFileEndingWithoutCrSkipsNothing) {
    for (const std::string ending : {"1 2 3\n", "1 2 3"}) {
        ResetMachine();
        ReadBothFiles(ending, "200 0 0\r\n", 1);
        EXPECT_EQ(machine.Palette[1].red, 200) << ending;
    }
}

// What the palette observer is told, one line an event: "skip 6 0x0A", "skip 0 past the end",
// "1 = 4 5 6", "2 = 0 0 0 past the end".
class WatchedPaletteTest : public PaletteTest {
  protected:
    void SetUp() override { SetPaletteObserver(Record, &told); }
    // Static, as the observer is a plain function; the list to fill comes in through context. A
    // skipped byte is told by offset and code, an entry by index and colours.
    static void Record(const PaletteEvent& event, void* context) {
        std::string line;
        if (event.kind == PaletteEvent::Kind::Skipped) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", event.code);
            line = "skip " + std::to_string(event.offset) + " " + code;
        } else {
            line = std::to_string(event.index) + " = " + std::to_string(event.entry.red) + " " +
                   std::to_string(event.entry.green) + " " + std::to_string(event.entry.blue);
        }
        if (event.pastEnd) line += " past the end";
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    }
    // ResetMachine leaves this list alone, so tests that read more than once clear it themselves.
    std::vector<std::string> told;
};

TEST_F(WatchedPaletteTest, TellsEachEntryStoredAndEachByteSkipped) {
    struct Case {
        const char* name;
        std::string text;
        int count;
        std::vector<std::string> told;
    };
    // A skip is told just before the entry that follows it, as it happens when the next reading
    // begins: in "CR LF" the LFs are at offsets 6 and 13. An entry counts as past the end only if
    // no byte of the file went into it, so the incomplete "4 5" does not.
    const Case cases[] = {
        {"CR LF",
         "1 2 3\r\n4 5 6\r\n",
         3,
         {"0 = 1 2 3", "skip 6 0x0A", "1 = 4 5 6", "skip 13 0x0A", "2 = 0 0 0 past the end"}},
        {"CR only loses the next line's first byte",
         "1 2 3\r123 4 5\r",
         2,
         {"0 = 1 2 3", "skip 6 0x31", "1 = 23 4 0"}},
        {"a last line without its end, then nothing",
         "1 2 3\n4 5",
         3,
         {"0 = 1 2 3", "1 = 4 5 0", "2 = 0 0 0 past the end"}},
        {"a run of 26 ends the data",
         "1 2 3\x1A\x1A\x1A",
         3,
         {"0 = 1 2 3", "1 = 0 0 0 past the end", "2 = 0 0 0 past the end"}},
        // Numbers left empty by a space, or holding a 26 that is followed by more data, are
        // read from bytes of the file.
        {"empty numbers inside the data", " 1 2\r\n", 1, {"0 = 0 1 2"}},
        {"three empty numbers inside the data", "  \r\n", 1, {"0 = 0 0 0"}},
        {"26 inside a number",
         "1 2\x1A"
         "5 3\r\n",
         1,
         {"0 = 1 0 3"}},
        {"empty file", "", 2, {"0 = 0 0 0 past the end", "1 = 0 0 0 past the end"}},
    };
    for (const auto& c : cases) {
        ResetMachine();
        // Set anew after every reset, so the case does not depend on the observer surviving it.
        SetPaletteObserver(Record, &told);
        told.clear();
        Read(c.text, c.count);
        EXPECT_EQ(told, c.told) << c.name;
    }
}

// Offsets count from the start of the file being read, so the 2 (0x32) is at 0. In an empty second
// file the skip meets the end, which reads as 26, and is still told.
TEST_F(WatchedPaletteTest, TellsTheByteSkippedAtTheStartOfTheSecondFile) {
    ReadBothFiles("1 2 3\r\n", "200 0 0\r\n", 1);
    EXPECT_EQ(told, (std::vector<std::string>{"0 = 1 2 3", "skip 0 0x32", "1 = 0 0 0"}));
    ResetMachine();
    SetPaletteObserver(Record, &told);
    told.clear();
    ReadBothFiles("1 2 3\r\n", "", 1);
    EXPECT_EQ(told, (std::vector<std::string>{"0 = 1 2 3", "skip 0 0x1A past the end",
                                              "1 = 0 0 0 past the end"}));
}

TEST_F(WatchedPaletteTest, WatchingChangesNothingOfWhatIsRead) {
    // Mixes a lone CR, a double space, a bare LF, a 26 before more data, hex, negative and too
    // large numbers. Eight entries are more than its lines, so reading past the end is covered
    // too.
    const std::string text =
        "1 2 3\r123 4 5\r\n6  7 8\n\x1A"
        "9 10 11\r\n$1F -2 300\x1A\x1A";
    const std::vector<PaletteEntry> watched = Read(text, 8);
    // Copied into a string because the view shows the machine's own text, which the second reading
    // overwrites.
    const std::string lastNumber(machine.PaletteReading.numberText.View());
    const std::uint8_t lastByte = machine.PaletteReading.lastByte;
    // The second reading counts as unwatched because the observer is not set again after this
    // reset.
    ResetMachine();
    const std::vector<PaletteEntry> unwatched = Read(text, 8);
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(watched, unwatched);
    EXPECT_EQ(machine.PaletteReading.numberText.View(), lastNumber);
    EXPECT_EQ(machine.PaletteReading.lastByte, lastByte);
}

TEST(ScaleComponent, MatchesDivisionByFourRoundedHalfToEven) {
    for (int v = 0; v < 256; ++v) {
        const auto expected = static_cast<int>(std::nearbyint(v / 4.0));
        EXPECT_EQ(ScaleComponent(static_cast<std::uint8_t>(v)), expected) << v;
    }
    // Exact halves go to the even neighbour: 2 / 4 = 0.5 gives 0, 6 / 4 = 1.5 gives 2, 10 / 4 =
    // 2.5 gives 2. Written out, these hold whatever rounding mode nearbyint uses above.
    EXPECT_EQ(ScaleComponent(2), 0);
    EXPECT_EQ(ScaleComponent(6), 2);
    EXPECT_EQ(ScaleComponent(10), 2);
    EXPECT_EQ(ScaleComponent(14), 4);
    EXPECT_EQ(ScaleComponent(254), 64);
    EXPECT_EQ(ScaleComponent(255), 64);
}

TEST(ProgramPalette, SendsEveryEntryScaled) {
    testing::FakeHost host;
    machine.Palette[0]   = {1, 2, 3};
    machine.Palette[100] = {252, 253, 254};
    machine.Palette[255] = {255, 10, 14};
    ProgramPalette();
    EXPECT_EQ(machine.DacRegisters[0], (DacRegister{0, 0, 1}));
    EXPECT_EQ(machine.DacRegisters[100], (DacRegister{63, 63, 64}));
    EXPECT_EQ(machine.DacRegisters[255], (DacRegister{64, 2, 4}));
}

}  // namespace
}  // namespace ctecka
