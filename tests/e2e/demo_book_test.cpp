// The bundled demo book: every page that a link leads to, from the start page on, opens and
// is drawn by the real reader without an error.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

#include "pages/page.h"
#include "reader/reader.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "support/fake_host.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

// Pages (as the reader names them) with the keys that lead there from the start page.
std::map<std::string, std::string> PagesByKeys() {
    // The host outlives the whole walk, because each failure message quotes the console output
    // gathered so far.
    FakeHost host;
    EXPECT_TRUE(OpenBookRoot(CTECKA_DEMO_BOOK));
    // The map is also the set of pages already seen: a page enters it when it is first found, so
    // links that form a circle do not keep the walk going. Pages wait first in, first out, so the
    // keys kept for a page are a shortest way to it. If digit 3 on the start page leads to a page
    // whose digit 1 leads on, the entries are "", "3" and "3 1".
    std::map<std::string, std::string> keysTo{{"menu.brt", ""}};
    std::deque<std::string> waiting{"menu.brt"};
    while (!waiting.empty()) {
        const std::string page = waiting.front();
        waiting.pop_front();
        // Here -1 stands for a page that was shown without ending the program; an exit code in its
        // place fails the page but not the walk.
        const int exit = ExitCodeOf([&] { ShowPage(BoundedString(page)); });
        EXPECT_EQ(exit, -1) << page << " ended the program: " << host.ConsoleOutput();
        for (int digit = 0; digit < 10; ++digit) {
            // The table is shared state that holds the links of the page just shown, so it has to
            // be read before the next page is drawn.
            const LinkSlot& slot = machine.LinkTable[static_cast<std::size_t>(digit)];
            if (slot.defined == 0) continue;
            // A slot holds the bare target, while the map's names include the folder: "P2" becomes
            // "TEXTY\P2".
            const std::string target = "TEXTY\\" + std::string(slot.target.View());
            if (keysTo.contains(target)) continue;
            // This reference stays good across the insertion below, since std::map does not move
            // its elements.
            const std::string& before = keysTo[page];
            keysTo[target] = before + (before.empty() ? "" : " ") + std::to_string(digit);
            waiting.push_back(target);
        }
    }
    return keysTo;
}

TEST(DemoBook, EveryLinkedPageOpensInTheReader) {
    const auto pages = PagesByKeys();
    EXPECT_GE(pages.size(), 11U) << "the start page and at least ten pages under TEXTY";
    const auto shot = std::filesystem::temp_directory_path() / "ctecka-demo-page.png";
    for (const auto& [page, keys] : pages) {
        // Each page gets a new process that replays its keys from the start page, so no state
        // carries over from the page before. For the start page itself the keys are an empty
        // argument.
        const ProcessResult run = RunProcess({CTECKA_BINARY, "--headless", "--keys", keys,
                                              "--screenshot", shot.string(), CTECKA_DEMO_BOOK});
        EXPECT_EQ(run.exitCode, 0) << page << " after keys \"" << keys << "\"";
        EXPECT_EQ(run.standardError.find("CHYBA"), std::string::npos) << page << run.standardError;
        EXPECT_EQ(run.standardOutput, "") << page;
        EXPECT_TRUE(std::filesystem::exists(shot)) << page;
        // All pages share one path, so a picture left here would let the next page pass without
        // drawing one.
        std::filesystem::remove(shot);
    }
}

TEST(DemoBook, HoldsItsFilesUnderDosNames) {
    namespace fs = std::filesystem;
    const fs::path book(CTECKA_DEMO_BOOK);
    for (const char* name : {"MENU.BRT", "FONTY.OBR", "FONT.PAL", "GRAFIKA.PAL"}) {
        EXPECT_TRUE(fs::is_regular_file(book / name)) << name;
    }
    int pages = 0, pictures = 0;
    for (const auto& entry : fs::directory_iterator(book / "TEXTY"))
        pages += entry.is_regular_file();
    for (const auto& entry : fs::directory_iterator(book / "OBRAZKY")) {
        pictures += entry.is_regular_file();
    }
    EXPECT_GE(pages, 10);
    EXPECT_GE(pictures, 5);
    // The walk yields folders as well as files, so folder names must keep the same rules.
    for (const auto& entry : fs::recursive_directory_iterator(book)) {
        const std::string name = entry.path().filename().string();
        if (name == ".ctecka-build") continue;    // what demo/rebuild keeps of its last build
        if (name == "ctecka-book.ini") continue;  // the pictures' descriptions, for the kit only
        // The split is at the first dot, so a second one stays in the extension: "A.B.C" gives "A"
        // and "B.C", which is short enough and fails only by its dot. A name without a dot is all
        // stem.
        const auto dot         = name.find('.');
        const std::string stem = name.substr(0, dot);
        const std::string ext  = dot == std::string::npos ? "" : name.substr(dot + 1);
        EXPECT_TRUE(stem.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string::npos)
            << name << " is no 8.3 name";
        EXPECT_EQ(name, AsciiUpper(name)) << "DOS names are in capitals";
    }
}

}  // namespace
}  // namespace ctecka::testing
