// The reader's command line, run as a user would run it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/run_process.h"

namespace ctecka::testing {
namespace {

const std::string kBook     = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
// Used where keys must lead somewhere: on its start page key 3 opens P2, 7 opens sub\p5, and 9 is
// a link to a page that is missing.
const std::string kLinkBook = std::string(CTECKA_SAMPLES) + "/keys-break-after-link/book";

// A file of the test's own in the temporary folder, holding `text`; removed with the object.
class TemporaryFile {
  public:
    // The process id keeps test processes that run at the same time apart; within one process, two
    // objects alive together need different names, or they would share one file and the first to
    // go would remove it.
    TemporaryFile(const std::string& name, const std::string& text)
        : path(std::filesystem::temp_directory_path() /
               ("ctecka-cli-" + std::to_string(getpid()) + "-" + name)) {
        // The unnamed stream is closed at the end of this statement, so a program started
        // afterwards reads the whole text. Binary mode keeps line ends such as \r\n as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Removing a file that is already gone is not an error, which RunHeadless relies on when a run
    // writes no screenshot.
    ~TemporaryFile() { std::filesystem::remove(path); }
    // A copy would remove the file while the other object still names it.
    TemporaryFile(const TemporaryFile&)            = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] std::string Path() const { return path.string(); }

  private:
    std::filesystem::path path;
};

TEST(CommandLine, HelpAndVersion) {
    const ProcessResult help = RunProcess({CTECKA_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.standardOutput.find("--headless"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("BOOK_DIR"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("--keys-file"), std::string::npos);
    const ProcessResult version = RunProcess({CTECKA_BINARY, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(version.standardOutput.rfind("ctecka ", 0), 0u);
}

TEST(CommandLine, UsageErrorsExitWith64AndAUsageLine) {
    // This file exists and holds a valid key, so the cases that use it can fail only for their
    // combination of options; a key file that cannot be read exits with 66 instead.
    const TemporaryFile keys("usage-keys", "1");
    const TemporaryFile badKeys("usage-bad-keys", "3\nnosuchkey\n");
    // Each entry breaks one rule: keys given both ways, keys without --headless, an option without
    // its value, an unknown option or key name, a second book, a page name that is empty or 256
    // bytes long, a limit that is zero or not a number.
    const std::vector<std::vector<std::string>> bad = {
        {CTECKA_BINARY, "--headless", "--keys", "1", "--keys-file", keys.Path(), kBook},
        {CTECKA_BINARY, "--keys-file", keys.Path(), kBook},
        {CTECKA_BINARY, "--headless", "--keys-file"},
        {CTECKA_BINARY, "--headless", "--keys-file", badKeys.Path(), kBook},
        {CTECKA_BINARY, "--bogus"},
        {CTECKA_BINARY, "--headless", "--keys", "3 nosuchkey", kBook},
        {CTECKA_BINARY, "--headless", "--keys"},
        {CTECKA_BINARY, "--keys", "3", kBook},
        {CTECKA_BINARY, "--headless", kBook, "second-book"},
        {CTECKA_BINARY, "--headless", "--page", "", kBook},
        {CTECKA_BINARY, "--headless", "--page", std::string(256, 'p'), kBook},
        {CTECKA_BINARY, "--headless", "--page"},
        {CTECKA_BINARY, "--headless", "--unpack-limit", "0", kBook},
        {CTECKA_BINARY, "--headless", "--unpack-file-limit", "lots", kBook},
    };
    for (const auto& argv : bad) {
        const ProcessResult run = RunProcess(argv);
        EXPECT_EQ(run.exitCode, 64) << argv[1];
        EXPECT_NE(run.standardError.find("usage: ctecka"), std::string::npos) << argv[1];
        // The start-up text begins with this word, so its absence shows that the arguments are
        // refused before the reader starts up.
        EXPECT_EQ(run.standardError.find("Inicializuji"), std::string::npos);
    }
}

// --keys holds at most 10,000 keys, and says so past them; a key file holds as many as it has.
TEST(CommandLine, KeysAreBoundedAt10000AndAKeyFileIsNot) {
    // Gives that many x keys with single spaces between them and none at the ends: 10000 keys make
    // 19999 bytes.
    const auto script = [](std::size_t keys) {
        std::string text;
        for (std::size_t i = 0; i < keys; ++i) text += i == 0 ? "x" : " x";
        return text;
    };
    const TemporaryFile longFile("bounded-keys", script(10001));
    struct Case {
        std::vector<std::string> keys;
        int exitCode;
    };
    // Exactly 10000 keys pass and one more fails. In the third case an unknown name follows the
    // limit, and the message about the limit must still appear.
    const Case cases[] = {
        {{"--keys", script(10000)}, 0},
        {{"--keys", script(10001)}, 64},
        {{"--keys", script(10001) + " nosuchkey"}, 64},
        {{"--keys-file", longFile.Path()}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {CTECKA_BINARY, "--headless"};
        argv.insert(argv.end(), c.keys.begin(), c.keys.end());
        argv.push_back(kBook);
        const ProcessResult run = RunProcess(argv);
        const std::string what  = c.keys[0] + " of " + std::to_string(c.keys[1].size()) + " bytes";
        EXPECT_EQ(run.exitCode, c.exitCode) << what << ": " << run.standardError;
        const bool refused = run.standardError.find(
                                 "--keys: more than 10000 keys; a longer "
                                 "script goes in a file: --keys-file FILE") != std::string::npos;
        // Ties the message to the exit code in both directions: it must appear with 64 and must be
        // missing with 0.
        EXPECT_EQ(refused, c.exitCode == 64) << what << ": " << run.standardError;
    }
}

// A key script in a file, or on standard input with "-", runs as the same script given with
// --keys would, also where it is far too long for one argument (100,000 keys).
TEST(CommandLine, KeysFileRunsTheScriptOfAFileOrOfStandardInput) {
    // 99999 two-byte lines and the final break make 200004 bytes, more than the 128 KiB Linux
    // allows for a single argument. As x is ignored, the short script "x break" must end in the
    // same state.
    std::string longScript;
    for (int i = 0; i < 99999; ++i) longScript += "x\n";  // ignored by the key loop
    longScript += "break\n";
    struct Case {
        const char* what;
        std::string fileText;
        bool fromStandardInput;
        std::string sameAsKeys;
        // A reference is enough here, as it is bound to the constants at the top, which outlive
        // the cases.
        const std::string& book;
    };
    const Case cases[] = {
        {"a link and a break", "3 break", false, "3 break", kLinkBook},
        {"blanks and line ends", "\t3\r\n\n  break  \n", false, "3 break", kLinkBook},
        {"an empty file", "", false, "", kLinkBook},
        {"100,000 keys", longScript, false, "x break", kBook},
        {"100,000 keys on standard input", longScript, true, "x break", kBook},
    };
    // The two runs of a case write to separate files, so both pictures are there to compare at its
    // end.
    const TemporaryFile shot("shot.png", "");
    const TemporaryFile expectedShot("expected-shot.png", "");
    for (const Case& c : cases) {
        // Made anew for each case; the previous one is removed at the end of its loop pass, so the
        // name can be used again.
        const TemporaryFile keys("keys", c.fileText);
        const ProcessResult expected =
            RunProcess({CTECKA_BINARY, "--headless", "--keys", c.sameAsKeys, "--screenshot",
                        expectedShot.Path(), c.book});
        // The shell receives the program as $0 and the screenshot, book and key file as $1 to $3,
        // so paths need no quoting inside the command. exec replaces the shell with the reader,
        // whose exit code is then the one reported.
        const ProcessResult run =
            c.fromStandardInput
                ? RunProcess({"/bin/sh", "-c",
                              "exec \"$0\" --headless --keys-file - --screenshot \"$1\" \"$2\" "
                              "<\"$3\"",
                              CTECKA_BINARY, shot.Path(), c.book, keys.Path()})
                : RunProcess({CTECKA_BINARY, "--headless", "--keys-file", keys.Path(),
                              "--screenshot", shot.Path(), c.book});
        EXPECT_EQ(run.exitCode, expected.exitCode) << c.what << ": " << run.standardError;
        EXPECT_EQ(run.standardError, expected.standardError) << c.what;
        EXPECT_EQ(run.standardOutput, expected.standardOutput) << c.what;
        EXPECT_EQ(ReadWholeFile(shot.Path()), ReadWholeFile(expectedShot.Path())) << c.what;
    }
}

TEST(CommandLine, AKeysFileThatCannotBeReadExitsWith66) {
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, "--headless", "--keys-file", "/nonexistent/keys", kBook});
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_NE(run.standardError.find("cannot read the key file /nonexistent/keys: No such file"),
              std::string::npos)
        << run.standardError;
    // The key file is read before the reader starts up, so a bad path gives the error alone.
    EXPECT_EQ(run.standardError.find("Inicializuji"), std::string::npos);
}

TEST(CommandLine, ABookFolderThatCannotBeOpenedExitsWith66) {
    const ProcessResult run = RunProcess({CTECKA_BINARY, "--headless", "/nonexistent/book"});
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_NE(run.standardError.find("/nonexistent/book"), std::string::npos);
}

TEST(CommandLine, TheBookFolderActsAsTheCurrentDirectoryAndTheScreenshotIsRelativeToTheCaller) {
    const auto shot = std::filesystem::current_path() / "ctecka-cli-shot.png";
    // A file left by an earlier run would make the check below pass without a new screenshot.
    std::filesystem::remove(shot);
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, "--headless", "--screenshot", "ctecka-cli-shot.png", kBook});
    EXPECT_EQ(run.exitCode, 0);
    // The relative name must resolve against the directory the test runs in; resolved against the
    // book folder, the file would not be found here.
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::filesystem::remove(shot);
}

TEST(CommandLine, AScreenshotThatCannotBeWrittenIsAnErrorWithItsReason) {
    // The first path fails when the file is opened. /dev/full opens normally and fails only when
    // data is written out, so it covers errors that come after a successful open.
    for (const auto& [path, reason] :
         {std::pair{"/nonexistent/dir/x.png", "No such file or directory"},
          std::pair{"/dev/full", "No space left on device"}}) {
        const ProcessResult run =
            RunProcess({CTECKA_BINARY, "--headless", "--screenshot", path, kBook});
        EXPECT_EQ(run.exitCode, 73) << path;
        EXPECT_NE(run.standardError.find(std::string("ctecka: cannot write the screenshot: ") +
                                         path + ": " + reason),
                  std::string::npos)
            << run.standardError;
    }
}

// What a headless run shows and says: its exit code, standard error and screenshot.
struct HeadlessOutcome {
    int exitCode = 0;
    std::string standardError;
    std::string screenshot;
    // Compares the three members, so a single EXPECT_EQ checks code, messages and picture
    // together.
    friend bool operator==(const HeadlessOutcome&, const HeadlessOutcome&) = default;
};

// The arguments follow the screenshot option, so callers pass their own options first and the book
// last.
HeadlessOutcome RunHeadless(std::vector<std::string> arguments) {
    const TemporaryFile shot("outcome.png", "");
    // The constructor has just created an empty file; with it gone, a file found after the run
    // must come from the run. The object still removes that file at the end.
    std::filesystem::remove(shot.Path());
    std::vector<std::string> argv = {CTECKA_BINARY, "--headless", "--screenshot", shot.Path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult run = RunProcess(argv);
    const bool shotWritten  = std::filesystem::exists(shot.Path());
    // A run that writes no screenshot yields an empty string, so it never equals a run that drew
    // one.
    return {run.exitCode, run.standardError, shotWritten ? ReadWholeFile(shot.Path()) : ""};
}

TEST(CommandLine, TheStartFileInAnyLetterCaseOpensItsBook) {
    const HeadlessOutcome expected = RunHeadless({"--keys", "3", kLinkBook});
    // Without a picture here, the comparisons below could succeed between runs that drew nothing.
    ASSERT_FALSE(expected.screenshot.empty());
    // Each spelling is appended to the book folder; the last also has a "./" step in the path.
    for (const char* spelling : {"/Menu.BRT", "/MENU.BRT", "/menu.brt", "/./mEnU.bRt"}) {
        EXPECT_EQ(RunHeadless({"--keys", "3", kLinkBook + spelling}), expected) << spelling;
    }
    // Any other file, or a start file's name where there is no book, is no book.
    for (const std::string& path : {kLinkBook + "/tExTy/l0", std::string("/nonexistent/MENU.BRT"),
                                    kLinkBook + "/tExTy/MENU.BRT"}) {
        const HeadlessOutcome run = RunHeadless({path});
        EXPECT_EQ(run.exitCode, 66) << path;
        // The message must repeat the path as the user gave it.
        EXPECT_NE(run.standardError.find(path), std::string::npos) << run.standardError;
    }
}

// --page shows the page after the start page as a link to it would, before the first key.
TEST(CommandLine, PageStartsOnThatPageAsItsLinkWould) {
    struct Case {
        const char* what;
        std::vector<std::string> withPage;
        std::string sameAsKeys;
    };
    // Each key script starts with the start page's link to the same page. With "--keys 1" after
    // --page P2, the 1 is pressed on P2, hence "3 1". The missing page must match in exit code and
    // messages too.
    const Case cases[] = {
        {"a page", {"--page", "P2"}, "3"},
        {"in any letter case", {"--page", "p2"}, "3"},
        {"the keys come after it", {"--page", "P2", "--keys", "1"}, "3 1"},
        {"a page in a folder", {"--page", "sub\\p5"}, "7"},
        {"a page that is missing ends as its link does", {"--page", "P2\\X"}, "9"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.withPage;
        arguments.push_back(kLinkBook);
        const HeadlessOutcome expected = RunHeadless({"--keys", c.sameAsKeys, kLinkBook});
        EXPECT_EQ(RunHeadless(arguments), expected) << c.what;
    }
}

// A page name typed in UTF-8 names the page whose link holds it in code page 852.
TEST(CommandLine, APageNameTypedInUtf8IsReadInTheCodePage) {
    const auto book =
        std::filesystem::temp_directory_path() / ("ctecka-cli-czech-" + std::to_string(getpid()));
    // A folder left under the same process id would make the copy fail on files that already
    // exist.
    std::filesystem::remove_all(book);
    std::filesystem::copy(kLinkBook, book, std::filesystem::copy_options::recursive);
    // Where file names are case-sensitive, the old start file would otherwise stay beside the new
    // MENU.BRT, leaving two candidates.
    std::filesystem::remove(book / "Menu.BRT");
    // The new start page is a single link, opened by key 1, to the page file written next. Bytes
    // FD and D8 are the two letters in code page 852.
    std::ofstream(book / "MENU.BRT", std::ios::binary) << "#t1\xFD\xD8#";  // ř ě
    std::ofstream(book / "tExTy" / "\xFD\xD8", std::ios::binary) << "Page two";
    const HeadlessOutcome expected = RunHeadless({"--keys", "1", book.string()});
    EXPECT_EQ(expected.exitCode, 0) << expected.standardError;
    // The same letters in UTF-8 are C5 99 and C4 9B, and must be converted to FD D8 to match the
    // link.
    EXPECT_EQ(RunHeadless({"--page", "\xC5\x99\xC4\x9B", book.string()}), expected);
    // The code page bytes must work unconverted as well; FD never occurs in valid UTF-8, so the
    // two forms cannot be confused.
    EXPECT_EQ(RunHeadless({"--page", "\xFD\xD8", book.string()}), expected);
    std::filesystem::remove_all(book);
}

TEST(CommandLine, WithoutADisplayTheGraphicsModeIsNotAvailable) {
    // DISPLAY and WAYLAND_DISPLAY name the X11 and Wayland displays, and SDL_VIDEODRIVER can
    // select a driver that needs neither, so all three matter to whether a window can open.
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, kBook}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(run.exitCode, 2);
    // The start-up text comes first here, unlike with usage errors, because the mode is tried only
    // after start-up begins.
    EXPECT_NE(run.standardError.find(
                  "Inicializuji ...\nCHYBA! Nelze inicializovat videomod VESA 320x200x256!\n"),
              std::string::npos);
    EXPECT_EQ(run.standardOutput, "");
}

}  // namespace
}  // namespace ctecka::testing
