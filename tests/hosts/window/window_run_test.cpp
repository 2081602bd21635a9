// The reader in a real window on a virtual X server: keys typed with xdotool, the window read
// back with xwd and compared with the headless screenshot of the same keys.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "hosts/png_file.h"
#include "support/archive_fixture.h"
#include "support/run_process.h"
#include "support/test_locale.h"
#include "x11_session.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string Title() {
    return "ctecka 1.0 - ctecka obrazkovych knih\n";
}

struct Rect {
    int x, y, width, height;
};

// How many pixels of `shown` differ from `frame` drawn into `area` at 4:3 with black around
// it. Where `area` is a whole multiple of the frame every pixel is compared; elsewhere the
// centre of each frame pixel (which sharp scaling keeps exact once the whole factors are 2 or
// more) and every pixel of the black bars.
std::size_t Differences(const RgbPicture& shown, const RgbPicture& frame, const Rect& area) {
    std::size_t differing = 0;
    const auto same       = [](const std::uint8_t* a, const std::uint8_t* b) {
        return std::equal(a, a + 3, b);
    };
    const std::uint8_t black[3] = {0, 0, 0};
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (!inside && !same(shown.At(x, y), black)) ++differing;
        }
    }
    const bool whole = area.width % frame.width == 0 && area.height % frame.height == 0;
    if (whole) {
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const auto* want =
                    frame.At(x * frame.width / area.width, y * frame.height / area.height);
                if (!same(shown.At(area.x + x, area.y + y), want)) ++differing;
            }
        }
        return differing;
    }
    for (int v = 0; v < frame.height; ++v) {
        for (int u = 0; u < frame.width; ++u) {
            const int x = area.x + static_cast<int>((u + 0.5) * area.width / frame.width);
            const int y = area.y + static_cast<int>((v + 0.5) * area.height / frame.height);
            if (!same(shown.At(x, y), frame.At(u, v))) ++differing;
        }
    }
    return differing;
}

// A book whose pages form a chain: on every page both 1 and 0 lead to the next page, so each
// keystroke that reaches the reader as one digit moves exactly one page on, and a keystroke
// delivered twice shows up as a page too far.
fs::path MakeChainBook(const fs::path& folder) {
    fs::create_directories(folder / "TEXTY");
    for (const char* file : {"fOnT.pAl", "gRaFiKa.PaL", "fONTY.obr"}) {
        fs::copy_file(kSampleBook / file, folder / file);
    }
    for (int page = 0; page < 8; ++page) {
        const fs::path path =
            page == 0 ? folder / "MENU.BRT" : folder / "TEXTY" / ("P" + std::to_string(page));
        const std::string next = "P" + std::to_string(page + 1);
        std::ofstream(path) << "Page " << page << "#t1" << next << "##t0" << next << "#";
    }
    return folder;
}

class WindowRun : public ::testing::Test {
  protected:
    WindowRun()
        : scratch(fs::temp_directory_path() /
                  ("ctecka-window-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        RunTool({"setxkbmap", "us"});
    }
    ~WindowRun() override { fs::remove_all(scratch); }

    // Starts the reader on `book` and waits for its window. The window's settings are kept in
    // the test's own folder unless `env` says otherwise.
    void Start(const fs::path& book, std::map<std::string, std::optional<std::string>> env = {},
               const std::vector<std::string>& options = {}) {
        env.emplace("WAYLAND_DISPLAY", std::nullopt);
        env.emplace("SDL_VIDEODRIVER", std::nullopt);
        env.emplace("XDG_CONFIG_HOME", (scratch / "config").string());
        env.emplace("XDG_STATE_HOME", (scratch / "state").string());
        std::vector<std::string> argv = {CTECKA_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(book.string());
        reader.emplace(argv, env);
        window = WaitForWindowOf(reader->Pid(), kPatience);
        ASSERT_NE(window, "") << "no window appeared; stderr: " << reader->StandardError();
        RunTool({"xdotool", "windowfocus", "--sync", window});
    }

    void Press(const std::string& keys) {
        std::vector<std::string> command = {"xdotool", "key", "--delay", "30"};
        std::istringstream words(keys);
        for (std::string key; words >> key;) command.push_back(key);
        RunTool(command);
    }

    // Waits until the window shows `frame` in `area`; false, with the last difference
    // reported, if it does not within the patience.
    [[nodiscard]] bool Shows(const RgbPicture& frame, const Rect& area = {0, 0, 1600, 1200}) {
        const auto deadline   = std::chrono::steady_clock::now() + kPatience;
        std::size_t differing = 0;
        std::string size;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto shown = CaptureWindow(window);
            if (shown) {
                size = std::to_string(shown->width) + "x" + std::to_string(shown->height);
                differing =
                    shown->width >= area.x + area.width && shown->height >= area.y + area.height
                        ? Differences(*shown, frame, area)
                        : ~std::size_t{0};
                if (differing == 0) return true;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
        ADD_FAILURE() << "window (" << size << ") never showed the expected picture; " << differing
                      << " pixels differ";
        return false;
    }

    [[nodiscard]] std::string WindowTitle() const {
        std::string name = RunTool({"xdotool", "getwindowname", window});
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    // Waits until the window's title satisfies `wanted`; the last title seen.
    std::string WaitForTitle(const std::function<bool(const std::string&)>& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::string title   = WindowTitle();
        while (!wanted(title) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(50));
            title = WindowTitle();
        }
        EXPECT_TRUE(wanted(title)) << "the title stayed \"" << title << "\"";
        return title;
    }

    void ClickMouseButton(int button) {
        RunTool({"xdotool", "mousemove", "--window", window, "100", "100"});
        RunTool({"xdotool", "click", std::to_string(button)});
    }

    // The window's place and size as the X server has them: x, y, width, height.
    [[nodiscard]] std::vector<int> WindowGeometry() const {
        std::istringstream lines(RunTool({"xdotool", "getwindowgeometry", "--shell", window}));
        std::map<std::string, int> values;
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
            }
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // Waits until the window's settings file holds `line`; false if it does not within the
    // patience. The window keeps its placement once it has stayed the same for a moment.
    [[nodiscard]] bool KeepsPlacement(const std::string& line) const {
        const fs::path file = scratch / "config" / "ctecka" / "window";
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(file);
            for (std::string kept; std::getline(in, kept);) {
                if (kept == line) return true;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        ADD_FAILURE() << file << " never held \"" << line << "\"";
        return false;
    }

    void ExpectExit(int expected) {
        const auto code = reader->WaitForExit(kPatience);
        ASSERT_TRUE(code.has_value()) << "the reader did not end";
        EXPECT_EQ(*code, expected) << "standard error: " << reader->StandardError();
    }

    fs::path scratch;
    std::optional<ReaderProcess> reader;
    std::string window;
};

// The groups of window tests, each a CTest entry of its own (CMakeLists.txt beside this file).
using WindowStart         = WindowRun;
using WindowKeys          = WindowRun;
using WindowDrawing       = WindowRun;
using WindowScreenshots   = WindowRun;
using WindowKeptPlacement = WindowRun;
using WindowDrop          = WindowRun;
using WindowEnding        = WindowRun;
using WindowSearch        = WindowRun;
using WindowResume        = WindowRun;

TEST_F(WindowStart, OpensAt1600x1200AndShowsTheStartPageAndAltBAsHeadless) {
    Start(kSampleBook);
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    Press("alt+b");  // 0 then 0x30: the key loop takes it for link 0
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "alt-b")));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
    EXPECT_EQ(reader->StandardOutput(), "");
}

// The window is made during the start-up's pauses but shown only at the mode switch, which
// comes after them: whenever it is first seen, the start-up has written all it writes.
TEST_F(WindowStart, IsShownOnlyAtTheModeSwitch) {
    Start(kSampleBook);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    Press("Escape");
    ExpectExit(0);
}

// A book without its start page ends after the first pause, in which the window was made: it
// is never shown, and the reader ends exactly as it would without one.
TEST_F(WindowStart, MadeHiddenInTheFirstPauseAndNeverShownWhenTheStartPageIsMissing) {
    const fs::path book = scratch / "nomenu";
    fs::create_directories(book);
    for (const auto& entry : fs::directory_iterator(kSampleBook)) {
        if (entry.path().filename() != "Menu.BRT") {
            fs::copy(entry.path(), book / entry.path().filename(), fs::copy_options::recursive);
        }
    }
    reader.emplace(std::vector<std::string>{CTECKA_BINARY, book.string()},
                   std::map<std::string, std::optional<std::string>>{
                       {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    // Its standard error is no terminal, so the ending message is also shown in a box, during
    // which the reader's own window still exists.
    const std::string box = WaitForOtherWindowNamed("ctecka", "", kPatience);
    ASSERT_NE(box, "") << "stderr: " << reader->StandardError();
    std::istringstream windows(
        RunTool({"xdotool", "search", "--pid", std::to_string(reader->Pid())}));
    std::size_t hidden = 0;
    for (std::string id; std::getline(windows, id);) {
        if (id.empty() || id == box) continue;
        const std::string state = RunTool({"xwininfo", "-id", id});
        EXPECT_NE(state.find("IsUnMapped"), std::string::npos) << state;
        if (state.find("\"nomenu - ctecka\"") != std::string::npos) ++hidden;
    }
    EXPECT_EQ(hidden, 1u) << "the reader's window was not made in the first pause";
    RunTool({"xdotool", "windowfocus", "--sync", box});
    Press("Return");
    ExpectExit(1);
    EXPECT_EQ(reader->StandardError(), Title() + "CHYBA! Nenalezen soubor MENU.BRT!\n");
}

TEST_F(WindowKeys, EveryDigitKeyArrivesOnceWhateverTheModifiers) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    Press("shift+1");  // "!" on this layout: the key still gives its digit, and only that
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("KP_1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("x F1 ctrl+c space");  // ignored: a letter, 0 + 0x3B, Ctrl+C (3, no break), blank
    Press("alt+b");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1 alt-b")));
    Press("0");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1 alt-b 0")));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

TEST_F(WindowKeys, DigitRowGivesDigitsOnACzechLayout) {
    const fs::path book = MakeChainBook(scratch / "chain");
    RunTool({"setxkbmap", "cz"});
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("plus");  // the 1 key types "+" on this layout
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    Press("eacute");  // the 0 key types "é"
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 0")));
    Press("shift+plus");  // Shift gives "1" here
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 0 1")));
    Press("Escape");
    ExpectExit(0);
    RunTool({"setxkbmap", "us"});
}

TEST_F(WindowEnding, ClosingTheWindowEndsAsEsc) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    Press("1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    RunTool({CTECKA_SEND_CLOSE, window});
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

TEST_F(WindowKeys, CtrlPauseIsTheBreak) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("ctrl+Pause");
    ExpectExit(255);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n^C\n");
}

TEST_F(WindowKeys, InterruptFromTheTerminalIsTheBreak) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    Press("1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    kill(reader->Pid(), SIGINT);
    ExpectExit(255);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n^C\n");
}

TEST_F(WindowDrawing, ResizedWindowKeeps4To3WithBlackBars) {
    Start(kSampleBook);
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    RunTool({"xdotool", "windowsize", "--sync", window, "1000", "700"});
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, ""), {33, 0, 933, 700}));
    RunTool({"xdotool", "windowsize", "--sync", window, "700", "900"});
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, ""), {0, 187, 700, 525}));
    Press("Escape");
    ExpectExit(0);
}

// The window is drawn again whenever it needs it, not only when the frame changes: the X server
// keeps nothing of a window that is unmapped, and shows what lies beneath once it is mapped.
TEST_F(WindowDrawing, DrawsTheUnchangedPageAgainWhenMappedAgain) {
    Start(kSampleBook);
    const RgbPicture page = HeadlessPicture(kSampleBook, "");
    ASSERT_TRUE(Shows(page));
    RunTool({"xdotool", "windowunmap", "--sync", window});
    RunTool({"xdotool", "windowmap", "--sync", window});
    ASSERT_TRUE(Shows(page));
    Press("Escape");
    ExpectExit(0);
}

// A window manager on this display, once it has taken charge; it ends with the object. Its
// default configuration binds PrintScreen to a screenshot command of its own.
std::unique_ptr<ReaderProcess> StartWindowManager() {
    auto manager        = std::make_unique<ReaderProcess>(std::vector<std::string>{"openbox"});
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
    }
    return manager;
}

TEST_F(WindowDrawing, F11AndAltEnterToggleFullScreenUnderAWindowManager) {
    // Full screen is the window manager's to grant.
    const auto manager = StartWindowManager();
    Start(kSampleBook);
    const RgbPicture page = HeadlessPicture(kSampleBook, "");
    ASSERT_TRUE(Shows(page));
    Press("F11");
    ASSERT_TRUE(Shows(page, {0, 0, 1920, 1440}));  // the whole virtual screen, 4:3
    Press("alt+Return");
    ASSERT_TRUE(Shows(page));
    Press("Escape");
    ExpectExit(0);
}

TEST_F(WindowScreenshots, PrintScreenSavesThePageAndShiftPrintScreenTheRawFrame) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book, {{"XDG_PICTURES_DIR", (scratch / "pictures").string()}});
    Press("1");
    const RgbPicture page = HeadlessPicture(book, "1");
    ASSERT_TRUE(Shows(page));
    Press("Print shift+Print");
    const fs::path folder = scratch / "pictures" / "ctecka";
    Press("Escape");
    ExpectExit(0);

    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(folder)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 2u);
    // The raw frame's name ends in "-320x200"; the two may be a second apart.
    if (!saved[0].filename().string().ends_with("-320x200.png")) std::swap(saved[0], saved[1]);
    const std::string raw = saved[0].filename().string();
    const std::string big = saved[1].filename().string();
    EXPECT_TRUE(raw.starts_with("chain-") && raw.ends_with("-320x200.png")) << raw;
    EXPECT_TRUE(big.starts_with("chain-") && !big.ends_with("-320x200.png")) << big;

    RgbaImage rawImage;
    RgbaImage bigImage;
    ASSERT_EQ(ReadRgbaPng(saved[0], rawImage), "");
    ASSERT_EQ(ReadRgbaPng(saved[1], bigImage), "");
    ASSERT_EQ(rawImage.width, 320);
    ASSERT_EQ(rawImage.height, 200);
    ASSERT_EQ(bigImage.width, 1600);
    ASSERT_EQ(bigImage.height, 1200);
    std::size_t differing = 0;
    for (std::size_t y = 0; y < 1200; ++y) {
        for (std::size_t x = 0; x < 1600; ++x) {
            const std::uint8_t* want = page.At(static_cast<int>(x / 5), static_cast<int>(y / 6));
            if (!std::equal(want, want + 3, &bigImage.rgba[(y * 1600 + x) * 4])) ++differing;
            if (x % 5 == 0 && y % 6 == 0) {
                const std::size_t rawAt = ((y / 6) * 320 + x / 5) * 4;
                if (!std::equal(want, want + 3, &rawImage.rgba[rawAt])) ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(WindowScreenshots, PrintScreenWithoutAPicturesFolderSavesNothingAndSaysSo) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book, {{"HOME", std::nullopt},
                 {"XDG_PICTURES_DIR", std::nullopt},
                 {"XDG_CONFIG_HOME", std::nullopt}});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("Print");
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(),
              Title() + "Inicializuji ...\n" +
                  "ctecka: cannot save the screenshot: there is no pictures folder (neither "
                  "XDG_PICTURES_DIR nor HOME is set)\n");
}

TEST_F(WindowKeys, HistoryKeysAndMouseButtonsStepThroughThePagesShown) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("1 1 1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("alt+Left");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("BackSpace");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    ClickMouseButton(8);  // back
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("BackSpace");  // at the first page shown: nothing
    Press("alt+Right");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    ClickMouseButton(9);  // forward
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    // A link followed from here leaves the later pages behind: forward goes nowhere.
    Press("0");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("alt+Right alt+Left");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

TEST_F(WindowKeys, PageOptionStartsThereAfterTheStartPage) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book, {}, {"--page", "P3"});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("BackSpace");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("Escape");
    ExpectExit(0);
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing)) files.push_back(entry.path());
    return files;
}

TEST_F(WindowScreenshots, CtrlF5SavesWhereTheWindowManagerTakesPrintScreenAndTheTitleSaysSo) {
    const auto manager  = StartWindowManager();
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book, {{"XDG_PICTURES_DIR", (scratch / "pictures").string()}});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    EXPECT_EQ(WindowTitle(), "chain - ctecka");
    // The window manager's: the window never sees it. Its command is missing here, and the
    // manager keeps the focus after trying it.
    Press("Print");
    RunTool({"xdotool", "windowfocus", "--sync", window});
    Press("ctrl+F5");
    const std::string title =
        WaitForTitle([](const std::string& t) { return t.starts_with("Saved chain-"); });
    const std::vector<fs::path> saved = FilesIn(scratch / "pictures" / "ctecka");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(title, "Saved " + saved[0].filename().string() + " - ctecka");
    RgbaImage image;
    ASSERT_EQ(ReadRgbaPng(saved[0], image), "");
    EXPECT_EQ(image.width, 1600);
    // After a while the title names the book again.
    WaitForTitle([](const std::string& t) { return t == "chain - ctecka"; });
    Press("ctrl+shift+F5");
    WaitForTitle([](const std::string& t) { return t.ends_with("-320x200.png - ctecka"); });
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(FilesIn(scratch / "pictures" / "ctecka").size(), 2u);
}

TEST_F(WindowScreenshots, AScreenshotThatCannotBeSavedSaysWhyInTheTitle) {
    const fs::path book = MakeChainBook(scratch / "chain");
    std::ofstream(scratch / "file") << "not a folder";
    Start(book, {{"XDG_PICTURES_DIR", (scratch / "file" / "pictures").string()}});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("ctrl+F5");
    WaitForTitle(
        [](const std::string& t) { return t == "Screenshot not saved: Not a directory - ctecka"; });
    WaitForTitle([](const std::string& t) { return t == "chain - ctecka"; });
    Press("Escape");
    ExpectExit(0);
    EXPECT_NE(reader->StandardError().find("ctecka: cannot save the screenshot " +
                                           (scratch / "file" / "pictures").string()),
              std::string::npos)
        << reader->StandardError();
}

TEST_F(WindowKeptPlacement, TheWindowOpensAsLargeAndWhereItWasLeft) {
    const RgbPicture page = HeadlessPicture(kSampleBook, "");
    Start(kSampleBook);
    ASSERT_TRUE(Shows(page));
    RunTool({"xdotool", "windowsize", "--sync", window, "1000", "700"});
    RunTool({"xdotool", "windowmove", "--sync", window, "50", "60"});
    ASSERT_TRUE(Shows(page, {33, 0, 933, 700}));
    ASSERT_TRUE(KeepsPlacement("size 1000 700"));
    ASSERT_TRUE(KeepsPlacement("position 50 60"));
    Press("Escape");
    ExpectExit(0);

    Start(kSampleBook);
    EXPECT_EQ(WindowGeometry(), (std::vector<int>{50, 60, 1000, 700}));
    ASSERT_TRUE(Shows(page, {33, 0, 933, 700}));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

TEST_F(WindowKeptPlacement, FullScreenIsKeptTooAndLeftForTheSizeFromBefore) {
    const auto manager    = StartWindowManager();
    const RgbPicture page = HeadlessPicture(kSampleBook, "");
    Start(kSampleBook);
    ASSERT_TRUE(Shows(page));
    Press("F11");
    ASSERT_TRUE(Shows(page, {0, 0, 1920, 1440}));
    ASSERT_TRUE(KeepsPlacement("full-screen yes"));
    Press("Escape");
    ExpectExit(0);

    Start(kSampleBook);
    ASSERT_TRUE(Shows(page, {0, 0, 1920, 1440}));
    Press("F11");
    ASSERT_TRUE(Shows(page));
    ASSERT_TRUE(KeepsPlacement("full-screen no"));
    Press("Escape");
    ExpectExit(0);
}

TEST_F(WindowKeptPlacement, AKeptWindowIsFittedToTheScreenAndADamagedOneIgnoredWithALine) {
    const fs::path file   = scratch / "config" / "ctecka" / "window";
    const RgbPicture page = HeadlessPicture(kSampleBook, "");
    struct Case {
        const char* what;
        std::string kept;
        std::vector<int> geometry;
        std::string complaint;
    };
    const Case cases[] = {
        {"larger than the screen and off it",
         "size 3000 2000\nposition 5000 -90\nfull-screen no\n",
         {0, 0, 1920, 1440},
         ""},
        {"damaged: the usual window",
         "size 1000\n",
         {160, 120, 1600, 1200},
         "ctecka: ignoring the window settings " + file.string() +
             ": line 1: size needs two whole numbers in range\n"},
    };
    for (const Case& c : cases) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << c.kept;
        Start(kSampleBook);
        EXPECT_EQ(WindowGeometry(), c.geometry) << c.what;
        Press("Escape");
        ExpectExit(0);
        // The window opens during the first pause of the start-up.
        EXPECT_EQ(reader->StandardError(), Title() + c.complaint + "Inicializuji ...\n") << c.what;
    }
}

TEST_F(WindowDrop, ABookDroppedOnTheWindowOpensFromItsStart) {
    const fs::path chain = MakeChainBook(scratch / "chain");
    fs::create_directories(scratch / "no-book");
    Start(chain);
    Press("1");
    ASSERT_TRUE(Shows(HeadlessPicture(chain, "1")));
    // Neither a folder without a start page nor another file is a book: the page stays.
    RunTool({CTECKA_SEND_DROP, window, (scratch / "no-book").string()});
    WaitForTitle([](const std::string& t) { return t == "No MENU.BRT in no-book - ctecka"; });
    RunTool({CTECKA_SEND_DROP, window, (chain / "TEXTY" / "P1").string()});
    WaitForTitle([](const std::string& t) { return t == "Not a book: P1 - ctecka"; });
    ASSERT_TRUE(Shows(HeadlessPicture(chain, "1")));

    RunTool({CTECKA_SEND_DROP, window, kSampleBook.string()});
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    WaitForTitle([](const std::string& t) { return t == "book - ctecka"; });
    Press("alt+b");
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "alt-b")));
    Press("BackSpace");  // the history is the new book's
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    Press("BackSpace");
    // The start file stands for its book too.
    RunTool({CTECKA_SEND_DROP, window, (chain / "MENU.BRT").string()});
    ASSERT_TRUE(Shows(HeadlessPicture(chain, "")));
    // So does an archive of a book; a file that holds none is refused as any other file.
    WriteBytes(scratch / "junk.zip", "PK\x03\x04 cut short");
    RunTool({CTECKA_SEND_DROP, window, (scratch / "junk.zip").string()});
    WaitForTitle([](const std::string& t) { return t == "Not a book: junk.zip - ctecka"; });
    ASSERT_TRUE(Shows(HeadlessPicture(chain, "")));
    WriteBytes(scratch / "sample.zip", StoredZip(FolderEntries(kSampleBook), false));
    RunTool({CTECKA_SEND_DROP, window, (scratch / "sample.zip").string()});
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "")));
    WaitForTitle([](const std::string& t) { return t == "sample.zip - ctecka"; });
    Press("alt+b");
    ASSERT_TRUE(Shows(HeadlessPicture(kSampleBook, "alt-b")));
    Press("Escape");
    ExpectExit(0);
    const std::string run = Title() + "Inicializuji ...\n";
    EXPECT_EQ(reader->StandardError(), run + run + run + run);
}

// A dropped archive is unpacked while the window stays live: closing the window then ends
// the unpacking with the run, long before the 2 GiB the bomb holds.
TEST_F(WindowDrop, ClosingTheWindowStopsTheUnpackingOfADroppedArchive) {
    const fs::path book = MakeChainBook(scratch / "chain");
    const fs::path tmp  = scratch / "tmp";
    fs::create_directories(tmp);
    constexpr std::uint64_t kBomb = std::uint64_t{2} << 30;
    WriteBytes(scratch / "bomb.zip", ZeroBombZip("KNIHA/NULY", kBomb));
    Start(book, {{"TMPDIR", tmp.string()}},
          {"--unpack-limit", "4096", "--unpack-file-limit", "4096"});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    RunTool({CTECKA_SEND_DROP, window, (scratch / "bomb.zip").string()});
    std::uintmax_t largest = 0;
    const auto unpacked    = [&] {
        for (const auto& entry :
             fs::recursive_directory_iterator(tmp, fs::directory_options::skip_permission_denied)) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            if (!error && entry.path().filename() == "NULY") largest = std::max(largest, size);
        }
        return largest;
    };
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (unpacked() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(largest, 0u) << "the dropped archive is not being unpacked";
    RunTool({CTECKA_SEND_CLOSE, window});
    while (!reader->WaitForExit(std::chrono::milliseconds(5)).has_value() &&
           std::chrono::steady_clock::now() < deadline + kPatience) {
        unpacked();
    }
    ExpectExit(0);
    EXPECT_LT(largest, kBomb) << "the unpacking went on to its end";
    EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder is left";
}

// A book to search: the start page leads to P1, P1 to P2 and P2 to P3; "řeka" is on P2 and P3,
// in code page 852.
fs::path MakeRiverBook(const fs::path& folder) {
    fs::create_directories(folder / "TEXTY");
    for (const char* file : {"fOnT.pAl", "gRaFiKa.PaL", "fONTY.obr"}) {
        fs::copy_file(kSampleBook / file, folder / file);
    }
    std::ofstream(folder / "MENU.BRT") << "Start#t1P1#";
    std::ofstream(folder / "TEXTY" / "P1") << "Most#t1P2#";
    std::ofstream(folder / "TEXTY" / "P2") << "\xFC"
                                              "eka te\x9F"
                                              "e#t1P3#";
    std::ofstream(folder / "TEXTY" / "P3") << "Na \xFD"
                                              "ece#e\xFC"
                                              "eka Vltava#t0..\\MENU.BRT#";
    return folder;
}

TEST_F(WindowSearch, CtrlFFindsAPageWithoutItsDiacriticsAndBackspaceLeadsBack) {
    const fs::path book = MakeRiverBook(scratch / "river");
    Start(book);
    const RgbPicture start = HeadlessPicture(book, "");
    ASSERT_TRUE(Shows(start));
    // Typed into the title, never to the book: a digit there follows no link.
    Press("ctrl+f");
    WaitForTitle([](const std::string& title) { return title == "Search:  - ctecka"; });
    Press("1 Escape");
    WaitForTitle([](const std::string& title) { return title == "river - ctecka"; });
    Press("ctrl+f r e k x BackSpace a");
    WaitForTitle([](const std::string& title) { return title == "Search: reka - ctecka"; });
    Press("Return");
    WaitForTitle([](const std::string& title) { return title == "1 / 2 - ctecka"; });
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("F3");
    WaitForTitle([](const std::string& title) { return title == "2 / 2 - ctecka"; });
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    // The notice goes after a while.
    WaitForTitle([](const std::string& title) { return title == "river - ctecka"; });
    Press("BackSpace");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("BackSpace");
    ASSERT_TRUE(Shows(start));
    Press("ctrl+f z z z Return");
    WaitForTitle([](const std::string& title) { return title == "No match for: zzz - ctecka"; });
    ASSERT_TRUE(Shows(start));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

// The window's own words follow the user's language; the book's messages stay as they are.
TEST_F(WindowSearch, NoticesSpeakTheUsersLanguage) {
    const fs::path book = MakeRiverBook(scratch / "river");
    Start(book, LocaleEnvironment(kCzechLocale));
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("ctrl+f");
    WaitForTitle([](const std::string& title) { return title == "Hledat:  - ctecka"; });
    Press("z z z Return");
    WaitForTitle([](const std::string& title) { return title == "Nic nenalezeno: zzz - ctecka"; });
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

// What the clipboard holds, once it holds `wanted` or the patience has run out.
std::string ClipboardOnce(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string held;
    do {
        held = RunTool({"timeout", "20", "xclip", "-o", "-selection", "clipboard"});
        if (held == wanted) break;
        std::this_thread::sleep_for(milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return held;
}

// Ctrl+C is the window's: the text of the page shown goes to the clipboard in UTF-8, a line for
// each row, and the book never sees the key.
TEST_F(WindowKeys, CtrlCCopiesThePageShownAsText) {
    const fs::path book = MakeRiverBook(scratch / "river");
    Start(book);
    Press("1 1 1");
    const RgbPicture third = HeadlessPicture(book, "1 1 1");
    ASSERT_TRUE(Shows(third));
    Press("ctrl+c");
    WaitForTitle(
        [](const std::string& title) { return title == "Copied the page's text - ctecka"; });
    EXPECT_EQ(ClipboardOnce("Na \u0159ece\n\u0158eka Vltava\n"),
              "Na \u0159ece\n\u0158eka Vltava\n");
    Press("BackSpace ctrl+c");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    EXPECT_EQ(ClipboardOnce("\u0158eka te\u010De\n"), "\u0158eka te\u010De\n");
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

TEST_F(WindowResume, TheBookOpensOnThePageItWasLeftOnUnlessFromStart) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("1 1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("Escape");
    ExpectExit(0);

    Start(book);
    WaitForTitle([](const std::string& title) { return title == "Resumed at P2 - ctecka"; });
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("BackSpace");  // the start page was shown before it
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");

    // Left on the start page, after the step back: the next run starts there.
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("1 1 1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("Escape");
    ExpectExit(0);
    Start(book, {}, {"--from-start"});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    EXPECT_EQ(WindowTitle(), "chain - ctecka");
    Press("Escape");
    ExpectExit(0);
    // --page goes where it says; the page that run is left on is kept as any other.
    Start(book, {}, {"--page", "P1"});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    Press("Escape");
    ExpectExit(0);
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1")));
    Press("Escape");
    ExpectExit(0);
}

// A book whose page was left is found by its place and its start page: another book in its
// folder, or a page that no longer opens, starts from the start page.
TEST_F(WindowResume, ARewrittenBookOrAPageThatIsGoneStartsFromTheStartPage) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book, {}, {"--page", "P3"});
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1 1")));
    Press("Escape");
    ExpectExit(0);
    fs::remove(book / "TEXTY" / "P3");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("1 1");
    ASSERT_TRUE(Shows(HeadlessPicture(book, "1 1")));
    Press("Escape");
    ExpectExit(0);
    std::ofstream(book / "MENU.BRT") << "Rewritten#t1P1#";
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    Press("Escape");
    ExpectExit(0);
    EXPECT_EQ(reader->StandardError(), Title() + "Inicializuji ...\n");
}

// The window destroyed from outside (xkill, a window manager's kill) takes the connection to
// the X server with it.
TEST_F(WindowEnding, LosingTheDisplayEndsWithAMessageAndExitCode2) {
    const fs::path book = MakeChainBook(scratch / "chain");
    Start(book);
    ASSERT_TRUE(Shows(HeadlessPicture(book, "")));
    RunTool({"xdotool", "windowkill", window});
    ExpectExit(2);
    EXPECT_EQ(reader->StandardError(), Title() +
                                           "Inicializuji ...\n"
                                           "ctecka: the connection to the display was lost\n");
}

TEST_F(WindowEnding, WithoutATerminalAnEndingMessageIsAlsoShownInABox) {
    const fs::path book = fs::path(CTECKA_SAMPLES) / "keys-missing-page" / "book";
    Start(book);  // its standard error is a file, as from a desktop launcher
    Press("3");
    const std::string box = WaitForOtherWindowNamed("ctecka", window, kPatience);
    ASSERT_NE(box, "");
    EXPECT_FALSE(reader->WaitForExit(milliseconds(0)).has_value()) << "ended before the box";
    RunTool({"xdotool", "windowfocus", "--sync", box});
    Press("Return");
    ExpectExit(1);
    EXPECT_TRUE(
        reader->StandardError().ends_with("\nCHYBA! Textovy soubor TEXTY\\NOPE nelze otevrit!\n"))
        << reader->StandardError();
}

// A display that cannot be had is found out in the first pause, but reported only at the mode
// switch, as a machine without a graphics mode: a missing start-up file is still reported first.
TEST(WindowlessRun, NoDisplayIsNoGraphicsMode) {
    const std::map<std::string, std::optional<std::string>> noDisplay = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt}};
    const std::map<std::string, std::optional<std::string>> unreachableDisplay = {
        {"DISPLAY", ":65000"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt}};
    const fs::path withoutPalette =
        fs::path(CTECKA_SAMPLES) / "startup-missing-grafika-pal" / "book";
    const std::string noGraphics =
        "Inicializuji ...\nCHYBA! Nelze inicializovat videomod VESA 320x200x256!\n";
    const struct {
        std::map<std::string, std::optional<std::string>> environment;
        fs::path book;
        int exitCode;
        std::string afterTitle;
    } cases[] = {
        {noDisplay, kSampleBook, 2, noGraphics},
        {unreachableDisplay, kSampleBook, 2, noGraphics},
        {noDisplay, withoutPalette, 1, "CHYBA! Nenalezen soubor GRAFIKA.PAL!\n"},
        {unreachableDisplay, withoutPalette, 1, "CHYBA! Nenalezen soubor GRAFIKA.PAL!\n"},
    };
    for (const auto& c : cases) {
        ReaderProcess reader({CTECKA_BINARY, c.book.string()}, c.environment);
        EXPECT_EQ(reader.WaitForExit(kPatience), c.exitCode) << c.book;
        EXPECT_EQ(reader.StandardError(), Title() + c.afterTitle);
    }
}

}  // namespace
}  // namespace ctecka::testing
