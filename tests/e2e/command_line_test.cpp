// The reader's command line, run as a user would run it.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_process.h"

namespace ctecka::testing {
namespace {

const std::string kBook = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";

TEST(CommandLine, HelpAndVersion) {
    const ProcessResult help = RunProcess({CTECKA_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.standardOutput.find("--headless"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("BOOK_DIR"), std::string::npos);
    const ProcessResult version = RunProcess({CTECKA_BINARY, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput.rfind("ctecka ", 0), 0u);
}

TEST(CommandLine, UsageErrorsExitWith64AndAUsageLine) {
    const std::vector<std::vector<std::string>> bad = {
        {CTECKA_BINARY, "--bogus"},
        {CTECKA_BINARY, "--headless", "--keys", "3 nosuchkey", kBook},
        {CTECKA_BINARY, "--headless", "--keys"},
        {CTECKA_BINARY, "--keys", "3", kBook},
        {CTECKA_BINARY, "--headless", kBook, "second-book"},
    };
    for (const auto& argv : bad) {
        const ProcessResult run = RunProcess(argv);
        EXPECT_EQ(run.exitCode, 64) << argv[1];
        EXPECT_NE(run.standardError.find("usage: ctecka"), std::string::npos) << argv[1];
        EXPECT_EQ(run.standardError.find("Inicializuji"), std::string::npos);
    }
}

TEST(CommandLine, ABookFolderThatCannotBeOpenedExitsWith66) {
    const ProcessResult run = RunProcess({CTECKA_BINARY, "--headless", "/nonexistent/book"});
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_NE(run.standardError.find("/nonexistent/book"), std::string::npos);
}

TEST(CommandLine, TheBookFolderActsAsTheCurrentDirectoryAndTheScreenshotIsRelativeToTheCaller) {
    const auto shot = std::filesystem::current_path() / "ctecka-cli-shot.png";
    std::filesystem::remove(shot);
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, "--headless", "--screenshot", "ctecka-cli-shot.png", kBook});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::filesystem::remove(shot);
}

TEST(CommandLine, AScreenshotThatCannotBeWrittenIsAnErrorWithItsReason) {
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

TEST(CommandLine, WithoutADisplayTheGraphicsModeIsNotAvailable) {
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, kBook}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.standardError.find(
                  "Inicializuji ...\nCHYBA! Nelze inicializovat videomod VESA 320x200x256!\n"),
              std::string::npos);
    EXPECT_EQ(run.standardOutput, "");
}

}  // namespace
}  // namespace ctecka::testing
