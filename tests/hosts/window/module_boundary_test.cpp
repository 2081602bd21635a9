#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/window/window_module.h"
#include "sources/archive_module.h"
#include "support/archive_fixture.h"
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

// The dynamic symbols of a module, demangled: "U name" for those it takes from elsewhere,
// "T name" and the like for those it offers.
std::vector<std::string> ModuleSymbols(const std::string& module, const char* which) {
    const ProcessResult nm = RunProcess({CTECKA_NM, "-D", "-C", which, module});
    EXPECT_EQ(nm.exitCode, 0) << nm.standardError;
    return Lines(nm.standardOutput);
}

struct ModuleFile {
    const char* path;
    const char* entry;
};
const ModuleFile kModules[] = {{CTECKA_WINDOW_MODULE, kWindowModuleEntry},
                               {CTECKA_ARCHIVE_MODULE, sources::kArchiveModuleEntry}};

TEST(Modules, TakeNoSymbolFromTheProgram) {
    for (const ModuleFile& module : kModules) {
        for (const std::string& line : ModuleSymbols(module.path, "--undefined-only")) {
            EXPECT_EQ(line.find("ctecka"), std::string::npos) << module.path << ": " << line;
        }
    }
}

TEST(Modules, OfferOnlyTheirEntryPoints) {
    for (const ModuleFile& module : kModules) {
        std::vector<std::string> offered;
        for (const std::string& line : ModuleSymbols(module.path, "--defined-only")) {
            // The linker's own markers of the module's sections are no interface.
            if (line.ends_with(" _edata") || line.ends_with(" _end") ||
                line.ends_with(" __bss_start"))
                continue;
            offered.push_back(line.substr(line.rfind(' ') + 1));
        }
        EXPECT_EQ(offered, std::vector<std::string>{module.entry}) << module.path;
    }
}

// The libraries the programs load as they start: none of those behind archives, which come
// with the archive module only when a book is a file.
TEST(Modules, TheProgramsStartWithoutTheArchiveLibraries) {
    for (const char* program : {CTECKA_BINARY, CTECKA_KIT_BINARY}) {
        const ProcessResult dump = RunProcess({CTECKA_OBJDUMP, "-p", program});
        ASSERT_EQ(dump.exitCode, 0) << dump.standardError;
        EXPECT_NE(dump.standardOutput.find("NEEDED"), std::string::npos) << program;
        EXPECT_EQ(dump.standardOutput.find("libarchive"), std::string::npos) << program;
    }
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

// The copy has no archive module beside it, nor in a library folder: books in folders read as
// ever, and a book in an archive is refused with the reason.
TEST_F(ModuleBesideProgram, WithoutTheArchiveModuleAnArchiveIsRefusedWithTheReason) {
    const std::string book = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    const ProcessResult folderRun =
        RunProcess({(folder / "ctecka").string(), "--headless", "--keys", "", book});
    EXPECT_EQ(folderRun.exitCode, 0) << folderRun.standardError;

    WriteBytes(folder / "book.zip", StoredZip(FolderEntries(book), false));
    const ProcessResult archiveRun = RunProcess(
        {(folder / "ctecka").string(), "--headless", "--keys", "", (folder / "book.zip").string()});
    EXPECT_EQ(archiveRun.exitCode, 66);
    EXPECT_NE(archiveRun.standardError.find("the archive module cannot be loaded: no " +
                                            std::string(sources::kArchiveModuleName)),
              std::string::npos)
        << archiveRun.standardError;
}

}  // namespace
}  // namespace ctecka::testing
