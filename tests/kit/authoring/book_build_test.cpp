// ctecka-kit build on small source folders, one behaviour each.

#include "kit/authoring/book_build.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "kit/authoring/demo_files.h"
#include "kit/booktools/page_text.h"
#include "kit/make/font_image.h"
#include "kit/make/palette_list.h"
#include "support/picture_sources.h"
#include "support/run_process.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;
using testing::FlatImage;
using testing::ReadWholeFile;
using Bytes = std::vector<std::uint8_t>;

// Runs whole builds through BuildBook on small source trees and compares the exit code, the
// messages, the summary and the bytes of the finished book. The fixture gives each test a fresh
// temporary folder holding a source and its book side by side, already filled with a start page
// and one page that link to each other, so a test adds just what its case needs. Several tests
// build more than once into the same book, because a later build depends on the book and the
// record that the earlier one left. Most builds run in the test's own process; those that have to
// wait or could block run in a forked child with a time limit. Folders are compared by file
// contents, or by inode and modification time where the point is that nothing was written.
struct BuildRun {
    // Starts at neither 0 nor 1, the codes the tests expect of a build, so a result nobody filled
    // in passes for neither.
    int exitCode = -1;
    // Build fills these members by position. Both texts are strings, so swapping them here would
    // still compile and mix up messages and summary.
    std::string messages;
    std::string summary;
};

// GoogleTest makes a new object of this class for each test, so no test sees another's source,
// book or record.
class BookBuild : public ::testing::Test {
  protected:
    // mkdtemp overwrites the six X in place and creates the folder, which is why it gets the
    // string's own buffer and why dir is set only afterwards. A constructor cannot use the ASSERT
    // macros, as they return from the function, so a failure here aborts.
    BookBuild() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-build-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        Source("MENU.BRT", "Start#e\n#t1A#1 a\n");
        Source("TEXTY/A", "Stránka A#e\n#t0..\\MENU.BRT#0 zpět\n");
    }
    // Takes along whatever else a test put below dir, such as second sources, message files and
    // links. remove_all deletes a symbolic link itself and does not go into its target.
    ~BookBuild() override { fs::remove_all(dir); }

    // Makes the folders on the way and truncates a file already there, so a second call with the
    // same name replaces the contents. Binary mode keeps line ends as given, and the stream closes
    // at the end of the statement, so the bytes are on file before a build starts.
    void Source(const std::string& name, std::string_view contents) const {
        fs::create_directories((dir / "src" / name).parent_path());
        std::ofstream(dir / "src" / name, std::ios::binary) << contents;
    }
    // For contents that are not text, such as encoded pictures. The view carries its length, so
    // zero bytes do not end it early.
    void Source(const std::string& name, const Bytes& contents) const {
        Source(name,
               std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
    }
    // Without a name the path ends in a slash, as joining an empty name adds the separator:
    // ".../src/". Build passes that form on, so expected messages must be put together with this
    // function and not from dir.
    std::string SourcePath(const std::string& name = "") const {
        return (dir / "src" / name).string();
    }
    // Has the same trailing slash when no name is given, and the summary line shows it: "built
    // .../book/: 5 written".
    std::string BookPath(const std::string& name = "") const {
        return (dir / "book" / name).string();
    }
    std::string BookFile(const std::string& name) const { return ReadWholeFile(BookPath(name)); }

    // Overwrites source and book in the options it is given, so a test that needs other folders
    // calls BuildBook itself. The book folder stays between calls: a second Build in one test
    // works on top of the first one's book.
    BuildRun Build(BuildOptions options = {}) const {
        options.source = SourcePath();
        options.book   = BookPath();
        std::ostringstream messages, summary;
        const int code = BuildBook(options, messages, summary);
        return {code, messages.str(), summary.str()};
    }

    // The picture file's width and height, and its pixel bytes.
    struct Picture {
        int width = 0, height = 0;
        std::string pixels;
    };
    // The file starts with width and height as two bytes each, the high byte first: 1 and 11 give
    // 1 * 256 + 11 = 267. One byte per pixel follows. A file shorter than those four bytes gives
    // an empty picture of size 0 x 0, so the test fails on its expectations instead of reading
    // past the end.
    Picture BookPicture(const std::string& name) const {
        const std::string bytes = BookFile(name);
        if (bytes.size() < 4) return {};
        // Where char is signed, a height byte of 200 would read as -56 without this cast.
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        return {byte(0) << 8 | byte(1), byte(2) << 8 | byte(3), bytes.substr(4)};
    }

    // The colours 25-255 that the book's GRAFIKA.PAL gives.
    std::vector<PaletteEntry> PictureColours() const {
        // The first entry is colour 25, so a pixel's number has 25 taken off before it indexes
        // this list.
        return ReadPaletteFile(BookPath("GRAFIKA.PAL"), 25, 255).colours;
    }

    // The parent of src and book, which have to lie side by side because a build refuses one
    // inside the other. Tests put their other files here too, out of the build's sight.
    fs::path dir;
};

// An empty part is found in any text, which the cases with nothing to look for rely on.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- Pages ------------------------------------------------------------------------------------

TEST_F(BookBuild, WritesPagesInCodePage852WithCrLfAndPlainForms) {
    // Seven characters here have no place in code page 852: both double quotes, both single
    // quotes, both dashes and the ellipsis. Č and í do have one and become the bytes AC and A1.
    Source("TEXTY/A", "„Čtení“ – ‚ano‘ — …\r\n#t0..\\MENU.BRT#0 x\n");
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    // The source's CR LF comes out once, not doubled, and the space that stands for it goes to the
    // head of the next line.
    EXPECT_EQ(BookFile("TEXTY/A"),
              "\"\xAC"
              "ten\xA1\" - 'ano' - ...\r\n #t0..\\MENU.BRT#0 x\r\n")
        << "the line break within the paragraph is a space";
    // After an explicit #e no space is added, unlike at the line break inside a paragraph above.
    // The bare LF of the source becomes CR LF.
    EXPECT_EQ(BookFile("MENU.BRT"), "Start#e\r\n#t1A#1 a\r\n");
    // One warning for the file, at its first such character.
    EXPECT_EQ(run.messages,
              "ctecka-kit build: warning: " + SourcePath("TEXTY/A") +
                  ":1:1: 7 characters that code page 852 lacks written in plain forms (\u201E as "
                  "\", \u201C as \", \u2013 as -, \u201A as ', \u2018 as ', \u2014 as -, \u2026 "
                  "as ...), the first here\n");
    // The five are the two pages and the font and two palettes that a source without its own gets.
    // The build's record is in the book as well but is not counted.
    EXPECT_EQ(run.summary, "built " + BookPath() + ": 5 written, 0 unchanged\n");
}

// The words of `text`, split at spaces and line ends.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The space added at the end closes the last word, which would otherwise stay in word and be
    // lost. Runs of separators give no empty words.
    for (const char c : text + " ") {
        if (c != ' ' && c != '\n') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A string that was moved from holds an unspecified value, so it has to be cleared
            // before the next word is gathered.
            word.clear();
        }
    }
    return words;
}

// `text` with each row that ends in "-" joined to the next: the words a hyphenated row's end
// broke made whole again.
std::string JoinedAtHyphens(std::string text) {
    // "koň-\nmo" becomes "koňmo". The search goes on from the place of the cut, as the text before
    // it has been looked through already.
    for (std::size_t at = text.find("-\n"); at != std::string::npos; at = text.find("-\n", at)) {
        text.erase(at, 2);
    }
    return text;
}

// Prose written as paragraphs reads on the screen, as the reader draws it, word for word as it
// was written: no row ends inside a word but at a hyphen build put there, the author's #e and
// links kept. Only a word longer than a row has to run on, which build's check warns of.
TEST_F(BookBuild, WrapsProseBetweenWordsAsTheReaderDrawsIt) {
    // Holds no hyphen of its own, so a "-" at a row's end can only come from the build.
    const std::string prose =
        "Kůň zafrkal a rozběhl se po louce, až se za ním prášilo. Žluťoučký kůň úpěl\n"
        "ďábelské ódy a děti se smály, protože takového koně ještě nikdy neviděly.";
    // The expected words are UTF-8, as the page's text is shown, while kept is compared with the
    // book's raw bytes and therefore written in code page 852.
    struct Case {
        const char* name;
        std::string source;
        std::string shown;  // the words as the reader draws them
        bool split;         // a word has to run on from one row into the next
        std::string kept;   // markup the page holds as it was written
    };
    // A blank line between paragraphs becomes "#e#e". The link's markup is drawn as a bare 0
    // before its text. The run of fifty x is longer than a row of 39, so it cannot be kept whole
    // by moving it to a new row.
    const Case cases[] = {
        {"a paragraph over two lines", prose, prose, false, ""},
        {"two paragraphs", prose + "\n\n" + prose, prose + " " + prose, false, "#e#e"},
        {"an explicit #e kept", "Kůň#e zafrkal a " + prose, "Kůň zafrkal a " + prose, false,
         "K\x85\xE5#e"},
        {"a link kept", prose + " #t0..\\MENU.BRT#0 Zpět na začátek knihy a " + prose,
         prose + " 0 Zpět na začátek knihy a " + prose, false, "#t0..\\MENU.BRT#0"},
        {"a long word", "Kůň " + std::string(50, 'x') + " zafrkal",
         "Kůň " + std::string(50, 'x') + " zafrkal", true, ""},
    };
    for (const bool hyphenate : {false, true}) {
        // Goes up at most once per page, and is only asked whether it is above zero.
        std::size_t hyphenatedRows = 0;
        for (const Case& c : cases) {
            Source("TEXTY/A", c.source + "\n");
            const BuildRun run = Build({.hyphenate = hyphenate});
            EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.messages;
            // Splitting a word is a warning: the exit code stays 0 in the same case.
            EXPECT_EQ(Has(run.messages, "[split-word]"), c.split) << c.name << ": " << run.messages;
            EXPECT_TRUE(Has(BookFile("TEXTY/A"), c.kept)) << c.name;
            const TextOutcome text = ShowPageText({.page = BookPath("TEXTY/A")});
            ASSERT_EQ(text.exitCode, 0) << c.name << ": " << text.error;
            // Each row of the screen ends where a word ends.
            if (text.output.find("-\n") != std::string::npos) ++hyphenatedRows;
            // With hyphenation on, the rows are joined first, so that a word broken by the build
            // compares equal to the word as written. With it off, the rows are compared as they
            // are, and a hyphenated break would show up as a difference.
            std::vector<std::string> shown =
                Words(hyphenate ? JoinedAtHyphens(text.output) : text.output);
            if (c.split) {
                // The long word is cut at a row's end without a hyphen, so joining does not mend
                // it and Words sees it in pieces.
                EXPECT_NE(shown, Words(c.shown)) << c.name;
            } else {
                EXPECT_EQ(shown, Words(c.shown)) << c.name << ":\n" << text.output;
            }
        }
        // Works in both directions: nothing may be hyphenated with the option off, and with it on
        // at least one page must be, or the comparison of joined words would have tested nothing.
        EXPECT_EQ(hyphenatedRows > 0, hyphenate) << "prose this long breaks a word somewhere";
    }
}

// Without the Czech patterns a build lays its pages out unbroken, says so once and succeeds.
TEST_F(BookBuild, LaysPagesOutUnbrokenWithoutHyphenationPatterns) {
    // 25 letters and a space leave 13 of a row's 39 columns, one too few for the 14 letters of the
    // second word. Broken before its last two letters, it needs 12 letters and a hyphen, which
    // just fit.
    const std::string row = std::string(25, 'a') + " nejkrásnějšího";
    Source("TEXTY/A", row + "\n#t0..\\MENU.BRT#0 zpět\n");
    // A second page with the same long word: two pages would want the patterns, yet the note about
    // them must come once. This page has no link, so a search for "-" looks at nothing but the
    // prose.
    Source("TEXTY/B", row + "\n");
    Source("MENU.BRT", "Start#e\n#t1A#1 a #t2B#2 b\n");
    fs::create_directories(dir / "no-patterns");
    // Points the build at an empty folder. BuildBook runs in this process and so sees the
    // variable, which is unset right after the call so that the next build finds the system's
    // patterns.
    setenv("CTECKA_HYPHEN_DIR", (dir / "no-patterns").c_str(), 1);
    const BuildRun missing = Build();
    unsetenv("CTECKA_HYPHEN_DIR");
    EXPECT_EQ(missing.exitCode, 0) << missing.messages;
    std::size_t notes = 0;
    // Moving on by one after each find keeps the loop from finding the same place for ever.
    for (std::size_t at = 0;
         (at = missing.messages.find("hyphenation patterns", at)) != std::string::npos; ++at) {
        ++notes;
    }
    EXPECT_EQ(notes, 1U) << missing.messages;
    const std::string unbroken = BookFile("TEXTY/B");
    EXPECT_FALSE(Has(unbroken, "-")) << unbroken;

    // The sources are the same as before, so page B must be laid out again just because the
    // patterns are there now.
    const BuildRun found = Build();
    EXPECT_EQ(found.exitCode, 0) << found.messages;
    EXPECT_FALSE(Has(found.messages, "hyphenation patterns")) << found.messages;
    // The two letters that did not fit in the first row, with the hyphen before them.
    EXPECT_TRUE(Has(BookFile("TEXTY/B"), "-ho")) << "the system's patterns break it";
}

TEST_F(BookBuild, RefusesACharacterWithoutAFormAtItsPlaceAndWritesNothing) {
    Source("TEXTY/A", "Ahoj#e\nsmajlík 😀 a ✓\n");
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages, "error: " + SourcePath("TEXTY/A") +
                                      ":2:9: U+1F600 (😀) is not in code page 852 and has no "
                                      "plain form\n"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, SourcePath("TEXTY/A") + ":2:13: U+2713")) << run.messages;
    EXPECT_TRUE(Has(run.messages, "nothing was written: 2 errors")) << run.messages;
    EXPECT_FALSE(fs::exists(BookPath())) << "not even the book folder";
}

// Each markup problem that check finds, told at its line and column in the source.
TEST_F(BookBuild, ChecksTheMarkupAsCheckDoesAtPlacesInTheSource) {
    struct Case {
        const char* name;
        std::string page;
        std::string place;  // line:column
        std::string kind;
    };
    // Places are those of the "#" in the source, although the page is laid out anew before it is
    // checked. The 40 x 20 picture at 300 across and 190 down would end at 210, below a screen 200
    // high. In the last case rows 0 to 13 hold 14 * 39 = 546 characters, so the 547th is the first
    // one too many.
    const Case cases[] = {
        {"a link cut off", "ab\n#t1A", "2:1", "cut-off"},
        {"a picture cut off", "ab\ncd #oP.OBR#1", "2:4", "cut-off"},
        {"#t without a digit", "x#tA#", "1:2", "link-without-digit"},
        {"a link to a page the source lacks", "řádek#e\n  #t2CHYBI#2", "2:3", "page-missing"},
        {"a picture past the screen", "#e\n#oP.OBR#300#190#", "2:1", "picture-edge"},
        {"a picture the source lacks", "#oNENI.OBR#0#0#", "1:1", "picture-missing"},
        {"text past row 13", std::string(15 * 39, 'x'), "1:547", "past-row-13"},
    };
    // Written once for all cases, so the picture cases fail for their own reason; the one meant to
    // lack its picture names another file.
    Source("OBRAZKY/P.OBR.bmp", testing::EncodeBmp(FlatImage(40, 20, {200, 30, 30, 255})));
    for (const Case& c : cases) {
        Source("TEXTY/B", c.page);
        // Links to B, so the page under test counts as reached.
        Source("TEXTY/A", "#t1B#1 b\n#t0..\\MENU.BRT#0 x\n");
        const BuildRun run = Build();
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(Has(run.messages, "error: " + SourcePath("TEXTY/B") + ":" + c.place + ": "))
            << c.name << "\n"
            << run.messages;
        EXPECT_TRUE(Has(run.messages, "[" + c.kind + "]\n")) << c.name << "\n" << run.messages;
        // Holds in each round because no case before it created the folder either.
        EXPECT_FALSE(fs::exists(BookPath())) << "a book with problems is not written";
        EXPECT_TRUE(Has(run.messages, "nothing was written")) << run.messages;
    }
}

// The dead link is an error with its line and column even though no reader could get to the page.
// That the page is unreached is a warning about the file as a whole, so it carries no place.
TEST_F(BookBuild, ChecksPagesThatNoLinkReaches) {
    Source("TEXTY/SAMA", "#t3NIKAM#3");
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages, SourcePath("TEXTY/SAMA") + ":1:1: link 3 leads to"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, "warning: " + SourcePath("TEXTY/SAMA") +
                                      ": no link of a reachable page leads to this page "
                                      "[unreached-page]"))
        << run.messages;
}

// The same finding as in the test above, but with no error beside it: warnings alone leave the
// exit code at 0. The picture is named by its source file, with the .png that the book's file does
// not have.
TEST_F(BookBuild, TellsOfFilesNothingReachesWithoutFailing) {
    Source("TEXTY/NAVIC", "nothing links here\n");
    Source("OBRAZKY/NIKDE.OBR.png", testing::EncodePng(FlatImage(2, 2, {9, 9, 9, 255})));
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_TRUE(Has(run.messages, SourcePath("TEXTY/NAVIC") + ": no link")) << run.messages;
    EXPECT_TRUE(Has(run.messages, SourcePath("OBRAZKY/NIKDE.OBR.png") +
                                      ": no reachable page draws this picture [unreached-picture]"))
        << run.messages;
}

// --- Pictures ---------------------------------------------------------------------------------

TEST_F(BookBuild, MakesPicturesFromJpegGifAndBmpWithTheGivenColours) {
    std::string colours = "0 0 0\n252 0 0\n0 0 252\n";
    // Fills the list up to 231 entries, 3 colours and 228 greys, since a list of any other length
    // is refused.
    for (int i = 3; i < 231; ++i) colours += "128 128 128\n";
    Source("GRAFIKA.PAL.txt", colours);
    RgbaImage image = FlatImage(8, 4, {250, 0, 0, 255});
    // Each row is 8 pixels of 4 bytes, so byte 64 is the start of the third of four rows.
    for (std::size_t at = 64; at < image.rgba.size(); at += 4) {
        image.rgba[at] = 0, image.rgba[at + 2] = 240;  // the lower half blue
    }
    Source("OBRAZKY/J.OBR.jpg", testing::EncodeJpeg(image));
    Source("OBRAZKY/G.OBR.gif", testing::EncodeGif(image));
    // The capital letters of the ending are on purpose: it has to be recognised in either case.
    Source("OBRAZKY/B.OBR.BMP", testing::EncodeBmp(image));
    Source("TEXTY/A", "#oJ.OBR#0#0##oG.OBR#0#10##oB.OBR#0#20#");
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    for (const char* name : {"OBRAZKY/J.OBR", "OBRAZKY/G.OBR", "OBRAZKY/B.OBR"}) {
        const Picture picture = BookPicture(name);
        EXPECT_EQ(picture.width, 8) << name;
        EXPECT_EQ(picture.height, 4) << name;
        // Red is the list's second entry and so number 25 + 1 = 26, hex 1a; blue is 27. The pixels
        // are 250 and 240 against 252 in the list, and JPEG shifts them further, so the nearest
        // colour has to be taken.
        EXPECT_EQ(picture.pixels, std::string(16, '\x1a') + std::string(16, '\x1b')) << name;
    }
}

TEST_F(BookBuild, FitsAHugePictureIntoTheScreenOrTheBoxGiven) {
    Source("OBRAZKY/VELKY.OBR.png", testing::EncodePng(FlatImage(4000, 3000, {0, 120, 0, 255})));
    Source("TEXTY/A", "#oVELKY.OBR#0#0#");
    BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_TRUE(Has(run.messages, "4000x3000 fitted into 267x200")) << run.messages;
    Picture picture = BookPicture("OBRAZKY/VELKY.OBR");
    // The height sets the scale: 4000 * 200 / 3000 = 266.67, rounded to 267.
    EXPECT_EQ(picture.width, 267);
    EXPECT_EQ(picture.height, 200);
    EXPECT_EQ(picture.pixels.size(), 267U * 200U);

    // Only the options differ from the first build, and the picture must still be made again. Here
    // the width sets the scale: 3000 * 100 / 4000 = 75.
    run = Build({.fitWidth = 100, .fitHeight = 100});
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    picture = BookPicture("OBRAZKY/VELKY.OBR");
    EXPECT_EQ(picture.width, 100);
    EXPECT_EQ(picture.height, 75);
}

// A camera's picture is decoded at an eighth of its size, which still covers the screen.
TEST_F(BookBuild, MakesAPictureOfACamerasJpeg) {
    Source("OBRAZKY/FOTO.OBR.jpg", testing::EncodeJpeg(6000, 4000, 90, [](int x, int) {
               return x < 3000 ? std::array<std::uint8_t, 3>{0, 160, 0}
                               : std::array<std::uint8_t, 3>{0, 0, 200};
           }));
    Source("TEXTY/A", "#oFOTO.OBR#0#0#");
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    // The message names the full size of the source, not the reduced size it was decoded at. 6000
    // * 200 / 4000 = 300.
    EXPECT_TRUE(Has(run.messages, "6000x4000 fitted into 300x200")) << run.messages;
    const Picture picture = BookPicture("OBRAZKY/FOTO.OBR");
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 200);
    const std::vector<PaletteEntry> colours = PictureColours();
    const auto shown                        = [&](std::size_t x) {
        // Looks at row 100, the middle one, where pixel x lies at 100 * 300 + x. The callers take
        // 50 and 250, well away from the edge between the colours at 150, where scaling and JPEG
        // may blend them.
        const auto number = static_cast<std::uint8_t>(picture.pixels[100U * 300U + x]);
        return ShownColour(colours[number - 25U]);
    };
    // Both sides go through ShownColour, so shades that it maps to one value count as equal; a
    // lossy picture cannot promise more.
    EXPECT_EQ(shown(50), ShownColour({0, 160, 0}));
    EXPECT_EQ(shown(250), ShownColour({0, 0, 200}));
}

// A picture that does not decode stops build before anything is written, and no colours are
// chosen from the pictures that did.
TEST_F(BookBuild, StopsAtAPictureThatDoesNotDecode) {
    // The one picture that decodes. The source gives no colours, so without the other two the
    // build would choose them from this picture and say so.
    Source("OBRAZKY/DOBRY.OBR.png", testing::EncodePng(FlatImage(4, 4, {9, 99, 9, 255})));
    Bytes cut = testing::EncodeBmp(FlatImage(40, 20, {200, 30, 30, 255}));
    cut.resize(cut.size() / 2);
    Source("OBRAZKY/ZLY.OBR.bmp", cut);
    // PNG bytes under a JPEG name: the contents are compared with the ending, and a mismatch is an
    // error even though the picture itself could be read.
    Source("OBRAZKY/JINY.OBR.jpg", testing::EncodePng(FlatImage(4, 4, {9, 9, 99, 255})));
    Source("TEXTY/A", "#oDOBRY.OBR#0#0##oZLY.OBR#0#10##oJINY.OBR#0#20#");
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        Has(run.messages, "error: " + SourcePath("OBRAZKY/ZLY.OBR.bmp") + ": the BMP is cut short"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, "error: " + SourcePath("OBRAZKY/JINY.OBR.jpg") +
                                      ": a PNG picture under a name for JPEG (.jpg)"))
        << run.messages;
    EXPECT_FALSE(Has(run.messages, "colours chosen")) << run.messages;
    // Both bad pictures are reported in one run instead of the build ending at the first.
    EXPECT_TRUE(Has(run.messages, "nothing was written: 2 errors")) << run.messages;
    EXPECT_FALSE(fs::exists(BookPath()));
}

TEST_F(BookBuild, MakesHalfTransparentEdgesTransparentBelowHalfAndOpaqueAbove) {
    RgbaImage image             = FlatImage(4, 1, {0, 0, 200, 255});
    // The two middle values sit on either side of the limit: 127 becomes transparent and 128
    // opaque.
    const std::uint8_t alphas[] = {20, 127, 128, 250};
    for (std::size_t x = 0; x < 4; ++x) image.rgba[x * 4 + 3] = alphas[x];
    Source("OBRAZKY/OKRAJ.OBR.png", testing::EncodePng(image));
    Source("TEXTY/A", "#oOKRAJ.OBR#0#0#");
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const Picture picture = BookPicture("OBRAZKY/OKRAJ.OBR");
    ASSERT_EQ(picture.pixels.size(), 4U);
    // 0 is the number a transparent pixel gets in the book's picture.
    EXPECT_EQ(picture.pixels[0], 0);
    EXPECT_EQ(picture.pixels[1], 0);
    EXPECT_NE(picture.pixels[2], 0);
    // Alpha 128 and 250 give the same number, so an opaque pixel keeps its colour and is not mixed
    // with a background by its alpha.
    EXPECT_EQ(picture.pixels[3], picture.pixels[2]) << "opaque in the colour of the pixel";
}

// Without GRAFIKA colours in the source, the 231 colours are chosen for all pictures together:
// three pictures of four colours each get every one of their colours exactly.
TEST_F(BookBuild, ChoosesThePictureColoursForAllPicturesTogether) {
    std::string page;
    // Gives twelve different colours, far fewer than 231, so none has to be approximated. The last
    // pixel of the last picture, for example, is 140, 120, 104.
    for (int p = 0; p < 3; ++p) {
        RgbaImage image = FlatImage(4, 1, {0, 0, 0, 255});
        for (std::size_t i = 0; i < 4; ++i) {
            image.rgba[i * 4]     = static_cast<std::uint8_t>(60 * p + 20);
            image.rgba[i * 4 + 1] = static_cast<std::uint8_t>(40 * i);
            image.rgba[i * 4 + 2] = static_cast<std::uint8_t>(200 - 32 * i);
        }
        const std::string name = "P" + std::to_string(p) + ".OBR";
        Source("OBRAZKY/" + name + ".png", testing::EncodePng(image));
        page += "#o" + name + "#0#" + std::to_string(10 * p) + "#";
    }
    Source("TEXTY/A", page);
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_TRUE(Has(run.messages, "GRAFIKA.PAL: 231 colours chosen for 3 pictures"));
    const std::vector<PaletteEntry> colours = PictureColours();
    ASSERT_EQ(colours.size(), 231U);
    for (int p = 0; p < 3; ++p) {
        const Picture picture = BookPicture("OBRAZKY/P" + std::to_string(p) + ".OBR");
        ASSERT_EQ(picture.pixels.size(), 4U);
        for (std::size_t i = 0; i < 4; ++i) {
            const auto number = static_cast<std::uint8_t>(picture.pixels[i]);
            // Stops the test before the subtraction below, which is unsigned and would wrap round
            // to a huge index for a number under 25.
            ASSERT_GE(number, 25) << "a picture colour, 25-255";
            const PaletteEntry shown  = ShownColour(colours[number - 25U]);
            const PaletteEntry wanted = ShownColour({static_cast<std::uint8_t>(60 * p + 20),
                                                     static_cast<std::uint8_t>(40 * i),
                                                     static_cast<std::uint8_t>(200 - 32 * i)});
            EXPECT_EQ(shown, wanted) << "picture " << p << " pixel " << i;
        }
    }
}

TEST_F(BookBuild, DithersOnlyThePicturesNamed) {
    std::string colours = "0 0 0\n252 252 252\n";
    // The palette has black, white and 229 more blacks, so a mid grey has no near match and must
    // be drawn either as one flat colour or as a mixture.
    for (int i = 2; i < 231; ++i) colours += "0 0 0\n";
    Source("GRAFIKA.PAL.txt", colours);
    for (const char* name : {"A.OBR", "B.OBR"}) {
        Source(std::string("OBRAZKY/") + name + ".png",
               testing::EncodePng(FlatImage(8, 8, {128, 128, 128, 255})));
    }
    Source("TEXTY/A", "#oA.OBR#0#0##oB.OBR#10#0#");
    // The name is given without its folder and in small letters, and still has to find
    // OBRAZKY/B.OBR.
    const BuildRun run = Build({.dither = {"b.obr"}});
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const std::string flat     = BookPicture("OBRAZKY/A.OBR").pixels;
    const std::string dithered = BookPicture("OBRAZKY/B.OBR").pixels;
    // Counts palette numbers and not colours, so the many equal blacks must not be used in turn
    // for one flat area.
    EXPECT_EQ(std::set<char>(flat.begin(), flat.end()).size(), 1U);
    EXPECT_EQ(std::set<char>(dithered.begin(), dithered.end()).size(), 2U);
    // A name that fits no picture is an error, so a mistyped option does not pass unnoticed.
    const BuildRun typo = Build({.dither = {"C.OBR"}});
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_TRUE(Has(typo.messages, "--dither C.OBR: no picture of the source becomes it"));
}

// A picture's own settings hold for it alone; its description goes into the book beside it,
// and a section that names no picture of the source is an error at its line.
TEST_F(BookBuild, TakesEachPicturesOwnSettingsOverTheBooks) {
    std::string colours = "0 0 0\n252 252 252\n";
    for (int i = 2; i < 231; ++i) colours += "0 0 0\n";
    Source("GRAFIKA.PAL.txt", colours);
    for (const char* name : {"A.OBR", "B.OBR", "C.OBR"}) {
        Source(std::string("OBRAZKY/") + name + ".png",
               testing::EncodePng(FlatImage(80, 40, {128, 128, 128, 255})));
    }
    Source("TEXTY/A", "#oA.OBR#0#0##oB.OBR#100#0##oC.OBR#200#0#");
    // One entry gives the full path and the other just the file name in small letters; both forms
    // must match. The line numbers serve messages. B sets no dithering and C no box, so those
    // settings come from the book's own.
    const std::vector<PictureSettings> own = {
        {.name = "OBRAZKY/B.OBR", .line = 4, .fit = FitBox{20, 20}, .description = "Kůň"},
        {.name = "c.obr", .line = 7, .dither = false}};
    BuildRun run = Build({.ditherAll = true, .pictures = own});
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    // The number of different palette numbers in a picture: 2 for a dithered grey, 1 for a flat
    // one.
    const auto shades = [&](const char* name) {
        const std::string pixels = BookPicture(name).pixels;
        return std::set<char>(pixels.begin(), pixels.end()).size();
    };
    EXPECT_EQ(BookPicture("OBRAZKY/A.OBR").width, 80);
    EXPECT_EQ(BookPicture("OBRAZKY/B.OBR").width, 20) << "its own box";
    // 80 x 40 fitted into 20 x 20 gives 20 x 10.
    EXPECT_EQ(BookPicture("OBRAZKY/B.OBR").height, 10);
    EXPECT_EQ(shades("OBRAZKY/A.OBR"), 2U) << "dithered, as all are";
    EXPECT_EQ(shades("OBRAZKY/C.OBR"), 1U) << "its own dither = no";
    const std::string descriptions = BookFile("ctecka-book.ini");
    // The description stays UTF-8 here, unlike the pages, which go into code page 852.
    EXPECT_TRUE(Has(descriptions, "[OBRAZKY/B.OBR]\ndescription = Kůň\n")) << descriptions;
    EXPECT_FALSE(Has(descriptions, "C.OBR"));
    // Being in the record marks the file as the build's own, like the pages and pictures.
    EXPECT_TRUE(Has(BookFile(".ctecka-build"), "ctecka-book.ini\t"));

    // Without descriptions the file goes again.
    run = Build({.ditherAll = true, .pictures = {own[1]}});
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_FALSE(fs::exists(BookPath("ctecka-book.ini")));
    // The picture's source did not change, only its settings, and that alone must make the build
    // redo it.
    EXPECT_EQ(BookPicture("OBRAZKY/B.OBR").width, 80) << "made again in the book's box";

    const BuildRun typo = Build({.pictures = {{.name = "OBRAZKY/D.OBR", .line = 9}}});
    EXPECT_EQ(typo.exitCode, 1);
    // The line from the settings entry comes back in the message, so the user is led to the
    // section and not to a picture file.
    EXPECT_TRUE(Has(typo.messages, "ctecka-kit.ini:9: [OBRAZKY/D.OBR]: no picture of the source"))
        << typo.messages;
}

// --- Fonts and palettes -----------------------------------------------------------------------

Bytes Gzipped(const std::string& plain) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream and gives the largest size the output can have, so
    // a single deflate call with Z_FINISH is enough and no loop is needed.
    Bytes out(deflateBound(&stream, plain.size()) + 64);
    // The cast is for zlib's interface, which may declare the input pointer without const; deflate
    // only reads from it.
    stream.next_in   = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in  = static_cast<uInt>(plain.size());
    stream.next_out  = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // avail_out is now the space left over, so the difference is the length really written.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// The lengths 32 and 4 are given because the literals hold zero bytes. The 32 are the header,
// which announces a Unicode table, one glyph of 2 bytes, height 2 and width 8. The four bytes
// after it are the glyph's two rows, the letter it stands for and the FF that ends its entry. "A"
// starts a new literal because it is a hex digit and would otherwise be read as part of \x18.
TEST_F(BookBuild, MakesTheFontFromAGzippedScreenFontInTheDemoStyle) {
    // A version 2 screen font of 8 x 2 pixels with a glyph for "A" only.
    const std::string font =
        std::string("\x72\xb5\x4a\x86\0\0\0\0\x20\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\2\0\0\0\x08\0\0\0",
                    32) +
        std::string(
            "\x81\x18"
            "A\xff",
            4);
    Source("FONTY.OBR.psf.gz", Gzipped(font));
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_TRUE(Has(run.messages,
                    "the font has no glyph for 110 codes with a cell, drawn as "
                    "nothing: 32, 33,"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, " 64, 66, ")) << "all but A, in one warning";
    // Made from the plain bytes with the same functions the kit offers, so the test is about
    // unpacking, file name and style, not about how glyphs are drawn.
    const FontImage expected =
        BuildFontImage(ReadScreenFont(Bytes(font.begin(), font.end())), DemoFontStyle());
    EXPECT_EQ(BookFile("FONTY.OBR"), std::string(expected.bytes.begin(), expected.bytes.end()));
}

// GRAFIKA.PAL comes from the demo book here because the source has no pictures to choose colours
// for.
TEST_F(BookBuild, GivesASourceWithoutFontOrPalettesTheDemoBooks) {
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    for (const char* name : {"FONTY.OBR", "FONT.PAL", "GRAFIKA.PAL"}) {
        EXPECT_EQ(BookFile(name), ReadWholeFile(std::string(CTECKA_DEMO_BOOK) + "/" + name))
            << name;
    }
    // The pictures' folder is made even though nothing goes into it.
    EXPECT_TRUE(fs::is_directory(BookPath("OBRAZKY")));
}

// FONT.PAL needs 25 colours and GRAFIKA.PAL 231. Both lists are wrong here, and both must be
// reported by the one build.
TEST_F(BookBuild, RefusesColourListsOfTheWrongLength) {
    Source("FONT.PAL.txt", "1 2 3\n");
    Source("GRAFIKA.PAL.txt", "1 2 3\n4 5 6\n");
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages, SourcePath("FONT.PAL.txt") +
                                      ": 1 colours, but FONT.PAL holds colours 0-24, 25 of them"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, "GRAFIKA.PAL holds colours 25-255, 231 of them"));
}

// --- The source folder ------------------------------------------------------------------------

TEST_F(BookBuild, CopiesOtherFilesAndRefusesTwoSourcesOfOneFile) {
    // These bytes are not valid UTF-8. The file is no page, so it must be copied byte for byte and
    // not converted or refused.
    Source("README.txt", "x\x01\xff");
    // A picture already in the book's format: width 1, height 1 and one pixel. The length is given
    // because the literal starts with a zero byte.
    Source("OBRAZKY/HOTOVY.OBR", std::string("\0\1\0\1\x1a", 5));
    Source(".git/config", "left out");
    Source("TEXTY/A~", "an editor's backup, left out");
    BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(BookFile("README.txt"), "x\x01\xff");
    EXPECT_EQ(BookFile("OBRAZKY/HOTOVY.OBR"), std::string("\0\1\0\1\x1a", 5));
    EXPECT_FALSE(fs::exists(BookPath(".git")));
    EXPECT_FALSE(fs::exists(BookPath("TEXTY/A~")));

    // Now two sources lead to one file of the book: the finished picture by copying and the PNG by
    // conversion. The build must refuse rather than let one of them win.
    Source("OBRAZKY/HOTOVY.OBR.png", testing::EncodePng(FlatImage(1, 1, {1, 2, 3, 255})));
    Source("texty/a", "twin");
    run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages,
                    "OBRAZKY/HOTOVY.OBR and OBRAZKY/HOTOVY.OBR.png both become OBRAZKY/HOTOVY.OBR"))
        << run.messages;
    EXPECT_TRUE(Has(run.messages, "differ only in letter case")) << run.messages;
}

TEST_F(BookBuild, RefusesABookInsideItsSourceAndASourceWithoutAStartPage) {
    // Covers the book inside the source, the same with trailing slashes, both being one folder,
    // the source inside the book, and two of these again through a link. Comparing the paths as
    // text would miss several of them.
    const BuildOptions overlapping[] = {
        {.source = SourcePath(), .book = SourcePath("book")},
        {.source = SourcePath() + "/", .book = SourcePath("book/")},
        {.source = SourcePath("TEXTY/.."), .book = SourcePath()},
        {.source = SourcePath(), .book = dir.string()},
        {.source = SourcePath(), .book = (dir / "alias" / "book").string()},
        {.source = (dir / "alias").string(), .book = dir.string()},
    };
    // Made after the list, which holds nothing but strings; the link has to exist only when the
    // builds run.
    fs::create_directory_symlink(SourcePath(), dir / "alias");
    for (const BuildOptions& options : overlapping) {
        std::ostringstream messages, summary;
        EXPECT_EQ(BuildBook(options, messages, summary), 1)
            << options.source << " " << options.book;
        EXPECT_TRUE(Has(messages.str(), "neither inside the other")) << messages.str();
        // These two are where files would turn up if a build went ahead: a book inside the source,
        // or a start page beside it.
        EXPECT_FALSE(fs::exists(SourcePath("book")));
        EXPECT_FALSE(fs::exists(dir / "MENU.BRT"));
    }

    fs::remove(SourcePath("MENU.BRT"));
    const BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages, "the source has no start page")) << run.messages;
}

// A link in the book is never followed: whatever it leads to outside stays as it was.
TEST_F(BookBuild, WritesNothingThroughALinkInTheBook) {
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "A") << "keep";
    fs::create_directories(BookPath());
    // The page TEXTY/A would land on outside/A if the build went through this link.
    fs::create_directory_symlink(dir / "outside", BookPath("TEXTY"));
    BuildRun run = Build();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.messages, "a folder on the way is a link or a file")) << run.messages;
    EXPECT_EQ(ReadWholeFile((dir / "outside" / "A").string()), "keep");

    fs::remove(BookPath("TEXTY"));
    fs::create_directories(BookPath("TEXTY"));
    // Here the file itself is the link and its folder is real. That is no error: the link gives
    // way to a new file, and its target keeps its contents.
    fs::create_symlink(dir / "outside" / "A", BookPath("TEXTY/A"));
    run = Build();
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_FALSE(fs::is_symlink(BookPath("TEXTY/A"))) << "the link is replaced by the page";
    EXPECT_EQ(ReadWholeFile((dir / "outside" / "A").string()), "keep");
}

// --- Folders that change during the build ---------------------------------------------------

// Every regular file below `folder` by its path there, with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    // With an error code instead of exceptions, a folder that does not exist gives an empty map,
    // so a comparison reports every expected file as missing. Links to folders are not entered.
    for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        // is_regular_file follows links, so they have to be left out separately. A FIFO is not a
        // regular file and is skipped too, which matters because opening one could block.
        if (it->is_regular_file() && !it->is_symlink()) {
            files[it->path().lexically_relative(folder).generic_string()] =
                ReadWholeFile(it->path().string());
        }
    }
    return files;
}

// The files of `folder` that differ from those of `expected` (by bytes, or missing on either
// side), by their paths: a mismatch is told by name.
std::vector<std::string> FilesDiffering(const fs::path& folder,
                                        const std::map<std::string, std::string>& expected) {
    // Collects names instead of returning a plain yes or no, so a failed comparison with an empty
    // list prints which files are wrong.
    const std::map<std::string, std::string> files = FilesIn(folder);
    std::vector<std::string> differing;
    for (const auto& [name, bytes] : files) {
        const auto it = expected.find(name);
        if (it == expected.end() || it->second != bytes) differing.push_back(name);
    }
    // The loop above sees just what is in the folder, so files that should be there and are not
    // need this second pass.
    for (const auto& [name, bytes] : expected) {
        if (!files.contains(name)) differing.push_back(name + " (missing)");
    }
    return differing;
}

// Waits for `done` to hold, for two minutes at most; whether it did.
bool WaitUntil(const std::function<bool()>& done) {
    // The steady clock is not moved by changes to the system's time. The condition is asked before
    // the deadline, so it is tested at least once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A build in a child process of its own, its messages written to `messagesFile`.
pid_t StartBuild(const BuildOptions& options, const fs::path& messagesFile) {
    // The child gets a copy of the test's memory, including the options and their callback. What
    // the callback does there reaches the parent only through files.
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream messages(messagesFile);
        std::ostringstream summary;
        const int code = BuildBook(options, messages, summary);
        // _exit neither runs destructors nor flushes streams, so the messages are written out
        // here. Leaving by _exit also keeps the child from destroying the fixture, which would
        // delete the folder the parent still uses.
        messages.flush();
        ::_exit(code);
    }
    return child;
}

// The child's exit code; -1 when it did not end within two minutes, and it is ended then.
int EndOf(pid_t child) {
    // With WNOHANG waitpid returns 0 while the child is running, so the wait polls and stays
    // within its limit. A child killed at the limit is waited for once more, so that it does not
    // remain as a zombie.
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    // A child ended by a signal has no exit code and gives -1 as well, so a crash does not look
    // like success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The book's path turned to the source once all is planned: the folder opened at the start is
// the one written, and the source stays byte for byte as it was.
TEST_F(BookBuild, WritesTheFolderItOpenedWhenTheBooksPathIsTurnedToTheSource) {
    Source("README.txt", "čtení");
    // An ordinary build of the same source gives the files to compare with later.
    ASSERT_EQ(Build().exitCode, 0);
    const auto expected = FilesIn(BookPath());
    const auto source   = FilesIn(SourcePath());
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "out", dir / "via");
    // At first the path leads through the link to out/src, which does not exist yet and is for the
    // build to create.
    BuildOptions options{.source = SourcePath(), .book = (dir / "via" / "src").string()};
    // BuildBook calls this after planning and before it writes. From then on the same path means
    // the source, so a build that looked the path up again would write its pages over their own
    // sources.
    options.afterPlanning = [&] {
        fs::remove(dir / "via");
        fs::create_directory_symlink(dir, dir / "via");  // via/src is the source now
    };
    std::ostringstream messages, summary;
    EXPECT_EQ(BuildBook(options, messages, summary), 0) << messages.str();
    EXPECT_EQ(FilesDiffering(SourcePath(), source), std::vector<std::string>{});
    EXPECT_EQ(FilesDiffering(dir / "out" / "src", expected), std::vector<std::string>{});

    // A link in the book's own place is not taken for the book.
    fs::create_directory_symlink(dir / "out" / "src", dir / "linked");
    // Assigning whole options also drops the callback, so this run is not disturbed half way.
    options = {.source = SourcePath(), .book = (dir / "linked").string()};
    EXPECT_EQ(BuildBook(options, messages, summary), 1);
    EXPECT_TRUE(Has(messages.str(), "linked: a link, not the book's folder")) << messages.str();
    EXPECT_EQ(FilesDiffering(dir / "out" / "src", expected), std::vector<std::string>{});
}

// Sources removed or turned into a FIFO once all is planned: the build neither waits nor
// leaves half a book, as every source was read before anything was written.
TEST_F(BookBuild, ReadsEverySourceBeforeWritingAny) {
    Source("README.txt", "kept");
    Source("DATA/X.BIN", std::string("\0\1\2", 3));
    Source("OBRAZKY/P.OBR.png", testing::EncodePng(FlatImage(3, 3, {200, 10, 10, 255})));
    Source("TEXTY/A", "#oP.OBR#0#0#\n#t0..\\MENU.BRT#0 x\n");
    ASSERT_EQ(Build().exitCode, 0);
    const auto expected = FilesIn(BookPath());
    // The book must be written from nothing, or files left from the first build could hide that a
    // source was not read in time.
    fs::remove_all(BookPath());
    BuildOptions options{.source = SourcePath(), .book = BookPath()};
    options.afterPlanning = [&] {
        fs::remove(SourcePath("README.txt"));
        fs::remove(SourcePath("OBRAZKY/P.OBR.png"));
        fs::remove(SourcePath("DATA/X.BIN"));
        ::mkfifo(SourcePath("DATA/X.BIN").c_str(), 0600);
    };
    // Runs in a child because reading a FIFO that nobody writes to blocks; the time limit turns
    // that into a failure instead of a test that never ends.
    EXPECT_EQ(EndOf(StartBuild(options, dir / "messages")), 0)
        << ReadWholeFile((dir / "messages").string());
    EXPECT_EQ(FilesDiffering(BookPath(), expected), std::vector<std::string>{});
}

// A second build of the book waits for the first: the book ends as the second's build, every
// file of it told by its record.
TEST_F(BookBuild, RunsOneBuildOfABookAtATime) {
    // Each source has one page that the other lacks, so leftovers of the first build would show in
    // the final book.
    Source("TEXTY/JEN1", "only in the first\n");
    const fs::path second = dir / "second";
    for (const auto& [name, text] :
         std::map<std::string, std::string>{{"MENU.BRT", "Druhá#e\n#t1A#1 a\n"},
                                            {"TEXTY/A", "Jiná A#e\n#t0..\\MENU.BRT#0 zpět\n"},
                                            {"TEXTY/JEN2", "only in the second\n"}}) {
        fs::create_directories((second / name).parent_path());
        std::ofstream(second / name, std::ios::binary) << text;
    }
    // The second source is first built alone into a folder of its own; the shared book must end up
    // with exactly these files.
    BuildOptions secondOptions{.source = second.string(), .book = (dir / "reference").string()};
    std::ostringstream ignored;
    ASSERT_EQ(BuildBook(secondOptions, ignored, ignored), 0) << ignored.str();
    const auto expected = FilesIn(dir / "reference");

    BuildOptions firstOptions{.source = SourcePath(), .book = BookPath()};
    // Holds the first build in the middle: it creates paused to show it has got that far, then
    // waits for go. Files are used because the callback runs in the child, where the parent's
    // variables are only copies.
    firstOptions.afterPlanning = [&] {
        std::ofstream(dir / "paused") << "";
        WaitUntil([&] { return fs::exists(dir / "go"); });
    };
    const pid_t first = StartBuild(firstOptions, dir / "first-messages");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "paused"); }));
    secondOptions.book = BookPath();
    const pid_t later  = StartBuild(secondOptions, dir / "second-messages");
    // The message has to be readable in the file while the second build is still held up, not just
    // after it has ended.
    const bool waited  = WaitUntil([&] {
        return Has(ReadWholeFile((dir / "second-messages").string()),
                    "ctecka-kit build: waiting for another build of " + BookPath() + "\n");
    });
    // Released whether or not the message was seen, and waited is asserted only after both
    // children have ended, so a failure leaves none of them running.
    std::ofstream(dir / "go") << "";
    EXPECT_EQ(EndOf(first), 0) << ReadWholeFile((dir / "first-messages").string());
    EXPECT_EQ(EndOf(later), 0) << ReadWholeFile((dir / "second-messages").string());
    ASSERT_TRUE(waited);
    EXPECT_EQ(FilesDiffering(BookPath(), expected), std::vector<std::string>{});
    const auto book = FilesIn(BookPath());
    std::set<std::string> recorded;
    // A line of the record begins with the file's name, followed by a tab, and only that part is
    // kept.
    std::istringstream record(book.count(".ctecka-build") ? book.at(".ctecka-build") : "");
    for (std::string line; std::getline(record, line);)
        recorded.insert(line.substr(0, line.find('\t')));
    for (const auto& [name, bytes] : book) {
        // The record does not list itself, so it is the one file exempted.
        EXPECT_TRUE(name == ".ctecka-build" || recorded.contains(name)) << name;
    }
}

// --- Only what changed ------------------------------------------------------------------------

struct FileStamp {
    // Replacing a file with a new one changes the inode, and writing into the old one changes the
    // modification time, so the pair shows either kind of rewriting.
    ino_t inode                                                = 0;
    std::int64_t modified                                      = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat status {};
    // A path that cannot be read gives zeros, which differ from the stamp of a real file.
    if (::stat(path.c_str(), &status) != 0) return {};
    // Seconds and nanoseconds joined into one number: 2 seconds and 5 nanoseconds give 2000000005.
    // Whole seconds would be too coarse, as the builds of a test follow quickly on each other.
    return {status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}

TEST_F(BookBuild, RebuildsOnlyWhatChanged) {
    Source("TEXTY/B", "Stránka B\n");
    Source("OBRAZKY/P.OBR.png", testing::EncodePng(FlatImage(10, 10, {10, 200, 10, 255})));
    Source("TEXTY/A", "#t1B#1 b #oP.OBR#0#0#\n#t0..\\MENU.BRT#0 x\n");
    ASSERT_EQ(Build().exitCode, 0);
    const FileStamp page    = StampOf(BookPath("TEXTY/A"));
    const FileStamp picture = StampOf(BookPath("OBRAZKY/P.OBR"));
    const FileStamp palette = StampOf(BookPath("GRAFIKA.PAL"));

    Source("TEXTY/B", "Stránka B, znovu\n");
    const BuildRun run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    // The one written is page B. Unchanged are the other two pages, the picture, the font and the
    // two palettes.
    EXPECT_EQ(run.summary, "built " + BookPath() + ": 1 written, 6 unchanged\n");
    EXPECT_EQ(StampOf(BookPath("TEXTY/A")), page) << "an untouched page is not rewritten";
    EXPECT_EQ(StampOf(BookPath("OBRAZKY/P.OBR")), picture);
    EXPECT_EQ(StampOf(BookPath("GRAFIKA.PAL")), palette);
    EXPECT_EQ(BookFile("TEXTY/B"), "Str\xA0nka B, znovu\r\n");
    EXPECT_FALSE(Has(run.messages, "chosen")) << "the pictures' colours are not chosen again";

    // A picture the build made but that was changed by hand is made again.
    std::ofstream(BookPath("OBRAZKY/P.OBR"), std::ios::binary | std::ios::app) << "x";
    // The picture's source is as it was, so the build has to notice the added byte in the book's
    // own file. 100 pixels are the 10 x 10 of the source again.
    EXPECT_EQ(Build().summary, "built " + BookPath() + ": 1 written, 6 unchanged\n");
    EXPECT_EQ(BookPicture("OBRAZKY/P.OBR").pixels.size(), 100U);

    // A source removed takes its file of the book with it.
    fs::remove(SourcePath("TEXTY/B"));
    // The link to B goes as well, as a link to a page that the source lacks would be an error.
    Source("TEXTY/A", "#oP.OBR#0#0#\n#t0..\\MENU.BRT#0 x\n");
    // Page A was written because its text changed, page B was removed, and the start page,
    // picture, font and two palettes stayed.
    EXPECT_EQ(Build().summary, "built " + BookPath() + ": 1 written, 5 unchanged, 1 removed\n");
    EXPECT_FALSE(fs::exists(BookPath("TEXTY/B")));
}

// Every entry of the folder and the folder itself, by path.
std::map<std::string, FileStamp> StampsBelow(const std::string& folder) {
    // The folder's own stamp is kept under the empty name. Its modification time changes when an
    // entry is added or removed, so even a temporary file made there and deleted again would show.
    std::map<std::string, FileStamp> stamps{{"", StampOf(folder)}};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        stamps[entry.path().lexically_relative(folder).string()] = StampOf(entry.path().string());
    }
    return stamps;
}

// While it lives, temporary files go to a path that is no folder, where none can be made.
class NoTemporaryFolder {
  public:
    explicit NoTemporaryFolder(const fs::path& file) {
        // The value is copied before setenv, which may invalidate the pointer from getenv. When
        // the variable was unset, saved stays empty, and the destructor then unsets it again
        // instead of setting it to an empty text.
        if (const char* old = std::getenv("TMPDIR")) saved = old;
        std::ofstream(file) << "no folder";
        setenv("TMPDIR", file.c_str(), 1);
    }
    ~NoTemporaryFolder() {
        if (saved) {
            setenv("TMPDIR", saved->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    // A copy would restore the variable a second time, at a moment nobody expects.
    NoTemporaryFolder(const NoTemporaryFolder&)            = delete;
    NoTemporaryFolder& operator=(const NoTemporaryFolder&) = delete;

  private:
    std::optional<std::string> saved;
};

TEST_F(BookBuild, ABuildThatChangesNothingWritesNothingAndCopiesNothing) {
    // No link reaches it, and a word of it runs into the next row: findings of the check, one
    // at a place in the source.
    Source("TEXTY/B",
           "Strana 100\nByl jednou jeden král, který měl tři syny.\nNejmladší z nich.\n");
    const BuildRun first = Build();
    ASSERT_EQ(first.exitCode, 0) << first.messages;
    ASSERT_TRUE(Has(first.messages, "[unreached-page]")) << first.messages;
    ASSERT_TRUE(Has(first.messages, "TEXTY/B:2:")) << first.messages;
    const std::map<std::string, FileStamp> before = StampsBelow(BookPath());
    BuildRun again;
    {
        // No scratch copy can be made: the book is checked where it is.
        const NoTemporaryFolder noScratch(dir / "not-a-folder");
        again = Build();
    }
    EXPECT_EQ(again.exitCode, 0) << again.messages;
    // The check has to run again though no page is written, and must trace its findings back to
    // the same places in the source.
    EXPECT_EQ(again.messages, first.messages) << "the check's findings are told again";
    EXPECT_TRUE(Has(again.summary, ": 0 written, ")) << again.summary;
    // Covers the record and the folders too, so neither is rewritten with equal contents.
    EXPECT_EQ(StampsBelow(BookPath()), before);
}

// A book that holds more than the build makes is checked as it is to be, without the rest.
TEST_F(BookBuild, ABookHoldingOtherFilesIsCheckedWithoutThem) {
    const BuildRun first = Build();
    ASSERT_EQ(first.exitCode, 0) << first.messages;
    // A page unknown to the source, a twin of TEXTY/A that differs in letter case, and a picture
    // in a folder of its own. If they were checked along with the book, they could add findings of
    // their own.
    for (const char* stray : {"TEXTY/STRAY", "texty/A", "OBRAZKY/OLD/X.OBR"}) {
        SCOPED_TRACE(stray);
        fs::create_directories(fs::path(BookPath(stray)).parent_path());
        std::ofstream(BookPath(stray)) << "Zbloudila";
        const BuildRun again = Build();
        EXPECT_EQ(again.exitCode, 0) << again.messages;
        // Equal messages mean the stray file neither brought a new finding nor hid an old one.
        EXPECT_EQ(again.messages, first.messages);
        fs::remove_all(BookPath(stray));
        // Takes away the folder made for the twin as well, so that the next round starts without a
        // second spelling of TEXTY.
        if (std::string_view(stray).starts_with("texty")) fs::remove_all(BookPath("texty"));
    }
}

// The record is the book's, so it may be anything: what does not read is made again.
TEST_F(BookBuild, MakesAgainWhatAGarbledRecordCannotVouchFor) {
    Source("OBRAZKY/P.OBR.png", testing::EncodePng(FlatImage(3, 3, {200, 10, 10, 255})));
    Source("TEXTY/A", "#oP.OBR#0#0#\n#t0..\\MENU.BRT#0 x\n");
    ASSERT_EQ(Build().exitCode, 0);
    const std::string picture = BookFile("OBRAZKY/P.OBR");
    // An empty record, fields that are not numbers, an empty name followed by stray bytes, and a
    // well-formed line with values that do not fit beside one that lacks a field.
    for (const char* record : {"", "OBRAZKY/P.OBR\tzz\tyy\n", "\t\t\n\xff\xfe",
                               "GRAFIKA.PAL\t0\t0\nOBRAZKY/P.OBR\t1\n"}) {
        std::ofstream(BookPath(".ctecka-build"), std::ios::binary) << record;
        const BuildRun run = Build();
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        // GRAFIKA.PAL still lies in the book unharmed, but without a record that vouches for it
        // the colours are chosen afresh.
        EXPECT_TRUE(Has(run.messages, "231 colours chosen")) << "chosen again";
        // Choosing again from the same picture leads to the same bytes, so a lost record costs
        // time but does not change the book.
        EXPECT_EQ(BookFile("OBRAZKY/P.OBR"), picture);
    }
}

}  // namespace
}  // namespace ctecka::kit
