// Colour lists, the palette files written from them, and reading them back as the reader does.

#include "kit/make/palette_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::kit {
namespace {

TEST(ColourList, ReadsNumbersHexCommentsAndBlankLines) {
    const ColourList list =
        ParseColourList("; the background\n10 14 38 ; navy\n\n#FFa000\r\n  0\t0 0  \n");
    ASSERT_EQ(list.error, "");
    EXPECT_EQ(list.colours, (std::vector<PaletteEntry>{{10, 14, 38}, {255, 160, 0}, {0, 0, 0}}));
}

TEST(ColourList, NamesTheLineOfABadColour) {
    for (const char* bad : {"1 2", "1 2 3 4", "256 0 0", "#12345", "#12345g", "red", "-1 0 0"}) {
        const ColourList list = ParseColourList(std::string("0 0 0\n") + bad + "\n");
        EXPECT_NE(list.error.find("line 2"), std::string::npos) << bad << ": " << list.error;
    }
}

TEST(PaletteFile, LinesEndInCrLfExceptTheLast) {
    EXPECT_EQ(FormatPaletteFile({{1, 2, 3}, {40, 50, 60}, {252, 0, 7}}),
              "1 2 3\r\n40 50 60\r\n252 0 7");
    EXPECT_EQ(FormatPaletteFile({}), "");
}

TEST(PaletteFile, ShownColourIsWhatTheColourRegistersShow) {
    EXPECT_EQ(ShownColour({252, 128, 3}), (PaletteEntry{255, 130, 4}));
    EXPECT_EQ(ShownColour({254, 255, 253}), (PaletteEntry{0, 0, 255}));
    EXPECT_TRUE(HasDarkenedComponent({0, 254, 0}));
    EXPECT_FALSE(HasDarkenedComponent({253, 253, 253}));
}

std::vector<PaletteEntry> Ramp(int count, int seed) {
    std::vector<PaletteEntry> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back({static_cast<std::uint8_t>((i * 7 + seed) % 256),
                           static_cast<std::uint8_t>((i * 13 + seed) % 256),
                           static_cast<std::uint8_t>((i * 29 + seed) % 256)});
    }
    return colours;
}

class PaletteRoundTrip : public testing::BookTest {};

TEST_F(PaletteRoundTrip, TheReaderReadsBothFilesBackExactly) {
    const auto font     = Ramp(25, 3);
    const auto pictures = Ramp(231, 100);
    WriteFile("FONT.PAL", FormatPaletteFile(font));
    WriteFile("GRAFIKA.PAL", FormatPaletteFile(pictures));
    // As start-up reads them: one reading state across both files.
    TextStream stream;
    ASSERT_TRUE(stream.Open("FONT.PAL"));
    LoadPaletteRange(stream, 0, 24);
    stream.Close();
    ASSERT_TRUE(stream.Open("GRAFIKA.PAL"));
    LoadPaletteRange(stream, 25, 255);
    stream.Close();
    EXPECT_TRUE(std::equal(font.begin(), font.end(), machine.Palette.begin()));
    EXPECT_TRUE(std::equal(pictures.begin(), pictures.end(), machine.Palette.begin() + 25));
}

TEST_F(PaletteRoundTrip, ReadPaletteFileGivesTheColoursOfTheRangeAsked) {
    const auto pictures = Ramp(231, 9);
    WriteFile("GRAFIKA.PAL", FormatPaletteFile(pictures));
    const PaletteRead read = ReadPaletteFile((root / "GRAFIKA.PAL").string(), 25, 255);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.colours, pictures);
    // A file with fewer lines gives 0 for the rest, as the reader does.
    WriteFile("SHORT.PAL", "1 2 3\r\n4 5 6\r\n");
    const PaletteRead shorter = ReadPaletteFile((root / "SHORT.PAL").string(), 0, 2);
    EXPECT_EQ(shorter.colours, (std::vector<PaletteEntry>{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}}));
    EXPECT_NE(ReadPaletteFile((root / "NONE.PAL").string(), 0, 0).error, "");
    EXPECT_NE(ReadPaletteFile((root / "SHORT.PAL").string(), 3, 2).error, "");
    EXPECT_NE(ReadPaletteFile((root / "SHORT.PAL").string(), 250, 256).error, "");
}

// A palette file named on the command line is the user's own, opened as the path it is: the
// rules of a book's names (no drive letter, "\\" between folders, 79 bytes, any letter case,
// no link out of its folder) are not applied to it. Only a regular file is read.
TEST_F(PaletteRoundTrip, ReadPaletteFileOpensThePathAsItIs) {
    const std::string longName = std::string(100, 'n') + ".pal";
    for (const std::string& file :
         {std::string("C:colours.pal"), std::string("back\\slash.pal"), longName,
          std::string("elsewhere/X.PAL"), std::string("UPPER.PAL")}) {
        WriteFile(file, "1 2 3");
    }
    std::filesystem::create_directories(root / "sub" / "folder.pal");
    std::filesystem::create_symlink("../elsewhere/X.PAL", root / "sub" / "linked.pal");
    ASSERT_EQ(mkfifo((root / "fifo.pal").c_str(), 0600), 0);
    struct Case {
        std::string path;   // in the folder of the test
        std::string error;  // after the path; empty when colour 0 is read as 1 2 3
    };
    const Case cases[] = {
        {"C:colours.pal", ""},
        {"back\\slash.pal", ""},
        {longName, ""},
        {"sub/linked.pal", ""},
        {"sub/../elsewhere/X.PAL", ""},
        {"upper.pal", ": cannot open: No such file or directory"},
        {"fifo.pal", ": not a regular file"},
        {"sub/folder.pal", ": not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string path = (root / c.path).string();
        const PaletteRead read = ReadPaletteFile(path, 0, 0);
        EXPECT_EQ(read.error, c.error.empty() ? "" : path + c.error) << c.path;
        if (c.error.empty()) {
            EXPECT_EQ(read.colours, (std::vector<PaletteEntry>{{1, 2, 3}})) << c.path;
        }
    }
}

// Reading a palette file elsewhere is done in a machine of its own: the book open before, its
// tables and its host are all still there afterwards.
TEST_F(PaletteRoundTrip, ReadPaletteFileLeavesTheMachineAsItWas) {
    WriteFile("TEXTY/P", "x");
    machine.Palette[3] = {7, 8, 9};
    const std::filesystem::path elsewhere =
        std::filesystem::temp_directory_path() / ("ctecka-elsewhere-" + std::to_string(getpid()));
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "X.PAL") << "1 2 3\r\n";
    const int bookRoot = wiring.book.Fd();
    ASSERT_EQ(ReadPaletteFile((elsewhere / "X.PAL").string(), 0, 0).error, "");
    std::filesystem::remove_all(elsewhere);
    EXPECT_EQ(wiring.book.Fd(), bookRoot);
    EXPECT_EQ(ResolveBookName("texty\\p"), "TEXTY/P");
    EXPECT_EQ(machine.Palette[3], (PaletteEntry{7, 8, 9}));
    EXPECT_EQ(wiring.host, &host);
}

}  // namespace
}  // namespace ctecka::kit
