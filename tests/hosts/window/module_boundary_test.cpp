#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/window/other_module_header.h"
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

// What a refusal names of two layouts: the compiler tags when they differ, else the types that
// differ, or every type when the two list other types.
TEST(ModuleLayouts, TheDifferenceNamesWhatDiffers) {
    const TypeLayout program[]   = {{"Host", 8, 8}, {"Machine", 64, 8}};
    const TypeLayout grown[]     = {{"Host", 8, 8}, {"Machine", 72, 8}};
    const TypeLayout realigned[] = {{"Host", 8, 4}, {"Machine", 64, 16}};
    const TypeLayout renamed[]   = {{"Host", 8, 8}, {"Wiring", 64, 8}};
    const std::string both       = "Host of 8 bytes aligned to 8, Machine of 64 bytes aligned to 8";
    struct Case {
        ModuleLayout module;
        LayoutDifference expected;
    };
    const Case cases[] = {
        {{kModuleAbi, program, 2}, {"", ""}},
        {{"another compiler", grown, 2}, {"another compiler", kModuleAbi}},
        {{kModuleAbi, grown, 2},
         {"Machine of 72 bytes aligned to 8", "Machine of 64 bytes aligned to 8"}},
        {{kModuleAbi, realigned, 2},
         {"Host of 8 bytes aligned to 4, Machine of 64 bytes aligned to 16", both}},
        {{kModuleAbi, program, 1}, {"Host of 8 bytes aligned to 8", both}},
        {{kModuleAbi, renamed, 2},
         {"Host of 8 bytes aligned to 8, Wiring of 64 bytes aligned to 8", both}},
    };
    for (const Case& test : cases) {
        const LayoutDifference difference = DifferenceOf(test.module, {kModuleAbi, program, 2});
        EXPECT_EQ(difference.module, test.expected.module);
        EXPECT_EQ(difference.program, test.expected.program);
    }
}

// A copy of the program, where it looks for its modules first; none beside it unless placed.
class ModuleBesideProgram : public ::testing::Test {
  protected:
    ModuleBesideProgram() {
        folder = fs::temp_directory_path() / ("ctecka-module-" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::copy_file(CTECKA_BINARY, folder / "ctecka", fs::copy_options::overwrite_existing);
    }
    ~ModuleBesideProgram() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Places `module` beside the program under the name it looks for; the path placed.
    fs::path Place(const char* module, const char* name) {
        fs::copy_file(module, folder / name, fs::copy_options::overwrite_existing);
        return folder / name;
    }
    fs::path folder;
};

// A module built for another program, and why the program refuses it.
struct OtherModule {
    const char* file;
    std::string refusal;
};

std::string OtherVersion(std::uint32_t version) {
    return "speaks interface version " + std::to_string(version + 1) + ", this program version " +
           std::to_string(version);
}

// The refusal of a module in which the type named `grown` is larger than in the program.
std::string OtherLayout(const ModuleLayout& layout, std::string_view grown) {
    for (std::uint32_t i = 0; i < layout.typeCount; ++i) {
        const TypeLayout& type = layout.types[i];
        if (type.name != grown) continue;
        const std::string aligned = " bytes aligned to " + std::to_string(type.alignment);
        return "was built for " + std::string(grown) + " of " +
               std::to_string(type.size + kGrowth) + aligned + ", this program for " +
               std::string(grown) + " of " + std::to_string(type.size) + aligned;
    }
    ADD_FAILURE() << grown << " crosses to no module";
    return {};
}

TEST_F(ModuleBesideProgram, AnotherInterfaceVersionOrLayoutIsRefusedAsAMissingDisplay) {
    const OtherModule others[] = {
        {CTECKA_OTHER_VERSION_WINDOW, OtherVersion(kWindowModuleInterface)},
        {CTECKA_OTHER_LAYOUT_WINDOW, OtherLayout(kWindowModuleHeader.layout, "Machine")}};
    const std::string book = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    for (const OtherModule& other : others) {
        const fs::path module   = Place(other.file, kWindowModuleName);
        const ProcessResult run = RunProcess({(folder / "ctecka").string(), book});
        EXPECT_EQ(run.exitCode, 2) << other.file;
        const std::string refusal = "CHYBA! Nelze inicializovat videomod VESA 320x200x256!\n";
        const std::string why =
            "ctecka: the window module " + module.string() + " " + other.refusal + "\n";
        EXPECT_TRUE(run.standardError.ends_with(refusal + why)) << run.standardError;
        EXPECT_EQ(run.standardOutput, "");
    }
}

TEST_F(ModuleBesideProgram, AnotherInterfaceVersionOrLayoutOfTheArchiveModuleIsRefused) {
    const OtherModule others[] = {
        {CTECKA_OTHER_VERSION_ARCHIVE, OtherVersion(sources::kArchiveModuleInterface)},
        {CTECKA_OTHER_LAYOUT_ARCHIVE,
         OtherLayout(sources::kArchiveModuleHeader.layout, "ArchiveEntries")}};
    const std::string book = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    WriteBytes(folder / "book.zip", StoredZip(FolderEntries(book), false));
    for (const OtherModule& other : others) {
        const fs::path module   = Place(other.file, sources::kArchiveModuleName);
        const ProcessResult run = RunProcess({(folder / "ctecka").string(), "--headless", "--keys",
                                              "", (folder / "book.zip").string()});
        EXPECT_EQ(run.exitCode, 66) << other.file;
        const std::string why =
            "the archive module cannot be loaded: " + module.string() + " " + other.refusal + "\n";
        EXPECT_TRUE(run.standardError.ends_with(why)) << run.standardError;
    }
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
