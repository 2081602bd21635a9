// ctecka-kit export of a collection: a folder of books, an archive among them, one that fails.
// The search in a browser and the deep links of its results are tested in
// export_in_browser_test.py.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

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

    // Each file of the site's folder `book`: its inode and its time of change, which stay as they
    // are only when the file is not written again.
    std::map<std::string, std::pair<ino_t, long long>> Stamps(const std::string& book) const {
        std::map<std::string, std::pair<ino_t, long long>> stamps;
        for (const auto& entry : fs::recursive_directory_iterator(site / book)) {
            struct stat info {};
            EXPECT_EQ(lstat(entry.path().c_str(), &info), 0);
            stamps[entry.path().lexically_relative(site).string()] = {
                info.st_ino, info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
        }
        EXPECT_FALSE(stamps.empty()) << book;
        return stamps;
    }
    // The ZIP book again, with another text on its page.
    void ChangeTheArchive(const std::string& text) {
        WriteFile("TEXTY/D\xDEM", text);
        WriteBytes(shelf / "Archiv.ZIP", StoredZip(FolderEntries(root), false));
    }
    // The part of the search's words that lists `word`: that of its shortest start not split.
    std::string PartOf(const std::string& word) const {
        const nlohmann::json split = Json("search-pages.json")["split"];
        for (std::size_t n = 1; n <= word.size(); ++n) {
            const std::string start = word.substr(0, n);
            if (std::find(split.begin(), split.end(), start) == split.end()) {
                return "search-" + start + ".json";
            }
        }
        return {};
    }
    bool Searchable(const std::string& word) const {
        const std::string part = PartOf(word);
        return !part.empty() && fs::exists(site / part) && Json(part).contains(word);
    }
    // A list of pages as the search writes it: the first number, then each next one's distance.
    static std::vector<std::size_t> Pages(const nlohmann::json& list) {
        std::vector<std::size_t> pages;
        std::size_t page = 0;
        for (const nlohmann::json& step : list) pages.push_back(page += step.get<std::size_t>());
        return pages;
    }
    // The book, title and link of the page numbered `number`, from the chunk that lists it.
    nlohmann::json ListedPage(std::size_t number) const {
        const std::size_t chunk = Json("search-pages.json")["chunk"];
        return Json("search-pages-" + std::to_string(number / chunk) + ".json")[number % chunk];
    }
    // Every page the chunks list, in order.
    std::vector<nlohmann::json> ListedPages() const {
        std::vector<nlohmann::json> pages;
        for (std::size_t chunk = 0;
             fs::exists(site / ("search-pages-" + std::to_string(chunk) + ".json")); ++chunk) {
            for (const nlohmann::json& page :
                 Json("search-pages-" + std::to_string(chunk) + ".json")) {
                pages.push_back(page);
            }
        }
        return pages;
    }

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
    if (RunProcess({"/bin/sh", "-c", "command -v tidy"}).exitCode == 0) {
        const ProcessResult tidy =
            RunProcess({"/usr/bin/env", "tidy", "-q", "-e", (site / "index.html").string()});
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
    const nlohmann::json page = ListedPage(Pages(z["zlutoucky"]).front());
    EXPECT_EQ(pages["books"][page[0].get<std::size_t>()]["folder"], "kniha");
    EXPECT_EQ(page[1], "Žluťoučký kůň");
    const std::string link = page[2];
    EXPECT_TRUE(link == "page-TEXTY_D-M.html" || link == "reader.html#page=D%C5%AEM") << link;
    EXPECT_EQ(Json("search-z.json")["zluty"].size(), 1u);
    EXPECT_FALSE(fs::exists(site / "search-Z.json"));
    EXPECT_EQ(pages["pages"], 4u);
    EXPECT_EQ(ListedPages().size(), 4u);
    for (const auto& entry : fs::directory_iterator(site)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("search-") || name.starts_with("search-pages")) continue;
        const nlohmann::json part = Json(name);
        for (auto word = part.begin(); word != part.end(); ++word) {
            EXPECT_EQ(word.key().substr(0, 1), name.substr(7, 1)) << name;
        }
    }
}

// Words beginning with one letter that are more than a query should fetch are split by their
// next letter: each part stays small and holds the words of its start, and the letter's own
// list holds every page of its words, for a query of the letter alone. A word on many pages
// lists each of them once, in order.
TEST_F(CollectionExportTest, ManyWordsOfOneLetterAreSplitIntoSmallParts) {
    const fs::path book = shelf / "velka";
    fs::copy(root, book, fs::copy_options::recursive);
    fs::remove_all(book / "TEXTY");
    fs::create_directories(book / "TEXTY");
    std::ofstream(book / "MENU.BRT") << "Velka#e#t1S0#1 Dal";
    constexpr int kPages = 220;
    std::map<std::string, std::string> fileOf;  // each word of "k" and 7 letters -> its page
    std::uint32_t seed = 1;
    for (int page = 0; page < kPages; ++page) {
        const std::string file = "S" + std::to_string(page);
        std::string text;
        for (int n = 0; n < 80; ++n) {
            std::string word = "k";
            for (int i = 0; i < 7; ++i) {
                seed = seed * 1103515245U + 12345U;
                word += static_cast<char>('a' + (seed >> 16) % 26);
            }
            fileOf[word] = file;
            text += word + (n % 4 == 3 ? "#e" : " ");
        }
        std::ofstream(book / "TEXTY" / file) << text << "#t1S" << (page + 1) % kPages << "#1 Dal";
    }
    ASSERT_EQ(Export().exitCode, 1);

    const nlohmann::json head  = Json("search-pages.json");
    const nlohmann::json split = head["split"];
    ASSERT_NE(std::find(split.begin(), split.end(), "k"), split.end()) << split;
    EXPECT_FALSE(fs::exists(site / "search-k.json"));
    EXPECT_EQ(ListedPages().size(), head["pages"].get<std::size_t>());
    std::set<std::size_t> pagesOfK;
    for (const auto& entry : fs::directory_iterator(site)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("search-k") || name.ends_with("-all.json")) continue;
        EXPECT_LE(entry.file_size(), 256U * 1024) << name;
        const std::string start = name.substr(7, name.size() - 12);
        EXPECT_GE(start.size(), 2U) << name;
        const nlohmann::json part = Json(name);
        for (auto word = part.begin(); word != part.end(); ++word) {
            EXPECT_TRUE(word.key().starts_with(start)) << word.key() << " in " << name;
            for (const std::size_t page : Pages(word.value())) pagesOfK.insert(page);
        }
    }
    EXPECT_EQ(Pages(Json("search-k-all.json")),
              std::vector<std::size_t>(pagesOfK.begin(), pagesOfK.end()));

    std::map<std::string, nlohmann::json> parts;
    for (const auto& [word, file] : fileOf) {
        const std::string name = PartOf(word);
        if (!parts.contains(name)) parts[name] = Json(name);
        ASSERT_TRUE(parts[name].contains(word)) << word << " in " << name;
        const std::vector<std::size_t> pages = Pages(parts[name][word]);
        ASSERT_EQ(pages.size(), 1U) << word;
        const std::string link = ListedPage(pages.front())[2];
        EXPECT_TRUE(link.ends_with("_" + file + ".html") || link.ends_with("=" + file))
            << word << " on " << link << ", not " << file;
    }
    const std::vector<std::size_t> everyPage = Pages(Json(PartOf("dal"))["dal"]);
    EXPECT_EQ(everyPage.size(), kPages + 1U);
    EXPECT_EQ(std::set<std::size_t>(everyPage.begin(), everyPage.end()).size(), everyPage.size());
    EXPECT_TRUE(std::is_sorted(everyPage.begin(), everyPage.end()));
    for (const std::size_t page : everyPage) {
        const std::size_t bookNumber = ListedPage(page)[0];
        EXPECT_EQ(head["books"][bookNumber]["folder"], "velka") << page;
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

// A second export writes again only the book whose files changed: the other book's files keep
// their inodes and times, while the catalogue, the search and the sitemap are made anew.
TEST_F(CollectionExportTest, ARepeatWritesAgainOnlyTheBookThatChanged) {
    ASSERT_EQ(Export().exitCode, 1);
    const auto folderBook = Stamps("kniha");
    const auto zipBook    = Stamps("archiv");
    ChangeTheArchive("Modr\xEC kon\xA1k");  // "Modrý koník"

    const ProcessResult again = Export();
    EXPECT_EQ(again.exitCode, 1) << again.standardError;
    EXPECT_NE(again.standardError.find("not written: " + (shelf / "rozbita").string()),
              std::string::npos)
        << "the broken book is tried again and reported again";
    EXPECT_NE(again.standardOutput.find("Wrote 2 books of 3 with 4 pages"), std::string::npos);
    EXPECT_EQ(Stamps("kniha"), folderBook);
    const auto changed = Stamps("archiv");
    ASSERT_EQ(changed.size(), zipBook.size());
    for (const auto& [file, stamp] : changed) {
        EXPECT_NE(stamp.first, zipBook.at(file).first) << file << " is written again";
    }
    EXPECT_NE(Site("archiv/page-TEXTY_D-M.html").find("Modrý koník"), std::string::npos);
    EXPECT_TRUE(Searchable("modry"));
    EXPECT_FALSE(Searchable("zluty")) << "the changed page's old words are gone";
    EXPECT_TRUE(Searchable("zlutoucky")) << "the unchanged book's words are kept";
    const nlohmann::json pages = Json("search-pages.json");
    ASSERT_EQ(pages["books"].size(), 2u);
    EXPECT_EQ(pages["pages"], 4u);
    EXPECT_EQ(ListedPages().size(), 4u);
}

// What the record of an earlier export no longer answers for writes every book again: another
// kit version, books opened with other options, or a record that is no record.
TEST_F(CollectionExportTest, ARecordOfAnotherKitOrNoneWritesEveryBookAgain) {
    struct Case {
        std::string what;
        std::vector<std::string> options;  // of the second export
    };
    const std::vector<Case> cases = {{"another kit", {}},
                                     {"garbage", {}},
                                     {"cut short", {}},
                                     {"other unpack limits", {"--unpack-limit", "100"}},
                                     {"another language", {"--lang", "cs"}}};
    for (const Case& test : cases) {
        ASSERT_EQ(Export().exitCode, 1) << test.what;
        const auto before  = Stamps("kniha");
        std::string record = Site(".ctecka-collection");
        ASSERT_NE(record.find("\nkit\t"), std::string::npos) << record;
        if (test.what == "another kit") {
            record.replace(record.find("\nkit\t") + 5, 1, "0.0.0-other ");
        } else if (test.what == "cut short") {
            record.resize(record.find("\npage\t") + 8);
        } else if (test.what == "garbage") {
            record = "not a record\n";
        }
        std::ofstream(site / ".ctecka-collection", std::ios::binary | std::ios::trunc) << record;
        const ProcessResult again = Export(test.options);
        EXPECT_EQ(again.exitCode, 1) << test.what << ": " << again.standardError;
        for (const auto& [file, stamp] : Stamps("kniha")) {
            EXPECT_NE(stamp.first, before.at(file).first) << test.what << ": " << file;
        }
        EXPECT_TRUE(Searchable("zlutoucky")) << test.what;
    }
}

// A repeat that cannot write the changed book (files may hold no more than 512 bytes) writes
// nothing: the site stays as it was, the unchanged book's folder in it, and nothing is left
// beside it.
TEST_F(CollectionExportTest, ARepeatThatCannotBeWrittenLeavesTheSiteAsItWas) {
    ASSERT_EQ(Export().exitCode, 1);
    const auto folderBook       = Stamps("kniha");
    const auto zipBook          = Stamps("archiv");
    const std::string catalogue = Site("index.html");
    ChangeTheArchive("Modr\xEC kon\xA1k");
    const ProcessResult failed =
        RunProcess({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
                    CTECKA_KIT_BINARY, "export", shelf.string(), site.string()});
    EXPECT_EQ(failed.exitCode, 74) << failed.standardError;
    EXPECT_NE(failed.standardError.find("File too large"), std::string::npos)
        << failed.standardError;
    EXPECT_EQ(Stamps("kniha"), folderBook);
    EXPECT_EQ(Stamps("archiv"), zipBook);
    EXPECT_EQ(Site("index.html"), catalogue);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside)) {
        const std::string name = entry.path().filename().string();
        if (name != "site" && name != "shelf") left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});

    // The next export that can write takes the record as it was.
    ASSERT_EQ(Export().exitCode, 1);
    EXPECT_EQ(Stamps("kniha"), folderBook);
    EXPECT_TRUE(Searchable("modry"));
}

TEST_F(CollectionExportTest, ABookGoneFromTheShelfIsGoneFromTheSite) {
    ASSERT_EQ(Export().exitCode, 1);
    const auto folderBook = Stamps("kniha");
    fs::remove(shelf / "Archiv.ZIP");
    ASSERT_EQ(Export().exitCode, 1);
    EXPECT_FALSE(fs::exists(site / "archiv"));
    EXPECT_EQ(Site("index.html").find("archiv/"), std::string::npos);
    EXPECT_EQ(Site("sitemap.xml").find("archiv/"), std::string::npos);
    EXPECT_FALSE(Searchable("zluty"));
    EXPECT_EQ(Json("search-pages.json")["books"].size(), 1u);
    EXPECT_EQ(Stamps("kniha"), folderBook);
    EXPECT_EQ(Site(".ctecka-collection").find("Archiv"), std::string::npos);

    // Back on the shelf, it is written again in its own folder.
    ChangeTheArchive("\xA6lut\xEC m\xA1\x9F");
    ASSERT_EQ(Export().exitCode, 1);
    EXPECT_TRUE(fs::exists(site / "archiv" / "index.html"));
    EXPECT_TRUE(Searchable("zluty"));
}

// The check of a collection: every book's findings after its path, the counts of the books,
// and the worst exit code of them; the same as one JSON object.
TEST_F(CollectionExportTest, CheckReportsEveryBookOfTheCollection) {
    const ProcessResult text = RunProcess({CTECKA_KIT_BINARY, "check", shelf.string()});
    EXPECT_EQ(text.exitCode, 1) << text.standardError;
    const std::string broken = (shelf / "rozbita").string() + ": ";
    for (const std::string& book :
         {(shelf / "Archiv.ZIP").string(), (shelf / "Lesy" / "kniha").string()}) {
        EXPECT_NE(text.standardOutput.find(book + ": No problems; 2 pages"), std::string::npos)
            << text.standardOutput;
    }
    EXPECT_NE(text.standardOutput.find(broken + "FONT.PAL: FONT.PAL cannot be opened"),
              std::string::npos)
        << text.standardOutput;
    std::size_t lines = 0;
    for (std::size_t start = 0, end;
         (end = text.standardOutput.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
        const std::string line = text.standardOutput.substr(start, end - start);
        if (line.starts_with("Books checked")) {
            EXPECT_EQ(line, "Books checked: 3, with problems: 1, unreadable: 0.");
            EXPECT_EQ(end + 1, text.standardOutput.size()) << "the counts come last";
        } else {
            EXPECT_TRUE(line.starts_with(shelf.string() + "/")) << line;
        }
    }
    EXPECT_GE(lines, 6u);

    const ProcessResult json = RunProcess({CTECKA_KIT_BINARY, "check", "--json", shelf.string()});
    EXPECT_EQ(json.exitCode, 1) << json.standardError;
    const nlohmann::json report = nlohmann::json::parse(json.standardOutput);
    ASSERT_EQ(report["books"].size(), 3u);
    EXPECT_EQ(report["books"][0]["book"], (shelf / "Archiv.ZIP").string());
    EXPECT_EQ(report["books"][0]["findings"].size(), 0u);
    EXPECT_EQ(report["books"][2]["book"], (shelf / "rozbita").string());
    EXPECT_EQ(report["books"][2]["findings"][0]["kind"], "startup-missing");
    EXPECT_EQ(report["books_checked"], 3);
    EXPECT_EQ(report["books_with_problems"], 1);
    EXPECT_EQ(report["books_unreadable"], 0);

    // Two clean books named on the command line: a clean collection; an archive that is no
    // archive makes one unreadable.
    std::ofstream(shelf / "nic.zip") << "not a zip";
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{(shelf / "Archiv.ZIP").string(), (shelf / "Lesy" / "kniha").string()}, 0},
        {{(shelf / "Archiv.ZIP").string(), (shelf / "nic.zip").string()}, 2},
    };
    for (const auto& [books, code] : cases) {
        std::vector<std::string> command{CTECKA_KIT_BINARY, "check", "--json"};
        command.insert(command.end(), books.begin(), books.end());
        const ProcessResult run = RunProcess(command);
        EXPECT_EQ(run.exitCode, code) << books.back() << run.standardError;
        const nlohmann::json ran = nlohmann::json::parse(run.standardOutput);
        EXPECT_EQ(ran["books_checked"], 2) << books.back();
        EXPECT_EQ(ran["books_unreadable"], code == 2 ? 1 : 0) << books.back();
    }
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
