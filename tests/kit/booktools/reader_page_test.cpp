// ctecka-kit export with the reader for the browser: the reader page, the web app's page with
// the book in it, and its files beside the static pages, the single-file book, and the mends of
// the static pages. How the reader runs in
// a browser is tested in tests/hosts/browser/reader_in_browser_test.py.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "kit/booktools/book_export.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/watched_run.h"
#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// Shifts six bits per character into `bits` and takes out a byte whenever eight or more are
// waiting. For "AGFz", A and G give 12 bits: the upper eight are byte 0x00, and the four left over
// join F's six to give 0x61. Bits already used are not cleared, since the mask with 0xFF drops
// them. Up to the first '=', the text may hold only characters of the alphabet.
std::string Base64Decoded(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count          = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The files a book script hands to the reader: path -> bytes.
std::map<std::string, std::string> BookScriptFiles(const std::string& script) {
    std::map<std::string, std::string> files;
    // Path and bytes are both base64, which has no quote or bracket, so these three separators
    // cannot turn up inside the data.
    const std::string start = "cteckaBook.files.push([\"", middle = "\", \"", end = "\"]);";
    for (std::size_t at = script.find(start); at != std::string::npos;
         at             = script.find(start, at)) {
        const std::size_t path = at + start.size();
        // `data` lies just past the middle separator, so the path's length below is `data` less
        // that separator and less `path`.
        const std::size_t data = script.find(middle, path) + middle.size();
        const std::size_t stop = script.find(end, data);
        files[Base64Decoded(script.substr(path, data - middle.size() - path))] =
            Base64Decoded(script.substr(data, stop - data));
        // The search goes on from the end of this entry. The map sorts the files by path, whatever
        // order the script pushes them in.
        at = stop;
    }
    return files;
}

class ReaderPageTest : public BookTest {
  protected:
    ReaderPageTest() {
        fs::create_directories(web);
        // The text holds a closing script tag on purpose: the single-file test checks that it is
        // escaped when the script goes inline.
        std::ofstream(web / kit::kWebReaderScript) << "var reader = '</script>';";
        // The length 5 is given because the bytes begin with a zero, at which a plain C string
        // would end. In base64 they are "AGFzbQE=", which the single-file test looks for.
        std::ofstream(web / kit::kWebReaderWasm, std::ios::binary) << std::string("\0asm\x01", 5);
        // The app's own files, so that a change of its page that the export cannot follow
        // fails here.
        for (const char* name : {kit::kAppPage, kit::kAppScript, kit::kAppStyle, kit::kAppIcon}) {
            fs::copy_file(fs::path(CTECKA_WEB_APP) / name, web / name);
        }
        WriteStartUpFiles();
        // In code page 852, 0xA1 is í and 0xDE is Ů. The page starts with empty rows, links to DŮM
        // as 3 and to a page that does not exist as 4, and draws OBR. Because of link 4, a
        // complete export still ends with exit code 1, which the tests below count on.
        WriteFile("MENU.BRT", "#e  #eV\xA1tej#e#t3D\xDEM##t4NIKDE##oOBR#10#10#");
        // The link back is in lower case with a backslash, yet has to lead to MENU.BRT.
        WriteFile("TEXTY/D\xDEM", "Dom#e#t1..\\menu.brt#");
        WriteFile("OBRAZKY/OBR", PictureFile(1, 1, {7}));
        // No page links here, so this file must not appear among the files handed to the reader.
        WriteFile("TEXTY/UNREACHED", "nobody links here");
    }
    // An empty `out` writes no site and an empty `singleFile` no single-file book, so a test can
    // ask for either or both. Each call has a `WatchedRun` of its own.
    kit::ExportResult Export(const std::string& out, const std::string& singleFile = {}) {
        kit::Progress quiet(false, stderr);
        kit::WatchedRun run;
        return kit::ExportBook(
            run, root.string(), out, quiet,
            kit::ExportOptions{.webReader = web.string(), .singleFile = singleFile});
    }
    std::string Read(const fs::path& path) { return ReadWholeFile(path); }
    std::string BookFile(const std::string& path) { return ReadWholeFile(root / path); }

    // Both paths are built from the base class's `root` and are set before the constructor's body
    // runs, which already writes into `web`.
    fs::path web  = root / "web-reader";
    fs::path site = root / "site";
};

TEST_F(ReaderPageTest, TheSiteRunsTheBooksFilesWithTheRealReader) {
    // Only the error text is checked, as the dead link 4 makes the exit code 1 even when
    // everything is written.
    ASSERT_EQ(Export(site.string()).error, "");
    for (const char* name : kit::kReaderSiteFiles) {
        EXPECT_EQ(Read(site / name), Read(web / name)) << name;
    }
    const std::string page = Read(site / kit::kReaderPageName);
    EXPECT_NE(page.find("<canvas id=\"screen\" width=\"320\" height=\"200\""), std::string::npos);
    // The book's script has to come before the app's, which expects to find the book already
    // there.
    EXPECT_NE(page.find("<script src=\"reader-book.js\"></script>\n<script src=\"ctecka-app.js\">"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"index.html\""), std::string::npos);

    // The start-up files, the pages that links reach and the pictures they draw: no more.
    const auto files = BookScriptFiles(Read(site / kit::kBookScriptName));
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files) {
        names.push_back(path);
        EXPECT_EQ(bytes, BookFile(path)) << path;
    }
    // The names come in the map's byte order: "FONT.PAL" precedes "FONTY.OBR" because '.' sorts
    // before 'Y'.
    EXPECT_EQ(names, (std::vector<std::string>{"FONT.PAL", "FONTY.OBR", "GRAFIKA.PAL", "MENU.BRT",
                                               "OBRAZKY/OBR", "TEXTY/D\xDEM"}));
}

TEST_F(ReaderPageTest, StaticPagesLinkToTheReaderOnTheirOwnPage) {
    ASSERT_EQ(Export(site.string()).exitCode, 1);  // link 4 leads nowhere
    EXPECT_NE(Read(site / "index.html").find("<a href=\"reader.html\">"), std::string::npos);
    EXPECT_NE(Read(site / "pages.html").find("<a href=\"reader.html\">"), std::string::npos);
    // "DŮM" in code page 852 is given to the reader page in UTF-8, percent-encoded.
    EXPECT_NE(Read(site / "page-TEXTY_D-M.html").find("<a href=\"reader.html#page=D%C5%AEM\">"),
              std::string::npos);
}

TEST_F(ReaderPageTest, StaticPagesAreCzechWithEnglishInterfaceAHeadingAndTheTitleAsAlternative) {
    ASSERT_EQ(Export(site.string()).exitCode, 1);
    const std::string start = Read(site / "index.html");
    EXPECT_NE(start.find("<html lang=\"cs\">"), std::string::npos);
    EXPECT_NE(start.find("<h1>Vítej</h1>"), std::string::npos);
    // The empty rows above the text are not printed, in the text or in the alternative.
    EXPECT_NE(start.find("alt=\"Vítej\">"), std::string::npos);
    EXPECT_NE(start.find("<pre lang=\"cs\">Vítej\n</pre>"), std::string::npos);
    EXPECT_NE(start.find("<ul class=\"links\" lang=\"cs\">"), std::string::npos);
    // This is dead link 4. The page is Czech, so the English phrase carries a language of its own.
    EXPECT_NE(start.find("<em lang=\"en\" data-ui=\"pageMissing\">(this page is missing)</em>"),
              std::string::npos);
    EXPECT_NE(Read(site / "pages.html").find("<html lang=\"en\" data-ui-page>"), std::string::npos);
}

TEST_F(ReaderPageTest, WithoutTheReaderTheSiteHasTheStaticPagesAlone) {
    kit::Progress quiet(false, stderr);
    // This overload takes neither a run nor options, so the export is given no reader at all.
    ASSERT_EQ(kit::ExportBook(root.string(), site.string(), quiet).exitCode, 1);
    for (const char* name : {kit::kReaderPageName, kit::kBookScriptName, kit::kWebReaderScript,
                             kit::kWebReaderWasm, kit::kAppScript, kit::kAppStyle, kit::kAppIcon}) {
        EXPECT_FALSE(fs::exists(site / name)) << name;
    }
    EXPECT_EQ(Read(site / "index.html").find("reader.html"), std::string::npos);
}

TEST_F(ReaderPageTest, TheSingleFileHoldsTheReaderTheBookAndThePagesText) {
    const fs::path single = root / "book.html";
    ASSERT_EQ(Export("", single.string()).error, "");
    EXPECT_FALSE(fs::exists(site));
    const std::string html = Read(single);
    EXPECT_EQ(html.find("src="), std::string::npos) << "loads nothing from elsewhere";
    // In a JavaScript string `<\/` means the same as `</`, but an HTML parser does not see a
    // closing tag in it.
    EXPECT_NE(html.find("var reader = '<\\/script>';"), std::string::npos)
        << "the reader's script inline, unable to end its element early";
    EXPECT_NE(html.find("(\"AGFzbQE=\")"), std::string::npos) << "the wasm inline in base64";
    // The book and the wasm first, then the app, which finds them, then the reader.
    const std::size_t book = html.find("cteckaBook.files.push"), app = html.find("var cteckaText");
    // A missing book or app text gives `npos`, the largest value, and fails one of these two
    // comparisons. That the reader's text is there at all was checked above.
    EXPECT_LT(book, app);
    EXPECT_LT(app, html.find("var reader = "));
    EXPECT_NE(html.find("<style>\n" + Read(web / kit::kAppStyle) + "</style>"), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"icon\" href=\"data:image/svg+xml;base64,"), std::string::npos);
    const auto files = BookScriptFiles(html);
    // The same six files as on the site: three for start-up, two pages and a picture.
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files.at("MENU.BRT"), BookFile("MENU.BRT"));
    EXPECT_NE(html.find("<h2 lang=\"cs\">Dom</h2>\n<pre lang=\"cs\">Dom\n</pre>"),
              std::string::npos);
    EXPECT_EQ(html.find("<a href=\"index.html\""), std::string::npos)
        << "no static pages beside it";
}

// The ids of the elements of an HTML text, in their order.
std::vector<std::string> ElementIds(const std::string& html) {
    std::vector<std::string> ids;
    const std::regex id(" id=\"([^\"]+)\"");
    for (auto at = std::sregex_iterator(html.begin(), html.end(), id); at != std::sregex_iterator();
         ++at) {
        ids.push_back((*at)[1]);
    }
    return ids;
}

TEST_F(ReaderPageTest, BothReaderPagesAreTheAppsPageReadingTheBookAtOnce) {
    const fs::path single = root / "book.html";
    ASSERT_EQ(Export(site.string(), single.string()).exitCode, 1);  // link 4 leads nowhere
    std::vector<std::string> appIds = ElementIds(Read(web / kit::kAppPage));
    // Guards the comparison below: two empty lists would be equal and prove nothing.
    ASSERT_GT(appIds.size(), 10u);
    // A book of its own: no other to choose.
    std::erase(appIds, "another");
    for (const fs::path& page : {site / kit::kReaderPageName, single}) {
        const std::string html = Read(page);
        // Only the part before the first script is compared, since the single file has its scripts
        // inline and their text could contain ids too.
        EXPECT_EQ(ElementIds(html.substr(0, html.find("<script"))), appIds) << page;
        // The app's own page has the class "picking" here, which the export replaces.
        EXPECT_NE(html.find("<body class=\"book-inside\">"), std::string::npos) << page;
        EXPECT_NE(html.find("<section id=\"picker\" hidden>"), std::string::npos) << page;
        EXPECT_NE(html.find("<div id=\"reader\">\n"), std::string::npos) << page;
        EXPECT_NE(html.find("<title>Vítej - reader</title>"), std::string::npos) << page;
        EXPECT_EQ(html.find("webmanifest"), std::string::npos) << "installs nothing: " << page;
    }
    const std::string sitePage = Read(site / kit::kReaderPageName);
    EXPECT_NE(sitePage.find("<a href=\"pages.html\" data-text=\"allPages\">"), std::string::npos);
    // Only the site's page loads the wasm as a file; the single file carries it inline.
    EXPECT_NE(sitePage.find("<link rel=\"preload\" href=\"ctecka-web.wasm\""), std::string::npos);
}

// Each case spoils one line of the app's page that the export depends on: one is missing, one is
// there twice, one has changed. The error must name the page and quote the line, and neither
// output may be left behind.
TEST_F(ReaderPageTest, AnAppPageThatTheReaderPageCannotBeMadeFromIsRefused) {
    // Read once before the loop overwrites the file, so that each case differs from the intact
    // page in one place only.
    const std::string app    = Read(web / kit::kAppPage);
    const std::string script = "<script src=\"ctecka-app.js\"></script>\n";
    const struct {
        std::string page;
        std::string line;
    } cases[] = {
        {std::regex_replace(app, std::regex("<!-- the book -->\n"), ""), "<!-- the book -->"},
        {std::regex_replace(app, std::regex(script), script + script),
         "<script src=\"ctecka-app.js\"></script>"},
        {std::regex_replace(app, std::regex("<body class=\"picking\">"), "<body>"),
         "<body class=\"picking\">"},
    };
    for (const auto& [page, line] : cases) {
        // The temporary stream closes at the end of the statement, so the export reads the
        // complete page.
        std::ofstream(web / kit::kAppPage) << page;
        const kit::ExportResult result = Export(site.string(), (root / "book.html").string());
        EXPECT_NE(result.exitCode, 0) << line;
        EXPECT_NE(result.error.find("ctecka-app.html"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(line), std::string::npos) << result.error;
        // The cases share `root`, so an output written by an earlier one would be noticed here
        // too.
        EXPECT_FALSE(fs::exists(site)) << line;
        EXPECT_FALSE(fs::exists(root / "book.html")) << line;
    }
}

TEST_F(ReaderPageTest, TheSingleFileReplacesALinkInsteadOfWritingThroughIt) {
    const fs::path victim = root / "victim.html";
    std::ofstream(victim) << "precious";
    const fs::path single = root / "book.html";
    // The output's name is already a link to another file. Opening it for writing would overwrite
    // "precious"; the export has to put a new file in the link's place.
    fs::create_symlink(victim, single);
    ASSERT_EQ(Export("", single.string()).error, "");
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(single));
    EXPECT_NE(Read(single).find("cteckaBook"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(root)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a scratch file is left";
    }
}

TEST_F(ReaderPageTest, TheCommandNeedsTheReaderForASingleFile) {
    const fs::path single = root / "book.html";
    const ProcessResult missing =
        RunProcess({CTECKA_KIT_BINARY, "export", "--web-reader", (root / "nowhere").string(),
                    root.string(), "--single-file", single.string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.standardError.find("holds no ctecka-web.js"), std::string::npos)
        << missing.standardError;
    EXPECT_FALSE(fs::exists(single));

    // Now the folder holds the reader but lacks one of the app's files, and the message must name
    // that file.
    fs::remove(web / kit::kAppStyle);
    const ProcessResult withoutApp =
        RunProcess({CTECKA_KIT_BINARY, "export", "--web-reader", web.string(), root.string(),
                    "--single-file", single.string()});
    EXPECT_EQ(withoutApp.exitCode, 2);
    EXPECT_NE(withoutApp.standardError.find("holds no ctecka-app.css"), std::string::npos)
        << withoutApp.standardError;
    EXPECT_FALSE(fs::exists(single));
    // Put back for the last run, which needs the complete folder.
    fs::copy_file(fs::path(CTECKA_WEB_APP) / kit::kAppStyle, web / kit::kAppStyle);

    const ProcessResult neither = RunProcess({CTECKA_KIT_BINARY, "export", root.string()});
    EXPECT_NE(neither.exitCode, 0);
    EXPECT_NE(neither.standardError.find("OUT or --single-file"), std::string::npos)
        << neither.standardError;

    const ProcessResult written =
        RunProcess({CTECKA_KIT_BINARY, "export", "--web-reader", web.string(), root.string(),
                    "--single-file", single.string()});
    EXPECT_EQ(written.exitCode, 1) << written.standardError;  // link 4 leads nowhere
    // The two pages are MENU.BRT and DŮM; UNREACHED is not counted.
    EXPECT_NE(written.standardOutput.find("Wrote 2 pages to " + single.string()),
              std::string::npos);
}

}  // namespace
}  // namespace ctecka::testing
