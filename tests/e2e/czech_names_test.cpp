// A book copied off a DOS disk, its Czech names kept as bytes or renamed into UTF-8 either way,
// reads exactly as the same book with ASCII names: the same screens after the same keys.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

class CzechNamedBook : public ::testing::TestWithParam<CzechNames> {
  protected:
    CzechNamedBook() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-names-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
    }
    ~CzechNamedBook() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The screen after `keys`, as PNG bytes, with the run's exit code and error output.
    ProcessResult Screen(const fs::path& book, const std::string& keys, std::string& png) const {
        const fs::path shot = folder / "shot.png";
        fs::remove(shot);
        ProcessResult run = RunProcess(
            {CTECKA_BINARY, "--headless", "--keys", keys, "--screenshot", shot, book.string()});
        png = ReadWholeFile(shot);
        return run;
    }

    fs::path folder;
};

TEST_P(CzechNamedBook, ShowsTheScreensOfTheSameBookWithAsciiNames) {
    WriteCzechNamedBook(folder / "ascii", CzechNames::Ascii);
    WriteCzechNamedBook(folder / "czech", GetParam());
    std::string start;
    for (const char* keys : {"", "1", "3", "1 2", "3 2", "1 1"}) {
        std::string expected, actual;
        const ProcessResult asAscii = Screen(folder / "ascii", keys, expected);
        ASSERT_EQ(asAscii.exitCode, 0) << keys << asAscii.standardError;
        ASSERT_FALSE(expected.empty()) << keys;
        const ProcessResult asCzech = Screen(folder / "czech", keys, actual);
        EXPECT_EQ(asCzech.exitCode, 0) << keys << asCzech.standardError;
        EXPECT_EQ(asCzech.standardError.find("CHYBA"), std::string::npos) << asCzech.standardError;
        EXPECT_TRUE(actual == expected) << "the screen after \"" << keys << "\" differs";
        if (start.empty()) start = expected;
        // Each page draws a screen of its own: the keys did lead somewhere.
        if (std::string(keys) == "1" || std::string(keys) == "1 2") {
            EXPECT_NE(expected, start) << keys;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Names, CzechNamedBook,
                         ::testing::Values(CzechNames::SameBytes, CzechNames::Utf8,
                                           CzechNames::Utf8OfCp437),
                         NameOfCzechNames);

}  // namespace
}  // namespace ctecka::testing
