#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/window/window_module.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The dynamic symbols of the window module, demangled: "U name" for those it takes from
// elsewhere, "T name" and the like for those it offers.
std::vector<std::string> ModuleSymbols(const char* which) {
    const ProcessResult nm = RunProcess({CTECKA_NM, "-D", "-C", which, CTECKA_WINDOW_MODULE});
    EXPECT_EQ(nm.exitCode, 0) << nm.standardError;
    return Lines(nm.standardOutput);
}

TEST(WindowModule, TakesNoSymbolFromTheProgram) {
    for (const std::string& line : ModuleSymbols("--undefined-only")) {
        EXPECT_EQ(line.find("ctecka"), std::string::npos) << line;
    }
}

TEST(WindowModule, OffersOnlyItsEntryPoint) {
    std::vector<std::string> offered;
    for (const std::string& line : ModuleSymbols("--defined-only")) {
        // The linker's own markers of the module's sections are no interface.
        if (line.ends_with(" _edata") || line.ends_with(" _end") || line.ends_with(" __bss_start"))
            continue;
        offered.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(offered, std::vector<std::string>{kWindowModuleEntry});
}

// A copy of the program with another module beside it, where it looks for its window first.
class ModuleBesideProgram : public ::testing::Test {
  protected:
    ModuleBesideProgram() {
        folder = fs::temp_directory_path() / ("ctecka-module-" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::copy_file(CTECKA_BINARY, folder / "ctecka", fs::copy_options::overwrite_existing);
        fs::copy_file(CTECKA_OTHER_VERSION_MODULE, folder / kWindowModuleName,
                      fs::copy_options::overwrite_existing);
    }
    ~ModuleBesideProgram() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

TEST_F(ModuleBesideProgram, AnotherInterfaceVersionIsRefusedAsAMissingDisplay) {
    const std::string book  = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    const ProcessResult run = RunProcess({(folder / "ctecka").string(), book});
    EXPECT_EQ(run.exitCode, 2);
    const std::string refusal = "CHYBA! Nelze inicializovat videomod VESA 320x200x256!\n";
    const std::string versions =
        "ctecka: the window module " + (folder / kWindowModuleName).string() +
        " speaks interface version " + std::to_string(kWindowModuleInterface + 1) +
        ", this program version " + std::to_string(kWindowModuleInterface) + "\n";
    EXPECT_TRUE(run.standardError.ends_with(refusal + versions)) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
}

}  // namespace
}  // namespace ctecka::testing
