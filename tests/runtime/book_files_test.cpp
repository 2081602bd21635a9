// OpenBookFile opens names spelt exactly, or differing only in the case of their last part,
// without searching the folders; it must open just the file that the search finds.
#include "runtime/book_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka {
namespace {

class OpenBookFileTest : public testing::BookTest {
  protected:
    // The contents of the file OpenBookFile opens for `name`, or "(none)".
    static std::string Opened(const std::string& name) {
        const int fd = OpenBookFile(name);
        if (fd < 0) return "(none)";
        std::string contents(64, '\0');
        const ssize_t got = read(fd, contents.data(), contents.size());
        close(fd);
        contents.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return contents;
    }
    // The contents of the file the search finds for `name`, or "(none)".
    std::string Searched(const std::string& name) const {
        const std::string path = ResolveBookName(name);
        if (path.empty() || !std::filesystem::is_regular_file(root / path)) return "(none)";
        return testing::ReadWholeFile((root / path).string());
    }
};

struct SpellingCase {
    std::vector<std::string> files;  // each file holds its own path
    std::vector<std::string> names;
    const char* expected;  // for the first name; every name must match the search
};

const std::vector<SpellingCase>& SpellingCases() {
    static const std::vector<SpellingCase> cases = {
        {{"MENU.BRT"}, {"menu.brt", "MENU.BRT", "Menu.brt"}, "MENU.BRT"},
        // Capitals sort first among the other spellings.
        {{"Menu.brt", "MENU.BRT", "menU.BRT"}, {"menu.brt", "mEnu.brt"}, "MENU.BRT"},
        // The exact spelling wins over the capitals.
        {{"menu.brt", "MENU.BRT"}, {"menu.brt", "Menu.brt"}, "menu.brt"},
        {{"TEXTY/P2"}, {"TEXTY\\p2", "texty\\p2", "texty\\P2", "TEXTY\\P2"}, "TEXTY/P2"},
        {{"TEXTY/p2"}, {"TEXTY\\P2", "TEXTY\\p2"}, "TEXTY/p2"},
        {{"TEXTY/SUB/P5", "TEXTY/sub/p5"}, {"TEXTY\\sub\\P5", "TEXTY\\SUB\\p5"}, "TEXTY/sub/p5"},
        // The folder spelt exactly wins, though the file is only in the capital folder.
        {{"texty/jiny", "TEXTY/P2"}, {"texty\\p2", "TEXTY\\p2"}, "(none)"},
        {{"OBRAZKY/HRAD.OBR"}, {"OBRAZKY\\hrad.obr", "OBRAZKY\\hrad.ob"}, "OBRAZKY/HRAD.OBR"},
    };
    return cases;
}

TEST_F(OpenBookFileTest, OpensWhatTheSearchFindsForEverySpelling) {
    for (const SpellingCase& c : SpellingCases()) {
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& file : c.files) WriteFile(file, file);
        EXPECT_EQ(Opened(c.names.front()), c.expected) << c.names.front();
        for (const std::string& name : c.names) EXPECT_EQ(Opened(name), Searched(name)) << name;
    }
}

// A tool keeps each folder's listing: the search finds just what it finds listing the folder
// every time, and lists a folder only once, until the root is set again.
TEST_F(OpenBookFileTest, KeptListingsFindWhatTheSearchFinds) {
    for (const SpellingCase& c : SpellingCases()) {
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& file : c.files) WriteFile(file, file);
        std::vector<std::string> listedEachTime;
        for (const std::string& name : c.names) listedEachTime.push_back(ResolveBookName(name));
        machine.Book.keepListings = true;
        machine.Book.listings.clear();
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(ResolveBookName(c.names[i]), listedEachTime[i]) << c.names[i];
            EXPECT_EQ(Opened(c.names[i]), Searched(c.names[i])) << c.names[i];
        }
        machine.Book.keepListings = false;
    }
    machine.Book.keepListings = true;
    machine.Book.listings.clear();
    WriteFile("TEXTY/P1", "one");
    EXPECT_EQ(ResolveBookName("texty\\p1"), "TEXTY/P1");
    WriteFile("TEXTY/P2", "two");
    EXPECT_EQ(ResolveBookName("texty\\p2"), "") << "TEXTY was listed before P2 came";
    ASSERT_TRUE(OpenBookRoot(root.string()));
    EXPECT_EQ(ResolveBookName("texty\\p2"), "TEXTY/P2") << "a new root lists again";
}

TEST_F(OpenBookFileTest, ALinkWithTheExactNameWinsEvenWhenItLeadsNowhere) {
    WriteFile("MENU.BRT", "capitals");
    std::filesystem::create_symlink("nowhere", root / "menu.brt");
    EXPECT_EQ(Opened("menu.brt"), "(none)");
    EXPECT_EQ(Opened("MENU.BRT"), "capitals");
}

}  // namespace
}  // namespace ctecka
