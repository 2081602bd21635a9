// OpenBookFile opens names spelt exactly, or differing only in the case of their last part,
// without searching the folders; it must open just the file that the search finds. Names a copy
// off a DOS disk renamed open as DOS opened them.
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
    std::string expected;  // for the first name; every name must match the search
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
        // A capital of code page 852 may sort after its small letter (Č after č), so the capital
        // spelling of such a name is no short cut: the search takes the lowest in byte order.
        {{testing::Cp852("ČX"), testing::Cp852("čX")},
         {testing::Cp852("Čx"), testing::Cp852("čx"), testing::Cp852("ČX")},
         testing::Cp852("čX")},
        {{"ŘEKA.BRT", testing::Cp852("ŘEKA.BRT")},
         {testing::Cp852("řeka.brt"), "ŘEKA.BRT"},
         testing::Cp852("ŘEKA.BRT")},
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

// The names a copy off a DOS disk leaves for ŘEKA.BRT, each opened by the name spelt as DOS
// stored it and as a page may spell it, in every folder of the book.
TEST_F(OpenBookFileTest, EachRenderingOfACzechNameOpensInEitherLetterCase) {
    using testing::Cp852;
    const std::vector<std::string> renderings = {
        Cp852("ŘEKA.BRT"),  // the bytes DOS wrote, kept by the copy
        "ŘEKA.BRT",         // renamed into UTF-8
        "ⁿEKA.BRT",         // renamed into UTF-8 as if it were code page 437
        "řeka.brt",         // renamed into UTF-8 in small letters
    };
    for (const std::string& rendering : renderings) {
        for (const std::string folder : {"", "TEXTY/", "TEXTY/ŠÍPY/", "OBRAZKY/ⁿEKY/"}) {
            for (const auto& entry : std::filesystem::directory_iterator(root)) {
                std::filesystem::remove_all(entry.path());
            }
            WriteFile(folder + rendering, "the river");
            std::string dosFolder;
            for (const char c : folder) dosFolder.push_back(c == '/' ? '\\' : c);
            const std::string inFolder = folder.find("ⁿ") != std::string::npos
                                             ? "OBRAZKY\\" + Cp852("řeky") + "\\"
                                             : Cp852(dosFolder);
            for (const std::string& name :
                 {Cp852("řeka.brt"), Cp852("ŘEKA.BRT"), Cp852("Řeka.Brt")}) {
                EXPECT_EQ(Opened(inFolder + name), "the river") << folder << rendering;
                EXPECT_EQ(Searched(inFolder + name), "the river") << folder << rendering;
            }
            EXPECT_EQ(Opened(inFolder + Cp852("ěeka.brt")), "(none)") << folder << rendering;
        }
    }
}

struct RenderingCase {
    std::vector<std::string> files;  // each file holds its own name
    std::string name;
    std::string expected;
};

const std::vector<RenderingCase>& RenderingCases() {
    using testing::Cp852;
    static const std::vector<RenderingCase> cases = {
        {{Cp852("ŘEKA.BRT"), "ŘEKA.BRT", "ⁿEKA.BRT"}, Cp852("řeka.brt"), Cp852("ŘEKA.BRT")},
        {{"ŘEKA.BRT", "ⁿEKA.BRT"}, Cp852("řeka.brt"), "ŘEKA.BRT"},
        {{"ŘEKA.BRT", "ⁿEKA.BRT"}, Cp852("ŘEKA.BRT"), "ŘEKA.BRT"},
        {{"ŘEKA.BRT", "řeka.brt"}, Cp852("řeka.brt"), "řeka.brt"},
        {{"ŘEKA.BRT", "řeka.brt"}, Cp852("Řeka.brt"), "ŘEKA.BRT"},
        {{"řeka.brt", Cp852("řEKA.BRT")}, Cp852("řeka.brt"), Cp852("řEKA.BRT")},
        {{"ⁿEKA.BRT", "²eka.brt"}, Cp852("ŘEKA.BRT"), "ⁿEKA.BRT"},
        {{"ⁿEKA.BRT", "²eka.brt"}, Cp852("řeka.brt"), "²eka.brt"},
    };
    return cases;
}

// With several renderings in one folder: the very bytes first, then UTF-8, then UTF-8 of code
// page 437; within each the exact spelling, then the others in byte order.
TEST_F(OpenBookFileTest, TheRenderingsArePreferredInOrder) {
    for (const RenderingCase& c : RenderingCases()) {
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& file : c.files) WriteFile(file, file);
        EXPECT_EQ(Opened(c.name), c.expected) << c.name;
        EXPECT_EQ(ResolveBookName(c.name), c.expected) << c.name;
    }
}

// A tool keeps each folder's listing: the search finds just what it finds listing the folder
// every time, and lists a folder only once, until the root is set again.
TEST_F(OpenBookFileTest, KeptListingsFindWhatTheSearchFinds) {
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> books;
    for (const SpellingCase& c : SpellingCases()) books.emplace_back(c.files, c.names);
    for (const RenderingCase& c : RenderingCases()) {
        books.emplace_back(c.files, std::vector<std::string>{c.name});
    }
    for (const auto& [files, names] : books) {
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& file : files) WriteFile(file, file);
        std::vector<std::string> listedEachTime;
        for (const std::string& name : names) listedEachTime.push_back(ResolveBookName(name));
        wiring.book.keepListings = true;
        wiring.book.listings.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(ResolveBookName(names[i]), listedEachTime[i]) << names[i];
            EXPECT_EQ(Opened(names[i]), Searched(names[i])) << names[i];
        }
        wiring.book.keepListings = false;
    }
    wiring.book.keepListings = true;
    wiring.book.listings.clear();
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
