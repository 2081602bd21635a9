// Runs the built reader headless on each reference book and checks its exit code, console
// text, standard output and screenshot against what the run is known to give.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "hosts/png_file.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// A folder counts as a reference run when it holds expect.json. GoogleTest calls this while it
// registers the tests, before the first one runs. The sort is needed because directory_iterator
// gives entries in no set order.
std::vector<std::string> ReferenceRuns() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(CTECKA_SAMPLES)) {
        if (fs::exists(entry.path() / "expect.json")) names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Everything after the first line.
std::string AfterFirstLine(const std::string& text) {
    // Text without a line end has nothing after its first line, so the result is empty; "a\nb"
    // gives "b".
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

class ReferenceRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceRun, MatchesExpectedExitConsoleAndScreen) {
    const fs::path dir = fs::path(CTECKA_SAMPLES) / GetParam();
    // With exceptions turned off, bad JSON comes back as a discarded value, and the ASSERT stops
    // the test before a field is looked up in it.
    const auto expect  = nlohmann::json::parse(ReadWholeFile(dir / "expect.json"), nullptr, false);
    ASSERT_FALSE(expect.is_discarded());
    const fs::path shot = fs::temp_directory_path() / ("ctecka-" + GetParam() + ".png");
    // A picture left by an earlier run would pass for this run's, or break the check that none was
    // written.
    fs::remove(shot);

    const ProcessResult run =
        RunProcess({CTECKA_BINARY, "--headless", "--keys", expect.at("keys").get<std::string>(),
                    "--screenshot", shot.string(), (dir / "book").string()});

    EXPECT_EQ(run.exitCode, expect.at("exit_code").get<int>());
    // Only the actual text loses its first line; the expected text is stored without it.
    EXPECT_EQ(AfterFirstLine(run.standardError),
              expect.at("stderr_after_title_line").get<std::string>());
    EXPECT_EQ(run.standardOutput, expect.at("stdout").get<std::string>());
    const nlohmann::json& screenshot = expect.at("screenshot");
    // A null screenshot means that the run must not write one, so there are no pixels to compare.
    if (screenshot.is_null()) {
        EXPECT_FALSE(fs::exists(shot)) << "no screenshot may be written after text mode";
        return;
    }
    RgbaImage actual;
    RgbaImage wanted;
    ASSERT_EQ(ReadRgbaPng(shot, actual), "");
    ASSERT_EQ(ReadRgbaPng(dir / screenshot.get<std::string>(), wanted), "");
    ASSERT_EQ(actual.width, 320);
    ASSERT_EQ(actual.height, 200);
    // The loop below indexes both pictures with one counter, so their sizes must agree before it
    // starts.
    ASSERT_EQ(actual.rgba.size(), wanted.rgba.size());
    std::size_t differing = 0;
    std::size_t first     = 0;
    // Steps by whole pixels of four bytes, alpha included, so a pixel with several wrong channels
    // counts once.
    for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
        if (std::equal(&actual.rgba[i], &actual.rgba[i + 4], &wanted.rgba[i])) continue;
        // Only the first difference sets the position. Pixel 645, for instance, is reported as (5,
        // 2), from 645 % 320 and 645 / 320.
        if (differing++ == 0) first = i / 4;
    }
    EXPECT_EQ(differing, 0u) << "first differing pixel at (" << first % 320 << ", " << first / 320
                             << ")";
    fs::remove(shot);
}

INSTANTIATE_TEST_SUITE_P(Samples, ReferenceRun, ::testing::ValuesIn(ReferenceRuns()),
                         [](const ::testing::TestParamInfo<std::string>& run) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "a-b" becomes "a_b". Folders that differ only in the
                             // replaced characters would clash, and GoogleTest refuses duplicate
                             // names.
                             std::string name = run.param;
                             for (char& c : name) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace ctecka::testing
