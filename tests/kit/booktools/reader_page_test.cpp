// ctecka-kit export with the reader for the browser: the reader page and its files beside the
// static pages, the single-file book, and the mends of the static pages. How the reader runs in
// a browser is tested in tests/hosts/browser/reader_in_browser_test.py.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "kit/booktools/book_export.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/watched_run.h"
#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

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
    const std::string start = "cteckaBook.files.push([\"", middle = "\", \"", end = "\"]);";
    for (std::size_t at = script.find(start); at != std::string::npos;
         at             = script.find(start, at)) {
        const std::size_t path = at + start.size();
        const std::size_t data = script.find(middle, path) + middle.size();
        const std::size_t stop = script.find(end, data);
        files[Base64Decoded(script.substr(path, data - middle.size() - path))] =
            Base64Decoded(script.substr(data, stop - data));
        at = stop;
    }
    return files;
}

class ReaderPageTest : public BookTest {
  protected:
    ReaderPageTest() {
        fs::create_directories(web);
        std::ofstream(web / kit::kWebReaderScript) << "var reader = '</script>';";
        std::ofstream(web / kit::kWebReaderWasm, std::ios::binary) << std::string("\0asm\x01", 5);
        WriteStartUpFiles();
        WriteFile("MENU.BRT", "#e  #eV\xA1tej#e#t3D\xDEM##t4NIKDE##oOBR#10#10#");
        WriteFile("TEXTY/D\xDEM", "Dom#e#t1..\\menu.brt#");
        WriteFile("OBRAZKY/OBR", PictureFile(1, 1, {7}));
        WriteFile("TEXTY/UNREACHED", "nobody links here");
    }
    kit::ExportResult Export(const std::string& out, const std::string& singleFile = {}) {
        kit::Progress quiet(false, stderr);
        kit::WatchedRun run;
        return kit::ExportBook(
            run, root.string(), out, quiet,
            kit::ExportOptions{.webReader = web.string(), .singleFile = singleFile});
    }
    std::string Read(const fs::path& path) { return ReadWholeFile(path); }
    std::string BookFile(const std::string& path) { return ReadWholeFile(root / path); }

    fs::path web  = root / "web-reader";
    fs::path site = root / "site";
};

TEST_F(ReaderPageTest, TheSiteRunsTheBooksFilesWithTheRealReader) {
    ASSERT_EQ(Export(site.string()).error, "");
    EXPECT_EQ(Read(site / kit::kWebReaderScript), Read(web / kit::kWebReaderScript));
    EXPECT_EQ(Read(site / kit::kWebReaderWasm), Read(web / kit::kWebReaderWasm));
    const std::string page = Read(site / kit::kReaderPageName);
    EXPECT_NE(page.find("<canvas id=\"screen\" width=\"320\" height=\"200\""), std::string::npos);
    EXPECT_NE(page.find("<script src=\"reader-book.js\"></script>\n<script src=\"ctecka-web.js\">"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"index.html\">"), std::string::npos);

    // The start-up files, the pages that links reach and the pictures they draw: no more.
    const auto files = BookScriptFiles(Read(site / kit::kBookScriptName));
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files) {
        names.push_back(path);
        EXPECT_EQ(bytes, BookFile(path)) << path;
    }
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
    EXPECT_NE(start.find("<em lang=\"en\" data-ui=\"pageMissing\">(this page is missing)</em>"),
              std::string::npos);
    EXPECT_NE(Read(site / "pages.html").find("<html lang=\"en\" data-ui-page>"), std::string::npos);
}

TEST_F(ReaderPageTest, WithoutTheReaderTheSiteHasTheStaticPagesAlone) {
    kit::Progress quiet(false, stderr);
    ASSERT_EQ(kit::ExportBook(root.string(), site.string(), quiet).exitCode, 1);
    for (const char* name :
         {kit::kReaderPageName, kit::kBookScriptName, kit::kWebReaderScript, kit::kWebReaderWasm}) {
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
    EXPECT_NE(html.find("var reader = '<\\/script>';"), std::string::npos)
        << "the reader's script inline, unable to end its element early";
    EXPECT_NE(html.find("(\"AGFzbQE=\")"), std::string::npos) << "the wasm inline in base64";
    const auto files = BookScriptFiles(html);
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files.at("MENU.BRT"), BookFile("MENU.BRT"));
    EXPECT_NE(html.find("<h2 lang=\"cs\">Dom</h2>\n<pre lang=\"cs\">Dom\n</pre>"),
              std::string::npos);
    EXPECT_EQ(html.find("<a href=\"index.html\">"), std::string::npos)
        << "no static pages beside it";
}

TEST_F(ReaderPageTest, TheSingleFileReplacesALinkInsteadOfWritingThroughIt) {
    const fs::path victim = root / "victim.html";
    std::ofstream(victim) << "precious";
    const fs::path single = root / "book.html";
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

    const ProcessResult neither = RunProcess({CTECKA_KIT_BINARY, "export", root.string()});
    EXPECT_NE(neither.exitCode, 0);
    EXPECT_NE(neither.standardError.find("OUT or --single-file"), std::string::npos)
        << neither.standardError;

    const ProcessResult written =
        RunProcess({CTECKA_KIT_BINARY, "export", "--web-reader", web.string(), root.string(),
                    "--single-file", single.string()});
    EXPECT_EQ(written.exitCode, 1) << written.standardError;  // link 4 leads nowhere
    EXPECT_NE(written.standardOutput.find("Wrote 2 pages to " + single.string()),
              std::string::npos);
}

}  // namespace
}  // namespace ctecka::testing
