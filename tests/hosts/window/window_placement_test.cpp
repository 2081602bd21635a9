// The remembered window: its settings file, read back strictly, written safely, and the
// placement moved onto the screens present.

#include "hosts/window/window_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace ctecka {
namespace {

namespace fs = std::filesystem;

// Checks how the window's place and size are kept between runs. FormatPlacement and ParsePlacement
// turn a WindowPlacement into text and back; SavePlacement and LoadPlacement keep it in a file
// named window in a given folder, SettingsFolder names that folder for a user, and ClampToScreens
// fits what was kept to the screens present. Failures are reported as text, empty on success.
// Tests that touch the disk work in a scratch folder made and removed by the PlacementFiles
// fixture. Negative positions are valid and must survive the round trip.
TEST(WindowPlacementFile, WhatIsWrittenReadsBack) {
    for (const WindowPlacement& placement :
         {WindowPlacement{160, -20, 1000, 700, false}, WindowPlacement{-1920, 0, 320, 240, true}}) {
        const ParsedPlacement parsed = ParsePlacement(FormatPlacement(placement));
        // An ASSERT, since the next line reads the optional, which must not be done when it is
        // empty.
        ASSERT_TRUE(parsed.placement.has_value()) << parsed.damage;
        EXPECT_EQ(*parsed.placement, placement);
    }
}

TEST(WindowPlacementFile, ReadsTheThreeSettingsAndNamesWhatIsDamaged) {
    struct Case {
        const char* what;
        std::string text;
        std::string damage;  // "" when it reads
    };
    // A damaged line is named before any missing setting: size 800 99999999999 alone is reported
    // for its number, not for the absent position. The binary case gives its length, 6, and splits
    // the literal after the 7F byte, because the E would otherwise be read as another hex digit.
    const Case cases[] = {
        {"blank lines, comments, CR LF, tabs",
         "# kept\r\n\r\nsize\t800 600\r\n  position 0 0\nfull-screen yes\n", ""},
        {"in any order, no final line end", "full-screen no\nposition 1 2\nsize 3 4", ""},
        {"empty file", "", "size, position or full-screen missing"},
        {"position missing", "size 800 600\nfull-screen no\n",
         "size, position or full-screen missing"},
        {"letters in a number", "size 80x 600\nposition 0 0\nfull-screen no\n",
         "line 1: size needs two whole numbers in range"},
        {"zero size", "position 0 0\nsize 0 600\nfull-screen no\n",
         "line 2: size needs two whole numbers in range"},
        {"number too large", "size 800 99999999999\n",
         "line 1: size needs two whole numbers in range"},
        {"a third number", "position 1 2 3\n", "line 1: position needs two whole numbers in range"},
        {"full-screen neither yes nor no", "full-screen 1\n",
         "line 1: full-screen needs yes or no"},
        {"given twice", "size 1 1\nsize 2 2\n", "line 2: size given twice"},
        {"unknown setting", "size 1 1\ncolour red\n", "line 2: unknown setting \"colour\""},
        {"binary junk",
         std::string("\x7F"
                     "ELF\x02\x01",
                     6),
         "line 1: unknown setting \"\x7F"
         "ELF\x02\x01\""},
    };
    for (const Case& c : cases) {
        const ParsedPlacement parsed = ParsePlacement(c.text);
        EXPECT_EQ(parsed.damage, c.damage) << c.what;
        // All or nothing: a placement comes back exactly when there is no damage, so no half-read
        // settings are handed on.
        EXPECT_EQ(parsed.placement.has_value(), c.damage.empty()) << c.what;
    }
}

TEST(WindowPlacement, IsMovedOntoTheScreensPresent) {
    const PixelRect left{0, 0, 1920, 1080};
    const PixelRect right{1920, 0, 1280, 1024};
    const std::vector<PixelRect> two = {left, right};
    const std::vector<PixelRect> one = {left};
    constexpr WindowSize kMinimum{160, 120};
    struct Case {
        const char* what;
        WindowPlacement kept;
        const std::vector<PixelRect>& screens;
        WindowPlacement opened;
    };
    // The screen holding the window's centre is chosen first. At x 1700 with width 800 the centre
    // is 2100, past 1920, so x becomes 1920 on the right screen; with the left screen alone the
    // window is pushed back to 1920 - 800 = 1120. On no screen at all it is centred: (1920 - 800)
    // / 2 = 560 and (1080 - 600) / 2 = 240.
    const Case cases[] = {
        {"inside a screen: as kept", {100, 50, 800, 600, false}, two, {100, 50, 800, 600, false}},
        {"on the second screen", {2000, 100, 800, 600, true}, two, {2000, 100, 800, 600, true}},
        {"across the edge: onto the screen of its centre",
         {1700, 100, 800, 600, false},
         two,
         {1920, 100, 800, 600, false}},
        {"that screen gone: onto the one it overlaps",
         {1700, 100, 800, 600, false},
         one,
         {1120, 100, 800, 600, false}},
        {"on no screen: centred on the first",
         {5000, 5000, 800, 600, false},
         one,
         {560, 240, 800, 600, false}},
        {"larger than its screen: as large as it",
         {2000, 0, 1600, 1200, false},
         two,
         {1920, 0, 1280, 1024, false}},
        {"hanging off the top left", {-300, -200, 800, 600, false}, one, {0, 0, 800, 600, false}},
        {"smaller than the least", {10, 10, 20, 10, false}, one, {10, 10, 160, 120, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampToScreens(c.kept, c.screens, kMinimum), c.opened) << c.what;
    }
    // With an empty list there is nothing to fit to, so even a far-off position comes back
    // unchanged.
    const WindowPlacement kept{5000, 5000, 800, 600, false};
    EXPECT_EQ(ClampToScreens(kept, {}, kMinimum), kept) << "no screens known";
}

// The first argument is used if it is an absolute path; otherwise .config under the home serves,
// provided the home is absolute too. A relative path would depend on the folder the program was
// started in.
TEST(WindowPlacement, LivesInTheConfigFolderOfTheUser) {
    EXPECT_EQ(SettingsFolder("/home/eva/.cfg", "/home/eva"), "/home/eva/.cfg/ctecka");
    EXPECT_EQ(SettingsFolder("", "/home/eva"), "/home/eva/.config/ctecka");
    EXPECT_EQ(SettingsFolder("relative", "/home/eva"), "/home/eva/.config/ctecka");
    EXPECT_EQ(SettingsFolder("", "eva"), "");
    EXPECT_EQ(SettingsFolder("", ""), "");
}

// Gives each test an empty folder in the system's temporary directory. The process id and the
// test's name are part of its name, so that tests running side by side do not share files.
class PlacementFiles : public ::testing::Test {
  protected:
    PlacementFiles()
        : scratch(fs::temp_directory_path() /
                  ("ctecka-placement-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    ~PlacementFiles() override { fs::remove_all(scratch); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The order is whatever the file system gives, so comparing the result with a fixed list works
    // only for a single entry.
    [[nodiscard]] std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path scratch;
};

TEST_F(PlacementFiles, SavedIntoNewFoldersAndLoadedBack) {
    const fs::path folder = scratch / "config" / "ctecka";
    const WindowPlacement placement{12, 34, 1000, 700, true};
    ASSERT_EQ(SavePlacement(folder.string(), placement), "");
    // Only the owner may enter the folder. The mask drops bits beyond the nine ordinary
    // permissions, such as a set-group-id bit inherited from the parent.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"window"}) << "a temporary file is left";
    std::string complaint;
    EXPECT_EQ(LoadPlacement(folder.string(), complaint), placement);
    EXPECT_EQ(complaint, "");

    const WindowPlacement moved{0, 0, 640, 480, false};
    ASSERT_EQ(SavePlacement(folder.string(), moved), "");
    EXPECT_EQ(LoadPlacement(folder.string(), complaint), moved);
}

TEST_F(PlacementFiles, NoFileIsNoPlacementAndNoComplaint) {
    std::string complaint;
    EXPECT_EQ(LoadPlacement((scratch / "missing").string(), complaint), std::nullopt);
    EXPECT_EQ(LoadPlacement(scratch.string(), complaint), std::nullopt);
    EXPECT_EQ(complaint, "");
}

TEST_F(PlacementFiles, ADamagedOrStrangeFileIsIgnoredWithOneLine) {
    const std::string path    = (scratch / "window").string();
    // Puts one strange thing in place of the settings file, loads it and returns the complaint.
    // What the case before left is removed first, be it a file, folder, FIFO or link.
    const auto complaintAbout = [&](const std::function<void()>& make) {
        fs::remove_all(path);
        make();
        std::string complaint;
        EXPECT_EQ(LoadPlacement(scratch.string(), complaint), std::nullopt);
        return complaint;
    };
    const std::string prefix = "ctecka: ignoring the window settings " + path + ": ";
    EXPECT_EQ(complaintAbout([&] { std::ofstream(path) << "size 800 six hundred\n"; }),
              prefix + "line 1: size needs two whole numbers in range");
    // The text is a single comment line of 5000 characters, so it is refused for its size before
    // its content counts.
    EXPECT_EQ(complaintAbout([&] { std::ofstream(path) << std::string(5000, '#'); }),
              prefix + "larger than 4096 bytes");
    EXPECT_EQ(complaintAbout([&] { fs::create_directory(path); }), prefix + "not a regular file");
    // Opening a FIFO for reading normally waits for a writer, and none comes here: a load that
    // opened it that way would hang instead of complaining.
    EXPECT_EQ(complaintAbout([&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }),
              prefix + "not a regular file");
    // A link is not followed, even to a good file.
    const fs::path elsewhere = scratch / "elsewhere";
    std::ofstream(elsewhere) << FormatPlacement({0, 0, 800, 600, false});
    // This is the system's text for ELOOP, the error of an open that refuses links. The linked
    // file holds valid settings, so the link alone is the reason.
    EXPECT_EQ(complaintAbout([&] { fs::create_symlink(elsewhere, path); }),
              prefix + "Too many levels of symbolic links");
}

TEST_F(PlacementFiles, WritingFollowsNoLink) {
    const fs::path target = scratch / "target";
    std::ofstream(target) << "the user's own file";
    // The file a link: the link is replaced, what it led to is left alone.
    const fs::path folder = scratch / "ctecka";
    fs::create_directories(folder);
    fs::create_symlink(target, folder / "window");
    ASSERT_EQ(SavePlacement(folder.string(), {1, 2, 300, 200, false}), "");
    EXPECT_FALSE(fs::is_symlink(folder / "window"));
    EXPECT_EQ(Read(target), "the user's own file");
    // The folder a link: nothing is written through it.
    const fs::path linkedFolder = scratch / "linked";
    fs::create_directories(scratch / "real");
    fs::create_directory_symlink(scratch / "real", linkedFolder);
    EXPECT_NE(SavePlacement(linkedFolder.string(), {1, 2, 300, 200, false}), "");
    EXPECT_TRUE(fs::is_empty(scratch / "real"));
}

TEST_F(PlacementFiles, AFolderThatCannotBeMadeIsAnError) {
    std::ofstream(scratch / "file") << "x";
    // A regular file stands where a parent folder is needed, so the folder cannot be created and
    // the placement is not written. The failure is the folder's path followed by the system's
    // error text.
    const std::string failure = SavePlacement((scratch / "file" / "ctecka").string(), {});
    EXPECT_EQ(failure, (scratch / "file" / "ctecka").string() + ": Not a directory");
}

}  // namespace
}  // namespace ctecka
