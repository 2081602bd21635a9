// Where PrintScreen saves, and under which name.

#include "hosts/window/window_pictures.h"

#include <gtest/gtest.h>

namespace ctecka {
namespace {

// Checks where a screenshot goes and what its file is called. PicturesFolder takes its first
// usable source: the variable if it is an absolute path, then the XDG_PICTURES_DIR line of the
// user-dirs file with $HOME filled in, then Pictures under the home. A relative home counts as
// none. ScreenshotFileName builds the name from the book, the time, the raw-frame mark and a
// number.
TEST(PicturesFolder, VariableThenUserDirsFileThenHomePictures) {
    const std::string file =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Obr\xC3\xA1zky\"\n";
    struct Case {
        const char* what;
        PicturesLookup lookup;
        std::string folder;
    };
    // A line that is commented out or lacks its closing quote counts as missing, so the lookup
    // goes on to /home/eva/Pictures.
    const Case cases[] = {
        {"variable wins", {"/srv/pics", "/home/eva", file}, "/srv/pics"},
        {"relative variable is ignored", {"pics", "/home/eva", file}, "/home/eva/Obr\xC3\xA1zky"},
        {"user-dirs file", {"", "/home/eva", file}, "/home/eva/Obr\xC3\xA1zky"},
        {"absolute path in the file",
         {"", "/home/eva", "XDG_PICTURES_DIR=\"/data/img\"\n"},
         "/data/img"},
        {"indented line", {"", "/home/eva", "  XDG_PICTURES_DIR=\"$HOME/P\"\n"}, "/home/eva/P"},
        {"commented line", {"", "/home/eva", "#XDG_PICTURES_DIR=\"/x\"\n"}, "/home/eva/Pictures"},
        {"unterminated value", {"", "/home/eva", "XDG_PICTURES_DIR=\"/x\n"}, "/home/eva/Pictures"},
        {"no file", {"", "/home/eva", ""}, "/home/eva/Pictures"},
        // Without a home, only an absolute path names a folder.
        {"no home, variable", {"/srv/pics", "", ""}, "/srv/pics"},
        {"no home, absolute path in the file",
         {"", "", "XDG_PICTURES_DIR=\"/data/img\"\n"},
         "/data/img"},
        {"no home, path from $HOME in the file", {"", "", "XDG_PICTURES_DIR=\"$HOME/P\"\n"}, ""},
        {"no home, nothing else", {"", "", ""}, ""},
        {"relative home", {"", "eva", "XDG_PICTURES_DIR=\"$HOME/P\"\n"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PicturesFolder(c.lookup), c.folder) << c.what;
}

TEST(ScreenshotFileName, NamesTheBookAndTheTime) {
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so 125 and 2 come out as 2025-03; single
    // digits are padded, 14:02:33 becoming 140233.
    time.tm_year = 2025 - 1900;
    time.tm_mon  = 2;
    time.tm_mday = 1;
    time.tm_hour = 14;
    time.tm_min  = 2;
    time.tm_sec  = 33;
    EXPECT_EQ(ScreenshotFileName("pohadky", time, false), "pohadky-2025-03-01-140233.png");
    EXPECT_EQ(ScreenshotFileName("pohadky", time, true), "pohadky-2025-03-01-140233-320x200.png");
    EXPECT_EQ(ScreenshotFileName("", time, false), "ctecka-2025-03-01-140233.png");
    // The number goes last, behind the raw-frame mark if there is one, and is left out when none
    // is given.
    EXPECT_EQ(ScreenshotFileName("pohadky", time, false, 2), "pohadky-2025-03-01-140233-2.png");
    EXPECT_EQ(ScreenshotFileName("pohadky", time, true, 3),
              "pohadky-2025-03-01-140233-320x200-3.png");
}

}  // namespace
}  // namespace ctecka
