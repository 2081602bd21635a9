// ctecka-kit export of a collection: a folder of books, an archive among them, one that fails.
// The search in a browser and the deep links of its results are tested in
// export_in_browser_test.py.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/archive_fixture.h"
#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// A shelf beside the book of BookTest: the book as a folder, the same book with other pages in
// a ZIP of code page 852 names as a DOS archiver wrote it, and a folder whose start page the
// reader cannot start (no start-up files).
class CollectionExportTest : public BookTest {
  protected:
    CollectionExportTest() {
        WriteStartUpFiles();
        WriteFile("MENU.BRT", "Lesn\xA1 kniha#e#t1D\xDEM#1 Dom\x85");
        // "DŮM": Žluťoučký kůň
        WriteFile("TEXTY/D\xDEM", "\xA6lu\x9Cou\x9Fk\xEC k\x85\xE5");
        fs::create_directories(shelf / "Lesy");
        fs::copy(root, shelf / "Lesy" / "kniha", fs::copy_options::recursive);

        WriteFile("MENU.BRT", "Archiv#e#t2D\xDEM#2 Kon\xA1k");
        WriteFile("TEXTY/D\xDEM", "\xA6lut\xEC m\xA1\x9F");
        WriteBytes(shelf / "Archiv.ZIP", StoredZip(FolderEntries(root), false));
        fs::create_directories(shelf / "rozbita");
        std::ofstream(shelf / "rozbita" / "MENU.BRT") << "Nic";
        std::ofstream(shelf / "README.txt") << "not a book";
    }
    ~CollectionExportTest() override {
        std::error_code ignored;
        fs::remove_all(outside, ignored);
    }
    ProcessResult Export(std::vector<std::string> more = {}) {
        std::vector<std::string> command{CTECKA_KIT_BINARY, "export", shelf.string(),
                                         site.string()};
        command.insert(command.end(), more.begin(), more.end());
        return RunProcess(command);
    }
    std::string Site(const std::string& file) const { return ReadWholeFile(site / file); }
    nlohmann::json Json(const std::string& file) const { return nlohmann::json::parse(Site(file)); }

    fs::path outside = root.string() + "-collection";
    fs::path shelf   = outside / "shelf";
    fs::path site    = outside / "site";
};

TEST_F(CollectionExportTest, WritesEveryBookAndListsTheOneThatFails) {
    const ProcessResult result = Export();
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("not written: " + (shelf / "rozbita").string() +
                                        ": the reader cannot start this book: CHYBA! Nenalezen "
                                        "soubor FONT.PAL!\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardOutput.find("Wrote 2 books of 3 with 4 pages to"), std::string::npos)
        << result.standardOutput;

    const std::string catalogue = Site("index.html");
    const std::size_t archive =
        catalogue.find("<a href=\"archiv/index.html\"><img src=\"archiv/index.png\"");
    const std::size_t folder =
        catalogue.find("<a href=\"kniha/index.html\"><img src=\"kniha/index.png\"");
    const std::size_t broken = catalogue.find(
        "<li class=\"failed\"><span class=\"title\" lang=\"cs\">rozbita</span> Not written: the "
        "reader cannot start this book: CHYBA! Nenalezen soubor FONT.PAL!</li>");
    ASSERT_NE(archive, std::string::npos) << catalogue;
    ASSERT_NE(folder, std::string::npos) << catalogue;
    ASSERT_NE(broken, std::string::npos) << catalogue;
    EXPECT_LT(archive, folder) << "in name order, as found";
    EXPECT_EQ(catalogue.find("README"), std::string::npos);
    if (RunProcess({"sh", "-c", "command -v tidy"}).exitCode == 0) {
        const ProcessResult tidy = RunProcess({"tidy", "-q", "-e", (site / "index.html").string()});
        EXPECT_EQ(tidy.exitCode, 0) << tidy.standardError;
    }
    EXPECT_NE(catalogue.find("lang=\"cs\">Lesní kniha</span></a> 2 pages"), std::string::npos);
    EXPECT_NE(catalogue.find("lang=\"cs\">Archiv</span></a> 2 pages"), std::string::npos);

    // Each book's site as a book alone has it, the page of a code page 852 name among them.
    EXPECT_NE(Site("archiv/page-TEXTY_D-M.html").find("Žlutý míč"), std::string::npos);
    EXPECT_NE(Site("kniha/index.html").find("<kbd>1</kbd> Domů</a>"), std::string::npos);
    const std::string sitemap = Site("sitemap.xml");
    for (const char* page : {"index.html", "archiv/index.html", "archiv/page-TEXTY_D-M.html",
                             "kniha/index.html", "kniha/page-TEXTY_D-M.html"}) {
        EXPECT_NE(sitemap.find(std::string("<loc>") + page + "</loc>"), std::string::npos) << page;
    }
}

// With --lang cs the catalogue, its search and each book's pages speak Czech, counts in Czech
// plural forms.
TEST_F(CollectionExportTest, TheCatalogueAndItsBooksAreInTheLanguageAsked) {
    const ProcessResult result = Export({"--lang", "cs"});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    const std::string catalogue = Site("index.html");
    for (const std::string& part :
         {std::string("<html lang=\"cs\">"), std::string("<h1>Knihy</h1>"),
          std::string("lang=\"cs\">Lesní kniha</span></a> 2 stránky"),
          std::string("rozbita</span> Nebyla zapsána:"),
          std::string("<label for=\"query\">Hledat ve všech knihách</label>")}) {
        EXPECT_NE(catalogue.find(part), std::string::npos) << part << "\n" << catalogue;
    }
    EXPECT_NE(Site("search.js").find("\"found\":\"Nalezené stránky:\""), std::string::npos);
    EXPECT_NE(Site("kniha/index.html").find("data-ui=\"startPage\">úvodní stránka</span>"),
              std::string::npos);
}

// The index holds each page's words folded as the reader's search folds them, in parts by
// their first letter: "Žluťoučký" is found as "zlutoucky".
TEST_F(CollectionExportTest, TheSearchIndexHoldsTheFoldedWordsOfEveryPage) {
    ASSERT_EQ(Export().exitCode, 1);
    const nlohmann::json pages = Json("search-pages.json");
    ASSERT_EQ(pages["books"].size(), 2u);
    EXPECT_EQ(pages["books"][1]["name"], "Lesní kniha");
    const nlohmann::json z = Json("search-z.json");
    ASSERT_TRUE(z.contains("zlutoucky")) << z;
    ASSERT_EQ(z["zlutoucky"].size(), 1u);
    const nlohmann::json& page = pages["pages"][z["zlutoucky"][0].get<std::size_t>()];
    EXPECT_EQ(pages["books"][page[0].get<std::size_t>()]["folder"], "kniha");
    EXPECT_EQ(page[1], "Žluťoučký kůň");
    const std::string link = page[2];
    EXPECT_TRUE(link == "page-TEXTY_D-M.html" || link == "reader.html#page=D%C5%AEM") << link;
    EXPECT_EQ(Json("search-z.json")["zluty"].size(), 1u);
    EXPECT_FALSE(fs::exists(site / "search-Z.json"));
    for (const auto& entry : fs::directory_iterator(site)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("search-") || name == "search-pages.json") continue;
        const nlohmann::json part = Json(name);
        for (auto word = part.begin(); word != part.end(); ++word) {
            EXPECT_EQ(word.key().substr(0, 1), name.substr(7, 1)) << name;
        }
    }
}

TEST_F(CollectionExportTest, AGivenNameAndASecondExportReplaceTheSiteWhole) {
    ASSERT_EQ(Export().exitCode, 1);
    std::ofstream(shelf / "Archiv.ZIP.title") << "  Kniha v archivu  \nmore";
    fs::remove_all(shelf / "Lesy");
    fs::remove_all(shelf / "rozbita");
    const ProcessResult again = Export({"--site-url", "https://example.org/knihy/"});
    EXPECT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_NE(Site("index.html").find("lang=\"cs\">Kniha v archivu</span>"), std::string::npos);
    EXPECT_FALSE(fs::exists(site / "kniha")) << "the book gone from the shelf is gone";
    EXPECT_TRUE(fs::exists(site / "archiv" / "index.html"));
    EXPECT_NE(Site("sitemap.xml").find("<loc>https://example.org/knihy/archiv/index.html</loc>"),
              std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside)) {
        const std::string name = entry.path().filename().string();
        if (name != "site" && name != "shelf") left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(CollectionExportTest, SeveralBooksNamedOnTheCommandLineAreACollection) {
    const ProcessResult result =
        RunProcess({CTECKA_KIT_BINARY, "export", (shelf / "Lesy" / "kniha").string(),
                    (shelf / "Archiv.ZIP").string(), site.string()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_TRUE(fs::exists(site / "kniha" / "index.html"));
    EXPECT_TRUE(fs::exists(site / "archiv" / "index.html"));
    const ProcessResult none =
        RunProcess({CTECKA_KIT_BINARY, "export", (shelf / "rozbita").string(),
                    (shelf / "README.txt").string(), (outside / "other").string()});
    EXPECT_EQ(none.exitCode, 1) << none.standardError;
    EXPECT_NE(ReadWholeFile(outside / "other" / "index.html").find("README"), std::string::npos);
    const ProcessResult single = RunProcess({CTECKA_KIT_BINARY, "export", shelf.string(),
                                             "--single-file", (outside / "one.html").string()});
    EXPECT_EQ(single.exitCode, 2);
    EXPECT_NE(single.standardError.find("--single-file writes one book, not a collection"),
              std::string::npos);
}

}  // namespace
}  // namespace ctecka::testing
