// The book tools on a book whose Czech names a copy kept as bytes or renamed into UTF-8: they
// read it as the same book with ASCII names, and check notes each name that opens only by a
// rule for names copied off DOS.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "kit/booktools/book_check.h"
#include "kit/booktools/book_export.h"
#include "kit/booktools/page_text.h"
#include "runtime/cp852.h"
#include "support/book_fixture.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// The PNG files of an exported site, their bytes in order.
std::vector<std::string> Screens(const fs::path& site) {
    std::vector<std::string> screens;
    for (const auto& entry : fs::directory_iterator(site)) {
        if (entry.path().extension() == ".png") screens.push_back(ReadWholeFile(entry.path()));
    }
    std::sort(screens.begin(), screens.end());
    return screens;
}

class CzechNamedBookTools : public BookTest, public ::testing::WithParamInterface<CzechNames> {
  protected:
    CzechNamedBookTools() {
        WriteCzechNamedBook(ascii, CzechNames::Ascii);
        WriteCzechNamedBook(czech, GetParam());
    }
    fs::path ascii = root / "ascii";
    fs::path czech = root / "czech";
    kit::Progress quiet{false, stderr};
};

TEST_P(CzechNamedBookTools, CheckReachesWhatItReachesWithAsciiNamesAndNotesTheRenamed) {
    const kit::CheckResult plain = kit::CheckBook(ascii.string(), quiet);
    ASSERT_TRUE(plain.findings.empty()) << plain.findings.front().message;
    const kit::CheckResult result = kit::CheckBook(czech.string(), quiet);
    EXPECT_EQ(result.pagesSeen, plain.pagesSeen);
    EXPECT_EQ(result.picturesSeen, plain.picturesSeen);
    EXPECT_EQ(kit::CheckExitCode(result), 0);
    std::vector<std::string> noted;  // the names noted, in UTF-8
    for (const kit::Finding& finding : result.findings) {
        EXPECT_EQ(finding.kind, "renamed-name") << finding.message;
        EXPECT_EQ(finding.severity, kit::Severity::Note) << finding.message;
        noted.push_back(finding.message.substr(0, finding.message.find(" opens ")));
    }
    // Spelt as DOS wrote them, "ŘEKA.BRT" and "ŠÍPY" need no rule of copies: they are the
    // names' very bytes. Each name linked another way is noted, "ŘEKA.BRT" as often as it is.
    std::vector<std::string> expected = {"\"OBRAZKY\\čáp.obr\"", "\"TEXTY\\řeka.brt\"",
                                         "\"OBRAZKY\\ŠÍPY\\čáp.obr\""};
    if (GetParam() != CzechNames::SameBytes) {
        expected.insert(expected.end(), {"\"TEXTY\\ŠÍPY\\lesy\"", "\"OBRAZKY\\ŠÍPY\\čáp.obr\"",
                                         "\"TEXTY\\ŘEKA.BRT\""});
    }
    std::sort(noted.begin(), noted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(noted, expected);
}

TEST_P(CzechNamedBookTools, TextAndExportGiveWhatTheyGiveWithAsciiNames) {
    for (const auto& [asciiName, czechName] : std::vector<std::pair<std::string, std::string>>{
             {"TEXTY\\reka.brt", Cp852("TEXTY\\řeka.brt")},
             {"TEXTY\\SIPY\\lesy", Cp852("TEXTY\\ŠÍPY\\lesy")}}) {
        const kit::TextOutcome plain =
            kit::ShowPageText({.page = asciiName, .book = ascii.string(), .links = false});
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        const kit::TextOutcome text =
            kit::ShowPageText({.page = czechName, .book = czech.string(), .links = false});
        EXPECT_EQ(text.exitCode, 0) << text.error;
        EXPECT_EQ(text.output, plain.output) << asciiName;
    }
    const kit::ExportResult plain =
        kit::ExportBook(ascii.string(), (root / "plain").string(), quiet);
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    const kit::ExportResult site = kit::ExportBook(czech.string(), (root / "site").string(), quiet);
    EXPECT_EQ(site.exitCode, 0) << site.error;
    EXPECT_EQ(site.pages, plain.pages);
    EXPECT_TRUE(site.warnings.empty()) << site.warnings.front();
    const std::vector<std::string> screens = Screens(root / "site");
    EXPECT_EQ(screens.size(), 3U);
    EXPECT_TRUE(screens == Screens(root / "plain")) << "the screens differ";
}

INSTANTIATE_TEST_SUITE_P(Names, CzechNamedBookTools,
                         ::testing::Values(CzechNames::SameBytes, CzechNames::Utf8,
                                           CzechNames::Utf8OfCp437),
                         NameOfCzechNames);

}  // namespace
}  // namespace ctecka::testing
