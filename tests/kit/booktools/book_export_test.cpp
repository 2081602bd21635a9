// ctecka-kit export: the files of the website and what each page carries. How the pages look
// and behave in a browser is tested in export_in_browser_test.py.

#include <gtest/gtest.h>

#include <cstdio>

#include "hosts/png_file.h"
#include "kit/booktools/book_export.h"
#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

class BookExportTest : public BookTest {
  protected:
    kit::ExportResult Export() {
        kit::Progress quiet(false, stderr);
        return kit::ExportBook(root.string(), site.string(), quiet);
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
    EXPECT_NE(start.find("<pre>Vítej &lt;doma&gt;\n</pre>"), std::string::npos);
    EXPECT_NE(
        start.find("<a href=\"page-TEXTY_DVE.html\" data-key=\"3\"><kbd>3</kbd> Strana dvě</a>"),
        std::string::npos);
    EXPECT_NE(start.find("<kbd>4</kbd> NIKDE <em>(this page is missing)</em>"), std::string::npos);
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
    EXPECT_NE(Site("index.html").find("<pre>AB\n</pre>"), std::string::npos);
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
    EXPECT_NE(Site("page-X_P2.html").find("<pre>right\n</pre>"), std::string::npos);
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
