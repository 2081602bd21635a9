// ctecka-kit as an author runs it: the subcommands read and write real files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "hosts/png_file.h"
#include "support/png_fixture.h"
#include "support/run_process.h"
#include "support/sanitizer.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ReadWholeFile;
using testing::RunProcess;

using testing::kSanitized;
constexpr const char* kNoLimitUnderSanitizers =
    "AddressSanitizer reserves terabytes of address space for its shadow memory: no program of "
    "this build runs under an address-space limit";

// Runs ctecka-kit with `arguments` under an address-space limit of 512 MiB, or, in a build
// with the sanitizers, without one.
ProcessResult KitWithin512MiB(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {
        "/bin/sh", "-c", std::string(kSanitized ? "" : "ulimit -v 524288 && ") + "exec \"$@\"",
        "sh", CTECKA_KIT_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command);
}

class KitCommand : public ::testing::Test {
  protected:
    KitCommand() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-kit-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
    }
    ~KitCommand() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& contents) const {
        std::ofstream(dir / name, std::ios::binary) << contents;
    }
    static ProcessResult Kit(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), CTECKA_KIT_BINARY);
        return RunProcess(arguments);
    }

    fs::path dir;
};

TEST_F(KitCommand, PaletteWriteThenShowGivesTheListBack) {
    Write("list.txt", "; two colours\n1 2 3\n#fffe00\n");
    const ProcessResult write = Kit({"palette", "write", Path("list.txt"), Path("X.PAL")});
    EXPECT_EQ(write.exitCode, 0);
    EXPECT_NE(write.standardError.find("254 or 255"), std::string::npos) << "255 shows as 0";
    EXPECT_EQ(ReadWholeFile(Path("X.PAL")), "1 2 3\r\n255 254 0");
    const ProcessResult show =
        Kit({"palette", "show", Path("X.PAL"), "--first", "7", "--last", "9"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.standardOutput,
              "7 1 2 3\n8 0 0 0 ; the file has 255 254 0, and 254 and 255 show as 0\n9 0 0 0\n");
    EXPECT_NE(show.standardError.find("ends after 2 of the 3 colours"), std::string::npos)
        << show.standardError;
}

// Colours are numbered in messages as the screen numbers them, and a list that does not fill
// the book file it is written to is refused.
TEST_F(KitCommand, PaletteWriteNumbersColoursAsTheScreenDoes) {
    std::string pictureList;
    for (int i = 0; i < 231; ++i) pictureList += i == 1 ? "255 0 0\n" : "10 20 30\n";
    Write("pictures.txt", "; the pictures' colours\n" + pictureList);
    Write("font.txt", "0 0 0\n");
    fs::create_directories(dir / "b");
    const ProcessResult grafika =
        Kit({"palette", "write", Path("pictures.txt"), Path("b/grafika.pal")});
    EXPECT_EQ(grafika.exitCode, 0) << grafika.standardError;
    EXPECT_NE(grafika.standardError.find(Path("pictures.txt") +
                                         ": 1 colour of 231 has a component of 254 or 255, "
                                         "which the screen shows as 0; 252 is the brightest: "
                                         "colour 26 (line 3)\n"),
              std::string::npos)
        << grafika.standardError;
    struct Case {
        std::string list;
        std::string output;
        std::vector<std::string> extra;
        std::string error;  // empty when it is written
    };
    const Case cases[] = {
        {"font.txt", "FONT.PAL", {}, "has 1 colour; colours 0-24 take 25"},
        {"pictures.txt", "FONT.PAL", {}, "has 231 colours; colours 0-24 take 25"},
        {"font.txt", "GRAFIKA.PAL", {}, "has 1 colour; colours 25-255 take 231"},
        {"pictures.txt", "other.pal", {}, ""},
        {"pictures.txt",
         "other.pal",
         {"--first", "26"},
         "from colour 26 on, a palette holds 1 to 230"},
        {"empty.txt", "other.pal", {}, "has 0 colours"},
    };
    Write("empty.txt", "; nothing\n");
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"palette", "write", Path(c.list), Path(c.output)};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const ProcessResult run = Kit(arguments);
        EXPECT_EQ(run.exitCode, c.error.empty() ? 0 : 1) << c.list << " " << c.output;
        EXPECT_EQ(fs::exists(Path(c.output)), c.error.empty()) << c.output;
        if (!c.error.empty()) {
            EXPECT_NE(run.standardError.find(c.error), std::string::npos)
                << c.list << " " << c.output << ": " << run.standardError;
        }
        fs::remove(Path(c.output));
    }
}

// The palette of a picture holds the pictures' colours: the font's file in its place, or a
// file that ends before the last colour, is refused before anything is written.
TEST_F(KitCommand, PictureRefusesAPaletteWithoutThePicturesColours) {
    ASSERT_EQ(WriteRgbPng(Path("in.png"), 1, 1, std::vector<std::uint8_t>{250, 0, 0}), "");
    std::string font;
    for (int i = 0; i < 25; ++i) font += std::string(i > 0 ? "\r\n" : "") + "1 2 3";
    Write("FONT.PAL", font);
    Write("copy.pal", font);
    const struct {
        std::string palette;
        std::string error;
    } cases[] = {
        {"FONT.PAL",
         "holds the font's colours 0-24; the pictures' colours 25-255 are in "
         "GRAFIKA.PAL"},
        {"copy.pal", "ends after 25 of the 231 colours 25-255"},
    };
    for (const auto& c : cases) {
        const ProcessResult run =
            Kit({"picture", "--palette", Path(c.palette), Path("in.png"), Path("OUT")});
        EXPECT_EQ(run.exitCode, 1) << c.palette;
        EXPECT_NE(run.standardError.find(c.error), std::string::npos) << run.standardError;
        EXPECT_FALSE(fs::exists(Path("OUT"))) << c.palette;
    }
}

TEST_F(KitCommand, PictureMapsAPngOntoThePalette) {
    Write("G.PAL", "0 0 0\r\n252 0 0\r\n0 0 252");
    // Red, dark blue, black: colours 26, 27 and 25 when the palette gives 25-27.
    const std::vector<std::uint8_t> rgb = {250, 10, 0, 0, 0, 200, 5, 5, 5};
    ASSERT_EQ(WriteRgbPng(Path("in.png"), 3, 1, rgb), "");
    const ProcessResult run = Kit(
        {"picture", "--palette", Path("G.PAL"), "--last", "27", Path("in.png"), Path("OUT.OBR")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(ReadWholeFile(Path("OUT.OBR")), std::string("\0\3\0\1\x1a\x1b\x19", 7));
}

// A PNG of a few bytes may claim any size: one larger than a picture may be is refused, with
// its size and the limit, before memory is taken for its pixels.
TEST_F(KitCommand, PictureRefusesAPngLargerThanAPictureMayBe) {
    Write("G.PAL", "0 0 0\r\n252 0 0");
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        const char* error;
    };
    const Case cases[] = {
        {32767, 32767, "32767 x 32767 pixels, more than 16777216 in all\n"},
        {100000, 1, "100000 x 1 pixels, more than 65535 on a side\n"},
    };
    for (const Case& c : cases) {
        Write("huge.png", testing::PngClaiming(c.width, c.height));
        const ProcessResult run = KitWithin512MiB({"picture", "--palette", Path("G.PAL"), "--last",
                                                   "26", Path("huge.png"), Path("OUT.OBR")});
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError, "ctecka-kit picture: " + Path("huge.png") + ": " + c.error);
        EXPECT_FALSE(fs::exists(Path("OUT.OBR")));
    }
    const ProcessResult help = Kit({"picture", "--help"});
    EXPECT_NE(help.standardOutput.find("at most 65535 pixels on a side"), std::string::npos)
        << help.standardOutput;
    EXPECT_NE(help.standardOutput.find("16777216 pixels in all"), std::string::npos);
}

TEST_F(KitCommand, FontWritesAWholeFontImage) {
    // A version 2 screen font with a single glyph, for "A": every other code is reported.
    std::string font("\x72\xb5\x4a\x86\0\0\0\0\x20\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\2\0\0\0\x08\0\0\0",
                     32);
    font += std::string(
        "\x81\x18"
        "A\xff",
        4);
    Write("one.psf", font);
    const ProcessResult run =
        Kit({"font", Path("one.psf"), Path("FONTY.OBR"), "--gradient", "3,4", "--shadow", "15"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("no glyph for 110 codes with a cell"), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find(" 64, 66, "), std::string::npos) << "all but A";
    EXPECT_EQ(fs::file_size(Path("FONTY.OBR")), 4U + 237U * 132U);
}

// A version 2 screen font of 8 x 2 pixels: each glyph its two rows and the characters its
// Unicode table gives it, in UTF-8.
std::string ScreenFont(const std::vector<std::pair<std::string, std::string>>& glyphs) {
    std::string font("\x72\xb5\x4a\x86\0\0\0\0\x20\0\0\0\1\0\0\0", 16);
    for (const std::uint32_t value : {static_cast<std::uint32_t>(glyphs.size()), 2U, 2U, 8U}) {
        for (int shift = 0; shift < 32; shift += 8) font += static_cast<char>(value >> shift);
    }
    for (const auto& [rows, characters] : glyphs) font += rows;
    for (const auto& [rows, characters] : glyphs) font += characters + "\xff";
    return font;
}

// A font whose Unicode table maps Czech letters to the glyphs of box-drawing characters, as
// Debian's Lat2-VGA14 does, is one warning naming the letters, from font and from build alike.
TEST_F(KitCommand, FontAndBuildNameTheLettersAFontDrawsAsBoxShapes) {
    const std::string font =
        ScreenFont({{"\x18\x18", "A"}, {"\xFF\x18", "┬ÉČ"}, {"\x1F\x18", "╔Ř"}});
    const std::string warning =
        "the font draws 3 letters with the glyphs it gives box-drawing or block "
        "characters, and the page shows those shapes: É as ┬, Č as ┬, Ř as ╔;";
    Write("vga.psf", font);
    const ProcessResult made = Kit({"font", Path("vga.psf"), Path("FONTY.OBR"), "--gradient", "3"});
    EXPECT_EQ(made.exitCode, 0) << made.standardError;
    fs::create_directories(dir / "src");
    Write("src/MENU.BRT", "Ahoj\n");
    Write("src/FONTY.OBR.psf", font);
    const ProcessResult built = Kit({"build", Path("src"), Path("book")});
    EXPECT_EQ(built.exitCode, 0) << built.standardError;
    for (const ProcessResult* run : {&made, &built}) {
        const std::size_t at = run->standardError.find(warning);
        EXPECT_NE(at, std::string::npos) << run->standardError;
        EXPECT_EQ(run->standardError.find(warning, at + 1), std::string::npos) << "said once";
    }
    // A font that maps the letters to glyphs of their own is no warning.
    Write("src/FONTY.OBR.psf",
          ScreenFont({{"\x18\x18", "A"}, {"\xFF\x18", "┬"}, {"\x7E\x18", "ÉČ"}}));
    const ProcessResult clean = Kit({"build", Path("src"), Path("book")});
    EXPECT_EQ(clean.standardError.find("box-drawing"), std::string::npos) << clean.standardError;
}

// A font's Unicode table may give a glyph a million characters in a few megabytes: what the
// font takes is bounded by what a font image holds, not by the table.
TEST_F(KitCommand, FontReadsALongUnicodeTableInBoundedMemory) {
    // One glyph of 8 x 256 pixels, for "A" and for 1 000 000 characters from U+10000 on.
    std::string font("\x72\xb5\x4a\x86\0\0\0\0\x20\0\0\0\1\0\0\0\1\0\0\0\0\1\0\0\0\1\0\0\x08\0\0\0",
                     32);
    font += std::string(256, '\x18');
    font += 'A';
    for (char32_t code = 0x10000; code < 0x10000 + 1000000; ++code) {
        font += {static_cast<char>(0xF0 | (code >> 18)),
                 static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (code & 0x3F))};
    }
    font += '\xff';
    Write("long.psf", font);
    const ProcessResult run =
        KitWithin512MiB({"font", Path("long.psf"), Path("FONTY.OBR"), "--gradient", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.substr(0, 300);
    EXPECT_NE(run.standardError.find("no glyph for 110 codes"), std::string::npos)
        << "all but A: " << run.standardError.substr(0, 300);
    EXPECT_EQ(fs::file_size(Path("FONTY.OBR")), 4U + 237U * 132U);
}

// Each message says what is wrong with what was given, naming it as it was given.
TEST_F(KitCommand, MessagesNameWhatWasGivenAndWhatIsWrong) {
    fs::create_directories(dir / "book" / "TEXTY");
    Write("book/MENU.BRT", "start");
    Write("empty.png", "");
    Write("G.PAL", "0 0 0");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"chek", "book"}, 64, "\"chek\" is no subcommand; did you mean \"check\"?"},
        {{"exprot"}, 64, "did you mean \"export\"?"},
        {{"frobnicate"}, 64, "\"frobnicate\" is no subcommand\nThe subcommands: "},
        {{"text", "book"}, 2, "book is a folder, not a page file; its start page is book/MENU.BRT"},
        {{"text", "book/TEXTY/NONE"}, 2, "cannot open the page book/TEXTY/NONE\n"},
        {{"check", "G.PAL"}, 2, "ctecka-kit check: G.PAL: "},
        {{"picture", "--palette", "G.PAL", "--last", "25", "empty.png", "O"},
         1,
         "empty.png: the file is empty, not a PNG"},
        {{"font", "f.psf", "o", "--gradient", "1-14"}, 64, "separated by commas"},
        {{"font", "f.psf", "o", "--gradient", "1,24"}, 64, "\"24\" is no colour 1-23"},
        {{"font", "f.psf", "o", "--gradient", "1", "--shadow", "30"}, 64, "--shadow"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                              dir.string(), CTECKA_KIT_BINARY};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunProcess(arguments);
        const std::string shown =
            c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << ": " << run.standardError;
        EXPECT_NE((run.standardError + run.standardOutput).find(c.message), std::string::npos)
            << shown << ": " << run.standardError << run.standardOutput;
    }
}

// show finds the kind of file by its name and the palettes in its book, and writes a PNG.
TEST_F(KitCommand, ShowDrawsEachKindOfBookFile) {
    const fs::path book = fs::path(CTECKA_DEMO_BOOK);
    fs::create_directories(dir / "loose");
    Write("loose/P.OBR", std::string("\0\3\0\2\x1e\x1e\x1e\x1e\x1e\x1e", 10));
    Write("loose/odd.pal", "255 0 0\r\n1 2 3");
    fs::create_directories(dir / "book" / "OBRAZKY");
    for (const char* palette : {"FONT.PAL", "GRAFIKA.PAL"}) {
        fs::copy_file(book / palette, dir / "book" / palette);
    }
    Write("book/OBRAZKY/P.OBR", std::string("\0\3\0\2\x1e\x1e\x1e\x1e\x1e\x1e", 10));
    fs::copy_file(book / "FONTY.OBR", dir / "book" / "FONTY.OBR");
    fs::create_directories(dir / "book" / "TEXTY");
    Write("book/MENU.BRT", "Start#oP.OBR#10#10#");
    Write("book/TEXTY/GONE", "#oNONE#0#0#");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        int width;  // of the PNG; 0 for none
        int height;
        std::string said;  // on standard output or standard error
    };
    const Case cases[] = {
        {{(book / "FONTY.OBR").string()}, 0, 808, 624, "the glyph cells of the font image"},
        {{(book / "GRAFIKA.PAL").string()}, 0, 648, 593, "colours 25-255"},
        {{(book / "FONT.PAL").string()}, 0, 648, 86, "colours 0-24"},
        {{Path("book/OBRAZKY/P.OBR")}, 0, 6, 4, "a picture of 3 x 2 pixels, 2 times its size"},
        {{Path("loose/P.OBR"), "--scale", "3"}, 0, 9, 6, "no GRAFIKA.PAL beside"},
        {{Path("loose/odd.pal")},
         0,
         648,
         47,
         "colour 0 shows as 0 0 0: the file has 255 0 0, and 254 and 255 show as 0"},
        {{Path("book/MENU.BRT")}, 0, 640, 400, "the screen of the page"},
        {{Path("book/TEXTY/GONE")}, 0, 640, 400, "warning: the reader ends on this page"},
        {{Path("book/TEXTY/NONE")}, 1, 0, 0, "cannot open the page TEXTY\\NONE"},
        {{Path("loose")}, 1, 0, 0, "is a folder"},
        {{Path("none.OBR")}, 1, 0, 0, "none.OBR: cannot open"},
    };
    for (const Case& c : cases) {
        fs::remove(Path("out.png"));
        std::vector<std::string> arguments = {"show", c.arguments[0], Path("out.png")};
        arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
        const ProcessResult run = Kit(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << ": " << run.standardError;
        EXPECT_NE((run.standardOutput + run.standardError).find(c.said), std::string::npos)
            << c.arguments[0] << ": " << run.standardOutput << run.standardError;
        RgbaImage image;
        if (c.width == 0) {
            EXPECT_FALSE(fs::exists(Path("out.png"))) << c.arguments[0];
            continue;
        }
        ASSERT_EQ(ReadRgbaPng(Path("out.png"), image), "") << c.arguments[0];
        EXPECT_EQ(image.width, c.width) << c.arguments[0];
        EXPECT_EQ(image.height, c.height) << c.arguments[0];
    }
}

// A page is shown as the reader shows it: the same screen as the start page of its export.
TEST_F(KitCommand, ShowDrawsAPageAsTheReaderShowsIt) {
    const fs::path demo = fs::path(CTECKA_DEMO_BOOK);
    const ProcessResult show =
        Kit({"show", (demo / "MENU.BRT").string(), Path("menu.png"), "--scale", "1"});
    ASSERT_EQ(show.exitCode, 0) << show.standardError;
    const ProcessResult site = Kit({"export", demo.string(), Path("site")});
    ASSERT_LE(site.exitCode, 1) << site.standardError;  // 1: written, with warnings
    RgbaImage shown;
    RgbaImage exported;
    ASSERT_EQ(ReadRgbaPng(Path("menu.png"), shown), "");
    ASSERT_EQ(ReadRgbaPng(Path("site/index.png"), exported), "");
    EXPECT_EQ(shown.width, 320);
    EXPECT_TRUE(shown.rgba == exported.rgba);
}

TEST_F(KitCommand, ReportsUnreadableFilesAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {.arguments = {}, .exitCode = 64},
        {.arguments = {"nonsense"}, .exitCode = 64},
        {.arguments = {"picture", "a.png"}, .exitCode = 64},
        {.arguments = {"picture", "--first", "0", "--palette", "p", "a", "b"}, .exitCode = 64},
        {.arguments = {"font", "f.psf", "o", "--gradient", "0"}, .exitCode = 64},
        {.arguments = {"palette", "show", Path("none.pal")}, .exitCode = 1},
        {.arguments = {"palette", "write", Path("none.txt"), Path("o.pal")}, .exitCode = 1},
        {.arguments = {"font", Path("none.psf"), Path("o"), "--gradient", "1"}, .exitCode = 1},
        {.arguments = {"--version"}, .exitCode = 0},
        {.arguments = {"font", "--help"}, .exitCode = 0},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Kit(c.arguments);
        std::string shown;
        for (const auto& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.standardError;
    }
}

// A palette file named on the command line is opened as the user's own path, from the folder
// the command runs in, however unlike a book's names it is.
TEST_F(KitCommand, PaletteFilesAreTheUsersOwnPaths) {
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "links");
    Write("work/C:colours.pal", "0 0 0\r\n252 0 0");
    fs::create_symlink("../work/C:colours.pal", dir / "links" / "linked.pal");
    ASSERT_EQ(WriteRgbPng(Path("in.png"), 1, 1, std::vector<std::uint8_t>{250, 0, 0}), "");
    for (const std::string palette : {"C:colours.pal", "../links/linked.pal"}) {
        const auto inWork = [&](std::vector<std::string> command) {
            std::vector<std::string> arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                                  Path("work"), CTECKA_KIT_BINARY};
            arguments.insert(arguments.end(), command.begin(), command.end());
            return RunProcess(arguments);
        };
        const ProcessResult show = inWork({"palette", "show", palette, "--last", "1"});
        EXPECT_EQ(show.exitCode, 0) << palette << ": " << show.standardError;
        EXPECT_EQ(show.standardOutput, "0 0 0 0\n1 252 0 0\n") << palette;
        const ProcessResult picture =
            inWork({"picture", "--palette", palette, "--last", "26", Path("in.png"), Path("P")});
        EXPECT_EQ(picture.exitCode, 0) << palette << ": " << picture.standardError;
        EXPECT_EQ(ReadWholeFile(Path("P")), std::string("\0\1\0\1\x1a", 5)) << palette;
    }
}

TEST_F(KitCommand, ExportWritesOnlyIntoAFolderOfItsOwn) {
    const std::string book = CTECKA_DEMO_BOOK;
    fs::create_directories(dir / "site");
    Write("site/notes.txt", "mine");
    const ProcessResult refused = Kit({"export", book, Path("site")});
    EXPECT_EQ(refused.exitCode, 2);
    // Last, after the note a build without the reader for the browser adds.
    EXPECT_TRUE(refused.standardError.ends_with(
        "ctecka-kit export: " + Path("site") +
        " holds files that export did not write, such as notes.txt: name a new or "
        "empty folder, or add --force to replace only export's own files there\n"))
        << refused.standardError;
    const ProcessResult forced = Kit({"export", "--force", book, Path("site")});
    EXPECT_EQ(forced.exitCode, 0) << forced.standardError;
    EXPECT_EQ(ReadWholeFile(Path("site/notes.txt")), "mine");
    EXPECT_TRUE(fs::is_regular_file(dir / "site" / "index.html"));
    const ProcessResult help = Kit({"export", "--help"});
    EXPECT_NE(help.standardOutput.find("--force"), std::string::npos) << help.standardOutput;
    EXPECT_NE(help.standardOutput.find(".ctecka-export"), std::string::npos) << help.standardOutput;
}

// Standard output that cannot be written is a failure with its reason, whichever program or
// subcommand wrote it, --help and --version among them.
TEST_F(KitCommand, OutputThatCannotBeWrittenIsAnError) {
    const std::string book = CTECKA_DEMO_BOOK;
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"ctecka-kit", {"check", book}},
        {"ctecka-kit", {"check", "--json", book}},
        {"ctecka-kit", {"text", book + "/MENU.BRT"}},
        {"ctecka-kit", {"text", "--links", book + "/MENU.BRT"}},
        {"ctecka-kit",
         {"palette", "show", book + "/GRAFIKA.PAL", "--first", "25", "--last", "255"}},
        {"ctecka-kit", {"export", book, Path("site")}},
        {"ctecka-kit", {"new", Path("kniha")}},
        {"ctecka-kit", {"--help"}},
        {"ctecka-kit", {"--version"}},
        {"ctecka-kit", {"build", "--help"}},
        {"ctecka", {"--help"}},
        {"ctecka", {"--version"}},
    };
    for (const Case& c : cases) {
        const std::string program =
            c.program == std::string("ctecka") ? CTECKA_BINARY : CTECKA_KIT_BINARY;
        std::vector<std::string> arguments = {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh",
                                              program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunProcess(arguments);
        const std::string what  = std::string(c.program) + " " + c.arguments[0];
        EXPECT_EQ(run.exitCode, 74) << what;
        EXPECT_NE(run.standardError.find(std::string(c.program) +
                                         ": cannot write the output: No space left on device"),
                  std::string::npos)
            << what << ": " << run.standardError;
    }
}

// Every file of a folder and what it holds ("folder" for a folder, "-> TARGET" for a link),
// hidden ones too, by its path inside.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            entries[name] = ReadWholeFile(entry.path().string());
        }
    }
    return entries;
}

// A 64 x 64 PNG of colours that hardly repeat, different for each `seed`.
void WriteNoisyPng(const std::string& path, std::uint32_t seed) {
    std::vector<std::uint8_t> rgb(64 * 64 * 3);
    for (std::uint8_t& byte : rgb) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    ASSERT_EQ(WriteRgbPng(path, 64, 64, rgb), "");
}

// A file that cannot be written whole, here as on a full disk (no file may grow past 2 KiB, as
// RLIMIT_FSIZE says, and SIGXFSZ is ignored, so the write fails with EFBIG), or a device that
// takes nothing: every program ends with 74 and says why, and the folder it was to write in is
// as it was, a book `build` or `new` was making absent or exactly as before.
TEST_F(KitCommand, AFileThatCannotBeWrittenEndsWith74AndLeavesTheFolderAsItWas) {
    const std::string book = CTECKA_DEMO_BOOK;
    fs::create_directories(dir / "src" / "TEXTY");
    fs::create_directories(dir / "src" / "OBRAZKY");
    Write("src/MENU.BRT", "Ahoj#t1P2#\n");
    Write("src/TEXTY/P2", "Dva\n");
    WriteNoisyPng(Path("src/OBRAZKY/A.OBR.png"), 1);
    WriteNoisyPng(Path("picture.png"), 2);
    std::string colours;
    for (int i = 0; i < 231; ++i) colours += "252 252 252\n";
    Write("colours.txt", colours);
    const std::string out = Path("out");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> before;  // makes what is in `out` before the run
        bool fullDisk;                 // else the file written is /dev/full
    };
    const auto nothing   = [] {};
    const auto builtBook = [&] {
        ASSERT_EQ(Kit({"build", Path("src"), out + "/book"}).exitCode, 0);
        // The next build makes a page and a picture again: the page would fit, the picture not.
        Write("src/TEXTY/P2", "Dva, znovu\n");
        WriteNoisyPng(Path("src/OBRAZKY/A.OBR.png"), 3);
    };
    const Case cases[] = {
        {"show", {"show", book + "/MENU.BRT", out + "/page.png"}, nothing, true},
        {"show to a device", {"show", book + "/GRAFIKA.PAL", "/dev/full"}, nothing, false},
        {"palette write",
         {"palette", "write", Path("colours.txt"), out + "/GRAFIKA.PAL"},
         nothing,
         true},
        {"palette write to a device",
         {"palette", "write", Path("colours.txt"), "/dev/full", "--first", "25"},
         nothing,
         false},
        {"picture",
         {"picture", Path("picture.png"), out + "/P.OBR", "--palette", book + "/GRAFIKA.PAL"},
         nothing,
         true},
        {"picture to a device",
         {"picture", Path("picture.png"), "/dev/full", "--palette", book + "/GRAFIKA.PAL"},
         nothing,
         false},
        {"font",
         {"font", std::string(CTECKA_DEMO_BOOK) + "/../src/FONTY.OBR.psf.gz", out + "/FONTY.OBR",
          "--gradient", "1,2,3"},
         nothing,
         true},
        {"new", {"new", out + "/kniha"}, nothing, true},
        {"new in an empty folder",
         {"new", out + "/kniha"},
         [&] { fs::create_directories(out + "/kniha"); },
         true},
        {"new --book", {"new", "--book", out + "/kniha"}, nothing, true},
        {"build", {"build", Path("src"), out + "/book"}, nothing, true},
        {"build again", {"build", Path("src"), out + "/book"}, builtBook, true},
        {"export", {"export", book, out + "/site"}, nothing, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(out);
        fs::create_directories(out);
        c.before();
        const auto before                  = Snapshot(out);
        std::vector<std::string> arguments = {
            "/bin/sh", "-c",
            c.fullDisk ? "trap '' XFSZ && ulimit -f 4 && exec \"$@\"" : "exec \"$@\"", "sh",
            CTECKA_KIT_BINARY};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunProcess(arguments);
        EXPECT_EQ(run.exitCode, 74) << c.name << ": " << run.standardError;
        const std::string reason  = c.fullDisk ? "File too large" : "No space left on device";
        const std::size_t message = run.standardError.find("cannot write ");
        EXPECT_NE(message, std::string::npos) << c.name << ": " << run.standardError;
        EXPECT_NE(run.standardError.find(reason, message), std::string::npos)
            << c.name << ": " << run.standardError;
        EXPECT_EQ(Snapshot(out), before) << c.name;
    }
}

// A page of many megabytes takes the book tools no more memory than a small one: each runs
// under an address-space limit of a fraction of what keeping the page's events would take.
TEST_F(KitCommand, ToolsReadALargePageInBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << kNoLimitUnderSanitizers;
    const fs::path book = dir / "book";
    fs::create_directories(book);
    for (const char* file : {"FONT.PAL", "GRAFIKA.PAL", "FONTY.OBR"}) {
        fs::copy_file(fs::path(CTECKA_DEMO_BOOK) / file, book / file);
    }
    // 20 MB of text: 500 000 lines of 38 cells, each ended by "#e".
    const std::string line = "Byl jednou jeden kral, ktery mel dceru#e";
    {
        std::ofstream page(book / "MENU.BRT", std::ios::binary);
        for (int i = 0; i < 500000; ++i) page << line;
    }
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string outputStart;
        std::size_t outputSize;
    };
    const std::string textLine = "Byl jednou jeden kral, ktery mel dceru\n";
    const Case cases[]         = {
                {{"check", book.string()},
                 1,
                 "MENU.BRT: byte 560, row 14, column 0: text runs past row 13",
                 0},
                {{"text", (book / "MENU.BRT").string()}, 0, textLine + textLine, 500000 * textLine.size()},
                {{"export", book.string(), Path("site")}, 0, "Wrote 1 page to", 0},
    };
    for (const Case& c : cases) {
        const ProcessResult run = KitWithin512MiB(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << ": " << run.standardError;
        EXPECT_TRUE(run.standardOutput.starts_with(c.outputStart))
            << c.arguments[0] << ": " << run.standardOutput.substr(0, 200);
        if (c.outputSize != 0) {
            EXPECT_EQ(run.standardOutput.size(), c.outputSize) << c.arguments[0];
        }
    }
    // The site holds the page's whole text.
    EXPECT_GT(fs::file_size(Path("site/index.html")), 500000 * textLine.size());
}

// The number of light pixels of a screenshot: the letters' colours.
std::size_t LitPixels(const std::string& png) {
    RgbaImage shot;
    if (!ReadRgbaPng(png, shot).empty()) return 0;
    std::size_t lit = 0;
    for (std::size_t at = 0; at < shot.rgba.size(); at += 4) {
        lit += shot.rgba[at] > 200 && shot.rgba[at + 1] > 200;
    }
    return lit;
}

// `new` makes a source folder and builds it once: the reader opens the built book and draws
// its start page and, by link 1, its first page; check finds nothing wrong; build takes the
// book's place from the settings, and `new --book` makes a ready-built book as it did.
TEST_F(KitCommand, NewMakesASourceFolderAndABookThatReadsAtOnce) {
    struct Case {
        std::vector<std::string> arguments;
        std::string book;  // the folder the reader opens
    };
    const Case cases[] = {
        {{"new", Path("kniha")}, Path("kniha.book")},
        {{"new", Path("hotova") + "/", "--book"}, Path("hotova")},
    };
    for (const Case& c : cases) {
        const ProcessResult made = Kit(c.arguments);
        ASSERT_EQ(made.exitCode, 0) << made.standardError;
        EXPECT_EQ(made.standardError, "") << c.book;
        for (const char* folder : {"TEXTY", "OBRAZKY"})
            EXPECT_TRUE(fs::is_directory(fs::path(c.book) / folder)) << c.book;
        const ProcessResult read = RunProcess(
            {CTECKA_BINARY, "--headless", "--keys", "", "--screenshot", Path("start.png"), c.book});
        EXPECT_EQ(read.exitCode, 0) << read.standardError;
        EXPECT_GT(LitPixels(Path("start.png")), 500U) << "the start page's text is drawn";
        const ProcessResult first = RunProcess({CTECKA_BINARY, "--headless", "--keys", "1",
                                                "--screenshot", Path("first.png"), c.book});
        EXPECT_EQ(first.exitCode, 0) << "link 1 opens the first page: " << first.standardError;
        EXPECT_GT(LitPixels(Path("first.png")), 300U);
        const ProcessResult check = Kit({"check", c.book});
        EXPECT_EQ(check.exitCode, 0) << check.standardOutput;
    }
    // The sources are UTF-8 and hold the demo book's font and colour lists, and a picture.
    const std::string start = ReadWholeFile(Path("kniha/MENU.BRT"));
    EXPECT_NE(start.find("Nová kniha"), std::string::npos);
    EXPECT_NE(start.find("ctecka-kit build kniha"), std::string::npos) << start;
    for (const char* file :
         {"FONTY.OBR.psf.gz", "FONT.PAL.txt", "GRAFIKA.PAL.txt", "OBRAZKY/POCITAC.OBR.png"}) {
        EXPECT_EQ(ReadWholeFile(Path("kniha/") + file),
                  ReadWholeFile(std::string(CTECKA_DEMO_BOOK) + "/../src/" + file))
            << file;
    }
    EXPECT_FALSE(fs::exists(dir / "kniha.book" / "ctecka-kit.ini"));
    // An edited page is built into the book its settings name.
    Write("kniha/TEXTY/PRVNI.BRT", "Upraveno#e\n#t0..\\MENU.BRT#0 zpět\n");
    const ProcessResult again = Kit({"build", Path("kniha")});
    EXPECT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(ReadWholeFile(Path("kniha.book/TEXTY/PRVNI.BRT")),
              "Upraveno#e\r\n#t0..\\MENU.BRT#0 zp\xD8t\r\n");
    EXPECT_FALSE(fs::exists(dir / "hotova.book"));
}

// Build's settings: the command line comes first, an unknown setting or a source without a
// book to build is a usage error.
TEST_F(KitCommand, BuildTakesWhatItsSettingsSayWhereTheCommandLineIsSilent) {
    fs::create_directories(dir / "src");
    Write("src/MENU.BRT", "Ahoj\n");
    const ProcessResult none = Kit({"build", Path("src")});
    EXPECT_EQ(none.exitCode, 64);
    EXPECT_NE(none.standardError.find("name the BOOK"), std::string::npos) << none.standardError;
    Write("src/ctecka-kit.ini", "# mine\nbook = ../b\ncolour = 3\n");
    const ProcessResult unknown = Kit({"build", Path("src")});
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_NE(unknown.standardError.find("ctecka-kit.ini: line 3: no setting colour"),
              std::string::npos)
        << unknown.standardError;
    Write("src/ctecka-kit.ini", "book = ../b\nfit = 10\n");
    EXPECT_EQ(Kit({"build", Path("src")}).exitCode, 64) << "a bad box from the settings";
    EXPECT_EQ(Kit({"build", "--fit", "64x64", Path("src")}).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(Path("b/MENU.BRT")), "Ahoj\r\n");
    EXPECT_EQ(Kit({"build", "--fit", "64x64", Path("src"), Path("c")}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "c" / "MENU.BRT"));
}

// `hyphenate = no` leaves a word that would be hyphenated whole on the next row.
TEST_F(KitCommand, BuildHyphenatesPagesUnlessItsSettingsSayNo) {
    fs::create_directories(dir / "src");
    Write("src/MENU.BRT", std::string(25, 'a') + " nejkrásnějšího\n");
    const std::string a25(25, 'a');
    struct Case {
        const char* settings;
        int exitCode;
        std::string page;  // code page 852
    };
    const Case cases[] = {
        {"book = ../b\n", 0, a25 + " nejkr\xA0sn\xD8j\xE7\xA1-ho\r\n"},
        {"book = ../b\nhyphenate = yes\n", 0, a25 + " nejkr\xA0sn\xD8j\xE7\xA1-ho\r\n"},
        {"book = ../b\nhyphenate = no\n", 0, a25 + "#enejkr\xA0sn\xD8j\xE7\xA1ho\r\n"},
        {"book = ../b\nhyphenate = maybe\n", 64, ""},
    };
    for (const Case& c : cases) {
        Write("src/ctecka-kit.ini", c.settings);
        const ProcessResult run = Kit({"build", Path("src")});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.settings << run.standardError;
        if (c.exitCode != 0) {
            EXPECT_NE(run.standardError.find("line 2: hyphenate takes yes or no"),
                      std::string::npos)
                << run.standardError;
            continue;
        }
        EXPECT_EQ(ReadWholeFile(Path("b/MENU.BRT")), c.page) << c.settings;
    }
}

TEST_F(KitCommand, NewRefusesAFolderThatHoldsSomething) {
    fs::create_directories(dir / "plna");
    Write("plna/x", "mine");
    fs::create_directories(dir / "prazdna.book");
    Write("prazdna.book/y", "mine");
    for (const char* name : {"plna", "prazdna"}) {
        const ProcessResult run = Kit({"new", Path(name)});
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_NE(run.standardError.find("not an empty folder"), std::string::npos) << name;
    }
    EXPECT_EQ(ReadWholeFile(Path("plna/x")), "mine");
    EXPECT_FALSE(fs::exists(dir / "plna" / "MENU.BRT"));
    EXPECT_FALSE(fs::exists(dir / "prazdna"));
}

// One rule for check and build: a problem exits 1, a warning 0, or 1 under --strict; a build
// with a problem writes nothing, one with warnings writes the book.
TEST_F(KitCommand, CheckAndBuildExitAlikeOnProblemsAndWarnings) {
    const std::string longWord(45, 'x');  // runs on into the next row: a warning
    struct Case {
        const char* name;
        std::string page;  // MENU.BRT, as its source
        bool strict;
        int exitCode;
        bool written;
    };
    const Case cases[] = {
        {"clean", "Ahoj\n", false, 0, true},
        {"a warning", "Ahoj " + longWord + "\n", false, 0, true},
        {"a warning under --strict", "Ahoj " + longWord + "\n", true, 1, true},
        {"a problem", "Ahoj #t1CHYBI#1\n", false, 1, false},
        {"a problem under --strict", "Ahoj #t1CHYBI#1\n", true, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = Path("src" + std::to_string(n));
        const std::string book   = Path("book" + std::to_string(n++));
        fs::create_directories(source);
        Write(fs::path(source).filename().string() + "/MENU.BRT", c.page);
        std::vector<std::string> build = {"build", source, book};
        if (c.strict) build.push_back("--strict");
        const ProcessResult built = Kit(build);
        EXPECT_EQ(built.exitCode, c.exitCode) << c.name << ": " << built.standardError;
        EXPECT_EQ(fs::exists(book), c.written) << c.name;
        if (!c.written) {
            EXPECT_NE(built.standardError.find("nothing was written"), std::string::npos)
                << c.name << ": " << built.standardError;
            // The same page in a book made by hand, for check.
            fs::create_directories(book);
            for (const char* file : {"FONTY.OBR", "FONT.PAL", "GRAFIKA.PAL"}) {
                fs::copy_file(fs::path(CTECKA_DEMO_BOOK) / file, fs::path(book) / file);
            }
            Write(fs::path(book).filename().string() + "/MENU.BRT", "Ahoj #t1CHYBI#1\r\n");
        }
        std::vector<std::string> check = {"check", book};
        if (c.strict) check.push_back("--strict");
        const ProcessResult checked = Kit(check);
        EXPECT_EQ(checked.exitCode, c.exitCode) << c.name << ": " << checked.standardOutput;
    }
}

// Colours are numbered as the screen numbers them: a book's GRAFIKA.PAL from 25.
TEST_F(KitCommand, PaletteShowNumbersABooksPaletteAsTheScreenDoes) {
    const std::string book      = CTECKA_DEMO_BOOK;
    const ProcessResult grafika = Kit({"palette", "show", book + "/GRAFIKA.PAL"});
    EXPECT_EQ(grafika.exitCode, 0) << grafika.standardError;
    EXPECT_TRUE(grafika.standardOutput.starts_with("25 ")) << grafika.standardOutput.substr(0, 40);
    EXPECT_NE(grafika.standardOutput.find("\n255 "), std::string::npos);
    const ProcessResult font = Kit({"palette", "show", book + "/FONT.PAL"});
    EXPECT_TRUE(font.standardOutput.starts_with("0 ")) << font.standardOutput.substr(0, 40);
    EXPECT_EQ(font.standardOutput.find("\n25 "), std::string::npos) << "colours 0-24 only";
}

TEST_F(KitCommand, BuildTakesItsPictureBoxAndDitheringFromTheCommandLine) {
    fs::create_directories(dir / "src");
    Write("src/MENU.BRT", "Ahoj\n");
    const ProcessResult bad = Kit({"build", "--fit", "320", Path("src"), Path("book")});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_NE(bad.standardError.find("WIDTHxHEIGHT"), std::string::npos) << bad.standardError;
    const ProcessResult run =
        Kit({"build", "--fit", "64x64", "--dither", "all", Path("src"), Path("book")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "built " + Path("book") + ": 4 written, 0 unchanged\n");
    EXPECT_EQ(ReadWholeFile(Path("book/MENU.BRT")), "Ahoj\r\n");
}

}  // namespace
}  // namespace ctecka::kit
