// ctecka --watch in a real window on a virtual X server: the page shown is drawn again when
// its files are edited, and one that no longer draws says why in the title. ctecka-kit preview
// on the same: a source folder's edits built and shown.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "hosts/png_file.h"
#include "support/archive_fixture.h"
#include "support/run_process.h"
#include "x11_session.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Whether the window, 1600 x 1200, shows `frame` with each pixel a 5 x 6 block.
bool ShowsNow(const std::string& window, const RgbPicture& frame) {
    const auto shown = CaptureWindow(window);
    if (!shown || shown->width != 1600 || shown->height != 1200) return false;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            if (!std::equal(shown->At(x, y), shown->At(x, y) + 3, frame.At(x / 5, y / 6))) {
                return false;
            }
        }
    }
    return true;
}

std::string TitleOf(const std::string& window) {
    std::string title = RunTool({"xdotool", "getwindowname", window});
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

// Waits until `done` holds; false if it does not within the patience.
template <typename Condition>
bool Eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

void Write(const fs::path& path, const std::string& contents) {
    // As an editor saves: a new file that takes the old one's place.
    const fs::path fresh = path.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << contents;
    fs::rename(fresh, path);
}

// A small book to edit in `book`, its start page saying `start`.
void MakeBook(const fs::path& book, const std::string& start) {
    fs::create_directories(book / "TEXTY");
    for (const char* file : {"fOnT.pAl", "gRaFiKa.PaL", "fONTY.obr"}) {
        fs::copy_file(kSampleBook / file, book / file);
    }
    std::ofstream(book / "MENU.BRT") << start << "#t1P1#";
    std::ofstream(book / "TEXTY" / "P1") << "First text#t0..\\MENU.BRT#";
    std::ofstream(book / "TEXTY" / "OTHER") << "Another page";
}

class WatchedWindow : public ::testing::Test {
  protected:
    WatchedWindow()
        : book(fs::temp_directory_path() / ("ctecka-watch-" + std::to_string(getpid())) / "kniha") {
        fs::remove_all(book.parent_path());
        MakeBook(book, "Start");
    }
    ~WatchedWindow() override { fs::remove_all(book.parent_path()); }

    // The page a book was left on is kept in the test's own folder.
    [[nodiscard]] std::map<std::string, std::optional<std::string>> WindowEnvironment() const {
        return {{"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"XDG_STATE_HOME", (book.parent_path() / "state").string()}};
    }

    fs::path book;
};

TEST_F(WatchedWindow, AnEditedPageIsDrawnAgainAndOneThatNoLongerOpensKeepsTheLastScreen) {
    RunTool({"setxkbmap", "us"});
    ReaderProcess reader({CTECKA_BINARY, "--watch", book.string()}, WindowEnvironment());
    const std::string window = WaitForWindowOf(reader.Pid(), kPatience);
    ASSERT_NE(window, "") << reader.StandardError();
    RunTool({"xdotool", "windowfocus", "--sync", window});
    RunTool({"xdotool", "key", "1"});
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, HeadlessPicture(book, "1")); }));

    Write(book / "TEXTY" / "P1", "Edited text, with a new line#e#t0..\\MENU.BRT#");
    const RgbPicture edited = HeadlessPicture(book, "1");
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, edited); })) << "the new text";

    Write(book / "fOnT.pAl", "0 0 0\r\n252 252 0\r\n0 0 252");
    const RgbPicture recoloured = HeadlessPicture(book, "1");
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, recoloured); })) << "the new colours";

    fs::remove(book / "TEXTY" / "P1");
    EXPECT_TRUE(Eventually([&] {
        return TitleOf(window) == "kniha - CHYBA! Textovy soubor TEXTY\\P1 nelze otevrit! - ctecka";
    })) << TitleOf(window);
    EXPECT_TRUE(ShowsNow(window, recoloured)) << "the last good screen stays";

    Write(book / "TEXTY" / "P1", "Back again#t0..\\MENU.BRT#");
    const RgbPicture back = HeadlessPicture(book, "1");
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, back); }));
    EXPECT_TRUE(Eventually([&] { return TitleOf(window) == "kniha - ctecka"; })) << TitleOf(window);

    // The page's own link is followed as ever; the book never saw the redraws.
    RunTool({"xdotool", "key", "0"});
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, HeadlessPicture(book, "")); }));
    RunTool({"xdotool", "key", "Escape"});
    EXPECT_EQ(reader.WaitForExit(kPatience), 0) << reader.StandardError();
}

// A link to a page not written yet says so in the title and the reader stays on the page
// shown, where the reader without --watch ends; once written, the link shows it.
TEST_F(WatchedWindow, ALinkToAPageNotWrittenYetLeavesTheReaderOnThePageShown) {
    RunTool({"setxkbmap", "us"});
    std::ofstream(book / "MENU.BRT") << "Start#t1P1##t2LATER#";
    ReaderProcess reader({CTECKA_BINARY, "--watch", book.string()}, WindowEnvironment());
    const std::string window = WaitForWindowOf(reader.Pid(), kPatience);
    ASSERT_NE(window, "") << reader.StandardError();
    const RgbPicture start = HeadlessPicture(book, "");
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, start); }));
    RunTool({"xdotool", "windowfocus", "--sync", window});
    RunTool({"xdotool", "key", "2"});
    EXPECT_TRUE(Eventually([&] {
        return TitleOf(window) ==
               "kniha - CHYBA! Textovy soubor TEXTY\\LATER nelze otevrit! - ctecka";
    })) << TitleOf(window);
    EXPECT_TRUE(ShowsNow(window, start));
    EXPECT_EQ(reader.WaitForExit(milliseconds(0)), std::nullopt) << "the reader stays";

    Write(book / "TEXTY" / "LATER", "Written now");
    RunTool({"xdotool", "key", "2"});
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, HeadlessPicture(book, "2")); }));
    EXPECT_TRUE(Eventually([&] { return TitleOf(window) == "kniha - ctecka"; })) << TitleOf(window);
    RunTool({"xdotool", "key", "Escape"});
    EXPECT_EQ(reader.WaitForExit(kPatience), 0) << reader.StandardError();
}

// A book dropped on a watched window is watched in its place; one in a file is refused, as it
// is on the command line.
TEST_F(WatchedWindow, ADroppedBookFolderIsWatchedInstead) {
    const fs::path other = book.parent_path() / "druha";
    MakeBook(other, "Second book");
    const fs::path zip = book.parent_path() / "druha.zip";
    WriteBytes(zip, StoredZip(FolderEntries(other), false));
    ReaderProcess reader({CTECKA_BINARY, "--watch", book.string()}, WindowEnvironment());
    const std::string window = WaitForWindowOf(reader.Pid(), kPatience);
    ASSERT_NE(window, "") << reader.StandardError();
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, HeadlessPicture(book, "")); }));

    RunTool({CTECKA_SEND_DROP, window, zip.string()});
    EXPECT_TRUE(Eventually([&] {
        return TitleOf(window) == "--watch needs a book folder: druha.zip - ctecka";
    })) << TitleOf(window);
    EXPECT_TRUE(ShowsNow(window, HeadlessPicture(book, ""))) << "the book shown stays";

    RunTool({CTECKA_SEND_DROP, window, other.string()});
    const RgbPicture start = HeadlessPicture(other, "");
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, start); }));
    fs::remove(other / "fOnT.pAl");
    EXPECT_TRUE(Eventually([&] {
        return TitleOf(window) == "druha - CHYBA! Nenalezen soubor FONT.PAL! - ctecka";
    })) << TitleOf(window);
    EXPECT_TRUE(ShowsNow(window, start)) << "the last good screen stays";
    RunTool({"xdotool", "windowfocus", "--sync", window});
    RunTool({"xdotool", "key", "Escape"});
    EXPECT_EQ(reader.WaitForExit(kPatience), 0) << reader.StandardError();
}

// A book watched is one that can be edited: a folder, in the window.
TEST(WatchOption, NeedsTheWindowAndABookFolder) {
    const fs::path zip =
        fs::temp_directory_path() / ("ctecka-watch-" + std::to_string(getpid()) + ".zip");
    WriteBytes(zip, StoredZip(FolderEntries(kSampleBook), false));
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{CTECKA_BINARY, "--watch", "--headless", kSampleBook.string()},
         "--watch needs the window"},
        {{CTECKA_BINARY, "--watch", zip.string()}, "--watch needs a book folder"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = RunProcess(c.arguments);
        EXPECT_EQ(run.exitCode, 64) << c.message;
        EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    }
    fs::remove(zip);
}

// `new`, then `preview`: each save of the source is built and shown; a build that fails says
// so in the title and the page stays, until the source is mended; closing the window ends it.
class KitPreview : public ::testing::Test {
  protected:
    KitPreview()
        : folder(fs::temp_directory_path() / ("ctecka-preview-" + std::to_string(getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~KitPreview() override { fs::remove_all(folder); }

    // The page `keys` lead to in the source as it is now, built into a book of the test's own.
    [[nodiscard]] RgbPicture Expected(const std::string& keys) const {
        const fs::path reference = folder / "reference.book";
        const ProcessResult built =
            RunProcess({CTECKA_KIT_BINARY, "build", source.string(), reference.string()});
        EXPECT_EQ(built.exitCode, 0) << built.standardError;
        return HeadlessPicture(reference, keys);
    }

    fs::path folder;
    fs::path source = folder / "kniha";
};

TEST_F(KitPreview, ShowsEachSaveAndSaysWhyABuildFailedUntilItIsMended) {
    RunTool({"setxkbmap", "us"});
    const ProcessResult made = RunProcess({CTECKA_KIT_BINARY, "new", source.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    ReaderProcess preview({CTECKA_KIT_BINARY, "preview", source.string()},
                          {{"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"LANGUAGE", std::nullopt},
                           {"LC_ALL", "C"},
                           {"XDG_STATE_HOME", (folder / "state").string()}});
    const std::string window = WaitForOtherWindowNamed("kniha.book", "", kPatience);
    ASSERT_NE(window, "") << preview.StandardError();
    RunTool({"xdotool", "windowfocus", "--sync", window});
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, Expected("")); }));
    RunTool({"xdotool", "key", "1"});
    ASSERT_TRUE(Eventually([&] { return ShowsNow(window, Expected("1")); }));

    const fs::path page = source / "TEXTY" / "PRVNI.BRT";
    Write(page, "#e\n Upravená stránka#e\n #t0..\\MENU.BRT#0  Zpět\n");
    const RgbPicture edited = Expected("1");
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, edited); })) << "the new text";

    const struct {
        const char* name;
        const char* page;
    } faults[] = {
        {"a link to a page not written yet", "#e\n Dál #t2DALSI.BRT#2\n"},
        {"a character the book cannot show", "#e\n Smajlík \xF0\x9F\x98\x80\n"},
    };
    for (const auto& fault : faults) {
        Write(page, fault.page);
        const std::string where = (source / "TEXTY" / "PRVNI.BRT").string() + ":2:";
        EXPECT_TRUE(Eventually([&] {
            const std::string title = TitleOf(window);
            return title.starts_with("kniha.book - Build failed: " + where);
        })) << fault.name
            << ": " << TitleOf(window);
        EXPECT_TRUE(ShowsNow(window, edited)) << fault.name << ": the last good screen stays";
        EXPECT_EQ(preview.WaitForExit(milliseconds(0)), std::nullopt) << fault.name;
        Write(page, "#e\n Opraveno#e\n #t0..\\MENU.BRT#0  Zpět\n");
        const RgbPicture mended = Expected("1");
        EXPECT_TRUE(Eventually([&] { return ShowsNow(window, mended); })) << fault.name;
        EXPECT_TRUE(Eventually([&] { return TitleOf(window) == "kniha.book - ctecka"; }))
            << fault.name << ": " << TitleOf(window);
        Write(page, "#e\n Upravená stránka#e\n #t0..\\MENU.BRT#0  Zpět\n");
        EXPECT_TRUE(Eventually([&] { return ShowsNow(window, edited); })) << fault.name;
    }

    // A page in a new folder is built too, and the page's link follows it.
    fs::create_directories(source / "TEXTY" / "DIL");
    Write(source / "TEXTY" / "DIL" / "KONEC.BRT", "#e\n Konec\n");
    Write(page, "#e\n Upravená stránka#e\n #t1DIL\\KONEC.BRT#1  Dál\n");
    const RgbPicture linked = Expected("1");
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, linked); }));
    RunTool({"xdotool", "key", "1"});
    EXPECT_TRUE(Eventually([&] { return ShowsNow(window, Expected("1 1")); }));

    RunTool({CTECKA_SEND_CLOSE, window});
    EXPECT_EQ(preview.WaitForExit(kPatience), 0) << preview.StandardError();
    EXPECT_FALSE(fs::exists(source.parent_path() / "kniha.book" / ".ctecka-preview"));
}

// Ctrl+C in the terminal, or a request to stop, ends the window with the preview.
TEST_F(KitPreview, AnInterruptEndsTheReaderToo) {
    ASSERT_EQ(RunProcess({CTECKA_KIT_BINARY, "new", source.string()}).exitCode, 0);
    ReaderProcess preview({CTECKA_KIT_BINARY, "preview", source.string()},
                          {{"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"XDG_STATE_HOME", (folder / "state").string()}});
    const std::string window = WaitForOtherWindowNamed("kniha.book", "", kPatience);
    ASSERT_NE(window, "") << preview.StandardError();
    ::kill(preview.Pid(), SIGINT);
    EXPECT_EQ(preview.WaitForExit(kPatience), 130) << preview.StandardError();
    EXPECT_TRUE(Eventually([&] {
        return RunTool({"xwininfo", "-root", "-children"}).find("kniha.book") == std::string::npos;
    })) << "the reader's window is gone";
}

// A source that never built has no book to show: build's messages, its exit code, no window.
TEST_F(KitPreview, ASourceThatNeverBuiltEndsWithBuildsMessages) {
    ASSERT_EQ(RunProcess({CTECKA_KIT_BINARY, "new", source.string()}).exitCode, 0);
    fs::remove_all(folder / "kniha.book");
    Write(source / "MENU.BRT", "#t1CHYBI.BRT#\n");
    const ProcessResult run = RunProcess({CTECKA_KIT_BINARY, "preview", source.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("CHYBI.BRT"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("the book was never built"), std::string::npos)
        << run.standardError;
}

}  // namespace
}  // namespace ctecka::testing
