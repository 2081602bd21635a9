// ctecka-kit export: the files of the website and what each page carries. How the pages look
// and behave in a browser is tested in export_in_browser_test.py.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "hosts/png_file.h"
#include "kit/booktools/book_export.h"
#include "kit/booktools/picture_descriptions.h"
#include "kit/booktools/watched_run.h"
#include "resources/palette.h"
#include "support/book_fixture.h"
#include "support/permission_bits.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

class BookExportTest : public BookTest {
  protected:
    kit::ExportResult Export(bool force = false) {
        kit::Progress quiet(false, stderr);
        return kit::ExportBook(root.string(), site.string(), quiet, force);
    }
    std::string Site(const std::string& file) { return ReadWholeFile(site / file); }
    std::filesystem::path site = root / "site";
};

TEST_F(BookExportTest, WritesEveryReachablePageWithTextLinksAndScreen) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "V\xA1tej <doma>#e#t3dve##t4NIKDE#\r\n");
    WriteFile("TEXTY/DVE", "Strana dv\xD8#t1tri#");
    WriteFile("TEXTY/TRI",
              "Strana t\xFD"
              "i");
    const kit::ExportResult result = Export();
    EXPECT_EQ(result.exitCode, 1);  // link 4 leads nowhere
    EXPECT_EQ(result.pages, 3u);
    EXPECT_EQ(
        result.warnings,
        std::vector<std::string>{"MENU.BRT: link 4 leads to TEXTY\\NIKDE, which cannot be opened"});

    const std::string start = Site("index.html");
    EXPECT_NE(start.find("<title>Vítej &lt;doma&gt;</title>"), std::string::npos);
    EXPECT_NE(start.find("<pre lang=\"cs\">Vítej &lt;doma&gt;\n</pre>"), std::string::npos);
    EXPECT_NE(
        start.find("<a href=\"page-TEXTY_DVE.html\" data-key=\"3\"><kbd>3</kbd> Strana dvě</a>"),
        std::string::npos);
    EXPECT_NE(start.find("<kbd>4</kbd> NIKDE <em lang=\"en\" data-ui=\"pageMissing\">(this page is "
                         "missing)</em>"),
              std::string::npos);
    EXPECT_EQ(start.find("data-key=\"4\""), std::string::npos);
    EXPECT_NE(Site("page-TEXTY_DVE.html").find("<a href=\"page-TEXTY_TRI.html\" data-key=\"1\">"),
              std::string::npos);
    EXPECT_NE(Site("page-TEXTY_TRI.html").find("<a href=\"index.html\" data-key=\"Escape\">"),
              std::string::npos);

    const std::string index = Site("pages.html");
    for (const char* page : {"index.html", "page-TEXTY_DVE.html", "page-TEXTY_TRI.html"}) {
        EXPECT_NE(index.find(std::string("<a href=\"") + page + "\">"), std::string::npos) << page;
        EXPECT_EQ(Site(std::string(page)).find("://"), std::string::npos) << page;
    }
    RgbaImage screen;
    ASSERT_EQ(ReadRgbaPng(site / "page-TEXTY_TRI.png", screen), "");
    EXPECT_EQ(screen.width, 320);
    EXPECT_EQ(screen.height, 200);
}

// The screens are encoded side by side: each page's PNG is still its own screen, however many
// pages are encoded at once.
TEST_F(BookExportTest, EachPageGetsItsOwnScreenWhenTheScreensAreEncodedTogether) {
    WriteStartUpFiles();
    constexpr int kPages = 60;
    std::string grafika;
    for (int i = 0; i < 231; ++i) grafika += (i > 0 ? "\r\n" : "") + std::to_string(i) + " 4 8";
    WriteFile("GRAFIKA.PAL", grafika);
    WriteFile("MENU.BRT", "#t1P0#");
    for (int page = 0; page < kPages; ++page) {
        WriteFile("OBRAZKY/C" + std::to_string(page),
                  std::string("\0\1\0\1", 4) + static_cast<char>(25 + page));
        WriteFile("TEXTY/P" + std::to_string(page),
                  "#oC" + std::to_string(page) + "#0#0##t1P" + std::to_string(page + 1) + "#");
    }
    WriteFile("TEXTY/P" + std::to_string(kPages), "end");
    ASSERT_EQ(Export().exitCode, 0);
    for (int page = 0; page < kPages; ++page) {
        RgbaImage screen;
        ASSERT_EQ(ReadRgbaPng(site / ("page-TEXTY_P" + std::to_string(page) + ".png"), screen), "");
        // Colour 25 + page is "page 4 8": the register holds page / 4, shown as 8 bits.
        const int level = ScaleComponent(static_cast<std::uint8_t>(page));
        EXPECT_EQ(screen.rgba[0], (level << 2) | (level >> 4)) << "page " << page;
    }
}

TEST_F(BookExportTest, PagesWhoseNamesDifferOnlyInCaseGetFilesOfTheirOwn) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t1p2##t2P2#");
    WriteFile("TEXTY/p2", "small");
    WriteFile("TEXTY/P2", "capital");
    ASSERT_EQ(Export().exitCode, 0);
    const std::string start = Site("index.html");
    EXPECT_NE(start.find("<a href=\"page-TEXTY_p2.html\" data-key=\"1\"><kbd>1</kbd> small</a>"),
              std::string::npos);
    EXPECT_NE(
        start.find("<a href=\"page-TEXTY_P2-2.html\" data-key=\"2\"><kbd>2</kbd> capital</a>"),
        std::string::npos);
}

TEST_F(BookExportTest, APageThatEndsTheReaderIsWrittenAsFarAsItGoesWithANote) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "AB#oNONE#1#2#CD");
    const kit::ExportResult result = Export();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"MENU.BRT: the reader stops on this page: "
                                       "CHYBA! Soubor OBRAZKY\\NONE nelze otevrit!"});
    EXPECT_NE(Site("index.html").find("<pre lang=\"cs\">AB\n</pre>"), std::string::npos);
}

TEST_F(BookExportTest, ABookTheReaderCannotStartWritesNothing) {
    WriteStartUpFiles();
    std::filesystem::remove(root / "FONT.PAL");
    const kit::ExportResult result = Export();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.error, "the reader cannot start this book: CHYBA! Nenalezen soubor FONT.PAL!");
    EXPECT_FALSE(std::filesystem::exists(site));
}

// The kernel takes ".." after the link TEXTY/D, in X: the link leads to X/P2, as in the reader.
TEST_F(BookExportTest, ALinkLeadsToThePageTheReaderOpens) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t1D\\..\\P2#");
    WriteFile("TEXTY/P2", "wrong");
    WriteFile("X/P2", "right");
    WriteFile("X/SUB/K", "k");
    std::filesystem::create_directory_symlink("../X/SUB", root / "TEXTY/D");
    ASSERT_EQ(Export().exitCode, 0);
    EXPECT_NE(
        Site("index.html").find("<a href=\"page-X_P2.html\" data-key=\"1\"><kbd>1</kbd> right</a>"),
        std::string::npos);
    EXPECT_NE(Site("page-X_P2.html").find("<pre lang=\"cs\">right\n</pre>"), std::string::npos);
}

// The pages' own text is in the language asked for, each part with its lang, inside the book's
// Czech; each page carries the other language's text and a switch to it, hidden without a
// script.
TEST_F(BookExportTest, TheInterfaceIsInTheLanguageAskedAndCarriesTheOther) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "Start#t1NIKDE#");
    struct Case {
        const kit::SiteText& text;
        std::string missing;
        std::string other;  // the other language's text of the same place
        std::string switchTo;
    };
    const Case cases[] = {
        {kit::kCzechSite, "<em lang=\"cs\" data-ui=\"pageMissing\">(tato stránka chybí)</em>",
         "\"pageMissing\":\"(this page is missing)\"",
         "<button type=\"button\" id=\"ui-language\" lang=\"en\" hidden>English</button>"},
        {kit::kEnglishSite, "<em lang=\"en\" data-ui=\"pageMissing\">(this page is missing)</em>",
         "\"pageMissing\":\"(tato stránka chybí)\"",
         "<button type=\"button\" id=\"ui-language\" lang=\"cs\" hidden>Česky</button>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.language);
        kit::Progress quiet(false, stderr);
        kit::WatchedRun run;
        std::filesystem::remove_all(site);
        ASSERT_EQ(kit::ExportBook(run, root.string(), site.string(), quiet,
                                  kit::ExportOptions{.siteText = &c.text})
                      .exitCode,
                  1);
        const std::string start = Site("index.html");
        EXPECT_NE(start.find("<html lang=\"cs\">"), std::string::npos);
        EXPECT_NE(start.find(c.missing), std::string::npos);
        EXPECT_NE(start.find(c.switchTo), std::string::npos);
        const std::size_t data = start.find("<script type=\"application/json\" id=\"ui-texts\">");
        ASSERT_NE(data, std::string::npos);
        EXPECT_NE(start.find(c.other, data), std::string::npos);
        EXPECT_NE(start.find(std::string("<nav class=\"site\" lang=\"") + c.text.language +
                             "\" aria-label=\"" + c.text.siteLinks + "\""),
                  std::string::npos);
        const std::string all = Site("pages.html");
        EXPECT_NE(all.find(std::string("<html lang=\"") + c.text.language + "\" data-ui-page>"),
                  std::string::npos);
        EXPECT_NE(all.find(std::string("<title data-ui=\"allPages\">") + c.text.allPages),
                  std::string::npos);
    }
}

// What a screen reader is given: the text once, a short alternative, and each link named by
// the words beside its number on the page, else by the title of the page it leads to.
TEST_F(BookExportTest, PagesNameTheirLinksByTheWordsBesideTheirNumbers) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT",
              "U lesa. Cesta vede d\xA0l. Les#e"
              "#t1LES#1 Do lesa   #t2DOMU#2) Dom\x85#e"
              "#t3LES#Kam? 3#e"
              "#t4LES#4 zp\xD8t#t4DOMU#4#e"
              "#t5LES#5 pry\x9F #t6DOMU#6 k\x85\xE5 dom\x85");
    WriteFile("TEXTY/LES", "Les#e#t1DOMU#1#e");
    WriteFile("TEXTY/DOMU", "Doma je blaze. Konec.");
    ASSERT_EQ(Export().exitCode, 0);
    const std::string start = Site("index.html");
    EXPECT_NE(start.find("<html lang=\"cs\">"), std::string::npos);
    EXPECT_NE(start.find("<h1>U lesa.</h1>"), std::string::npos);
    EXPECT_NE(start.find("alt=\"U lesa.\""), std::string::npos);
    // The text is there once: in the text of the page, not in the alternative too.
    EXPECT_EQ(start.find("Cesta vede"), start.rfind("Cesta vede"));
    const std::pair<int, std::string> names[] = {
        {1, "Do lesa"},         // up to the gap before the next link
        {2, "Domů"},            // without the mark after its number
        {3, "Les"},             // no number right after the link: the target's title
        {4, "Doma je blaze."},  // the last definition counts, and draws no words
        {5, "pryč"},            // up to the next link on the row
        {6, "kůň domů"},        // up to the row's end
    };
    for (const auto& [digit, name] : names) {
        const std::string key = std::to_string(digit);
        EXPECT_NE(start.find("data-key=\"" + key + "\"><kbd>" + key + "</kbd> " + name + "</a>"),
                  std::string::npos)
            << digit;
    }
    EXPECT_NE(Site("page-TEXTY_LES.html").find("<kbd>1</kbd> Doma je blaze.</a>"),
              std::string::npos);
}

// A page's screen is described by what its pictures show, each once, as the book's
// ctecka-book.ini says; a page without a described picture keeps its title.
TEST_F(BookExportTest, DescribesAScreenByThePicturesItShows) {
    WriteStartUpFiles();
    const std::string picture = PictureFile(2, 2, {30, 30, 30, 30});
    for (const char* name : {"OBRAZKY/KUN.OBR", "OBRAZKY/LES.OBR", "OBRAZKY/NIC.OBR"}) {
        WriteFile(name, picture);
    }
    WriteFile("ctecka-book.ini",
              "# made by build\n[OBRAZKY/KUN.OBR]\ndescription = Kůň <na> louce\n"
              "[obrazky/les.obr]\r\ndescription = Les\r\n");
    WriteFile("MENU.BRT",
              "Start#oKUN.OBR#0#0##oNIC.OBR#9#0##oles.obr#0#9##oKUN.OBR#9#9##t1B#1#t2C#2");
    WriteFile("TEXTY/B", "Bez obr\xA0zk\x85");
    WriteFile("TEXTY/C", "Zase k\x85\xE5#oKUN.OBR#0#0##oNIC.OBR#0#0#");
    ASSERT_EQ(Export().exitCode, 0);
    EXPECT_NE(Site("index.html").find("alt=\"Kůň &lt;na&gt; louce; Les\">"), std::string::npos)
        << Site("index.html");
    EXPECT_NE(Site("page-TEXTY_B.html").find("alt=\"Bez obrázků\">"), std::string::npos);
    EXPECT_NE(Site("page-TEXTY_C.html").find("alt=\"Kůň &lt;na&gt; louce\">"), std::string::npos)
        << "the picture the page before last drew is this page's too";
}

// The demo book as exported: Czech pages, its pictures' descriptions as the alternative, links
// named by the page's own words, and HTML that tidy finds nothing to say about.
TEST_F(BookExportTest, TheDemoBookIsExportedAsValidAccessibleHtml) {
    kit::Progress quiet(false, stderr);
    ASSERT_EQ(kit::ExportBook(CTECKA_DEMO_BOOK, site.string(), quiet).exitCode, 0);
    const std::string start = Site("index.html");
    EXPECT_NE(start.find("<html lang=\"cs\">"), std::string::npos);
    // The start page shows the title picture: its description is the screen's alternative.
    const std::string title =
        kit::ReadPictureDescriptions(CTECKA_DEMO_BOOK)[kit::PictureKey("OBRAZKY/TITUL.OBR")];
    EXPECT_NE(title, "");
    EXPECT_NE(start.find("alt=\"" + title + "\">"), std::string::npos) << start;
    EXPECT_NE(start.find("<kbd>1</kbd> Obsah</a>"), std::string::npos);
    EXPECT_NE(start.find("<kbd>2</kbd> Jak číst</a>"), std::string::npos);
    // tidy is one of the test's packages (scripts/deps/export-test.txt): without it the HTML
    // would go unchecked.
    ASSERT_EQ(RunProcess({"/bin/sh", "-c", "command -v tidy"}).exitCode, 0)
        << "tidy is not installed";
    for (const auto& entry : std::filesystem::directory_iterator(site)) {
        if (entry.path().extension() != ".html") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string html = ReadWholeFile(entry.path());
        const std::size_t alt  = html.find("alt=\"");
        if (alt != std::string::npos) {
            EXPECT_EQ(html.find('\n', alt), html.find("\">", alt) + 2) << "a one-line alt";
        }
        const ProcessResult tidy =
            RunProcess({"/usr/bin/env", "tidy", "-q", "-e", entry.path().string()});
        EXPECT_EQ(tidy.exitCode, 0) << tidy.standardError;
    }
}

namespace fs = std::filesystem;

// Everything a folder holds, by path: "file", its size and a hash of its bytes, "link" and its
// target, or "folder". Links are not followed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().lexically_relative(folder).generic_string();
        if (it->is_symlink()) {
            entries[path] = "link " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[path] = "folder";
        } else {
            const std::string bytes = ReadWholeFile(it->path());
            entries[path]           = "file " + std::to_string(bytes.size()) + " " +
                            std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

// The site is written into a folder of the book's, next to a folder that export must never
// write into.
class SiteFolderTest : public BookExportTest {
  protected:
    SiteFolderTest() : outside(root.string() + "-outside") {
        fs::create_directories(outside);
        std::ofstream(outside / "victim") << "precious";
        WriteStartUpFiles();
        WriteFile("MENU.BRT", "Start#t1P2#");
        WriteFile("TEXTY/P2", "Two");
    }
    ~SiteFolderTest() override {
        std::error_code ignored;
        fs::remove_all(outside, ignored);
    }
    // What export left next to the site besides it: nothing, when it is done.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(site.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name != "site" && name.find("site") != std::string::npos) names.push_back(name);
        }
        return names;
    }
    std::string Refusal(const std::string& name) const {
        return site.string() + " holds files that export did not write, such as " + name +
               ": name a new or empty folder, or add --force to replace only export's own "
               "files there";
    }
    fs::path outside;
};

TEST_F(SiteFolderTest, LinksInTheFolderAreNeverWrittenThrough) {
    for (const char* name : {"index.html", "index.png", "pages.html", "page-TEXTY_P2.png"}) {
        SCOPED_TRACE(name);
        fs::remove_all(site);
        fs::create_directories(site);
        fs::create_symlink(outside / "victim", site / name);
        const auto before              = Snapshot(site);
        const kit::ExportResult result = Export();
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.error, Refusal(name));
        EXPECT_EQ(Snapshot(site), before);
        const kit::ExportResult forced = Export(true);
        EXPECT_EQ(forced.exitCode, 0) << forced.error;
        EXPECT_EQ(ReadWholeFile(outside / "victim"), "precious");
        EXPECT_FALSE(fs::is_symlink(site / name));
        EXPECT_TRUE(fs::is_regular_file(site / name));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A name in the folder is shown as the console shows names: it cannot drive the terminal.
TEST_F(SiteFolderTest, TheRefusalShowsAForeignNameInCaretNotation) {
    fs::create_directories(site);
    std::ofstream(site / "\x1b]0;owned\x07") << "mine";
    const kit::ExportResult result = Export();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.error, Refusal("^[]0;owned^G"));
}

TEST_F(SiteFolderTest, OtherFilesRefuseTheFolderAndForceKeepsThem) {
    fs::create_directories(site / "keep");
    std::ofstream(site / "notes.txt") << "mine";
    std::ofstream(site / "index.html") << "my own start page";
    std::ofstream(site / "keep" / "x") << "kept";
    fs::create_symlink(outside / "victim", site / "page-old.png");
    const auto before              = Snapshot(site);
    const kit::ExportResult result = Export();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.error, Refusal("index.html"));
    EXPECT_EQ(Snapshot(site), before);

    ASSERT_EQ(Export(true).exitCode, 0);
    const auto after = Snapshot(site);
    EXPECT_EQ(after.at("notes.txt"), before.at("notes.txt"));
    EXPECT_EQ(after.at("keep"), "folder");
    EXPECT_EQ(after.at("keep/x"), before.at("keep/x"));
    EXPECT_FALSE(after.contains("page-old.png"));
    EXPECT_TRUE(Site("index.html").starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(ReadWholeFile(outside / "victim"), "precious");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(SiteFolderTest, AFolderItWroteItselfIsReplacedWhole) {
    ASSERT_EQ(Export().exitCode, 0);
    WriteFile("MENU.BRT", "Start#t1P3#");
    fs::remove(root / "TEXTY/P2");
    WriteFile("TEXTY/P3", "Three");
    ASSERT_EQ(Export().exitCode, 0);
    std::vector<std::string> names;
    for (const auto& [path, what] : Snapshot(site)) names.push_back(path);
    EXPECT_EQ(names,
              (std::vector<std::string>{".ctecka-export", "index.html", "index.png",
                                        "page-TEXTY_P3.html", "page-TEXTY_P3.png", "pages.html"}));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// While it lives, no file this process writes may grow past `bytes`; a write past it fails
// with EFBIG instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit   = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    FileSizeLimit(const FileSizeLimit&)            = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*handler)(int);
    rlimit saved{};
};

// A picture of the whole screen in colours that hardly repeat: its screen is a large PNG.
std::string NoisyPicture() {
    std::vector<std::uint8_t> pixels(320 * 200);
    std::uint32_t state = 1;
    for (std::uint8_t& pixel : pixels) {
        state = state * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(25 + (state >> 16) % 231);
    }
    return PictureFile(320, 200, pixels);
}

TEST_F(SiteFolderTest, AFailedExportLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        // Changes the book and exports, failing; nothing where the failure cannot be made here.
        std::function<std::optional<kit::ExportResult>()> failing;
        std::string error;
        int exitCode;  // 2 when the book fails, 74 when the site cannot be written
    };
    const Case cases[] = {
        {"reader_cannot_start",
         [&]() -> std::optional<kit::ExportResult> {
             fs::remove(root / "FONT.PAL");
             return Export(true);
         },
         "the reader cannot start this book: CHYBA! Nenalezen soubor FONT.PAL!", 2},
        // The start page's files are written before the second page's screen fails.
        {"writing_fails_midway",
         [&]() -> std::optional<kit::ExportResult> {
             WriteFile("TEXTY/P2", "#oNOISE#0#0#");
             WriteFile("OBRAZKY/NOISE", NoisyPicture());
             const FileSizeLimit limit(32 * 1024);
             return Export(true);
         },
         "cannot write " + site.string() + "/page-TEXTY_P2.png: File too large", 74},
        {"no_folder_can_be_made_next_to_it",
         [&] {
             std::optional<kit::ExportResult> result;
             fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
             {
                 const PermissionBitsHold hold;
                 if (mkdir((root / "probe").c_str(), 0700) != 0) result = Export(true);
             }
             fs::permissions(root, fs::perms::owner_all);
             fs::remove(root / "probe");
             return result;
         },
         "cannot make a folder next to " + site.string() + ": Permission denied", 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStartUpFiles();
        WriteFile("MENU.BRT", "Start#t1P2#");
        WriteFile("TEXTY/P2", "Two");
        fs::remove_all(site);
        ASSERT_EQ(Export().exitCode, 0);
        std::ofstream(site / "notes.txt") << "mine";
        const auto before = Snapshot(site);
        // A whole export of the book as it is now would change the start page.
        WriteFile("MENU.BRT", "Changed#t1P2#");
        const std::optional<kit::ExportResult> result = c.failing();
        if (!result) {
            std::cerr << c.name << ": a folder of mode 500 can still be written here\n";
            continue;
        }
        EXPECT_EQ(result->exitCode, c.exitCode);
        EXPECT_EQ(result->error, c.error);
        EXPECT_EQ(Snapshot(site), before);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

TEST(Progress, ShowsOneRewrittenLineOnlyWhenAskedTo) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        kit::Progress hidden(false, out);
        hidden.Show("pages shown: 1");
    }
    {
        kit::Progress shown(true, out);
        shown.Show("pages shown: 10");
        shown.Show("pages: 2");
    }
    std::rewind(out);
    std::string written(64, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, "\rpages shown: 10\rpages: 2       \r               \r");
}

}  // namespace
}  // namespace ctecka::testing
