// The authors' files ctecka-kit reads: only regular files of bounded size, refused at once
// otherwise, and quoted in messages so that nothing in them reaches the terminal raw.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hosts/png_file.h"
#include "support/run_process.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

// Longer than any message of the kit about one file, far shorter than the files quoted.
constexpr std::size_t kMostMessage = 600;

class KitInputs : public ::testing::Test {
  protected:
    KitInputs() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-inputs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
    }
    ~KitInputs() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& contents) const {
        std::ofstream(dir / name, std::ios::binary) << contents;
    }
    // ctecka-kit, killed when it has not ended long after it should: a wait for a FIFO's
    // writer or an endless read then fails the test instead of hanging it.
    static ProcessResult Kit(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"/usr/bin/timeout", "-s", "KILL", "60",
                                            CTECKA_KIT_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command);
    }

    fs::path dir;
};

// Every command that reads a file the author names, with the file in the place of `input`.
std::vector<std::vector<std::string>> CommandsReading(const std::string& input,
                                                      const std::string& palette,
                                                      const std::string& png,
                                                      const std::string& out) {
    return {
        {"font", input, out, "--gradient", "1"},
        {"palette", "write", input, out},
        {"palette", "show", input},
        {"picture", "--palette", palette, "--last", "25", input, out},
        {"picture", "--palette", input, "--last", "25", png, out},
        {"show", input, out},
    };
}

std::string Shown(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    return shown;
}

// Each refused with exit 1 and one short message that names the file: a folder, a FIFO (which
// must not make the kit wait for a writer), a device, a file larger than an input may be, and
// files whose name or lines hold ESC sequences, which the message shows as ^[.
TEST_F(KitInputs, RefusesWhatIsNoBoundedRegularFileAndQuotesItSafely) {
    Write("G.PAL", "0 0 0");
    ASSERT_EQ(WriteRgbPng(Path("in.png"), 1, 1, std::vector<std::uint8_t>{1, 2, 3}), "");
    fs::create_directory(dir / "folder.bdf");
    ASSERT_EQ(mkfifo(Path("pipe.bdf").c_str(), 0600), 0);
    const std::string escapeName = "e\x1B]0;title\x07.bdf";
    ASSERT_EQ(mkfifo(Path(escapeName).c_str(), 0600), 0);
    {
        // Sparse: larger than any input may be, without the disk to hold it.
        std::ofstream large(dir / "large.bdf", std::ios::binary);
        large.seekp((64 << 20) + 1);
        large << 'x';
    }
    struct Case {
        std::vector<std::string> command;
        std::string quoted;  // what the message must show of the file
    };
    std::vector<Case> cases;
    for (const auto& [input, quoted] : {std::pair{Path("folder.bdf"), Path("folder.bdf")},
                                        {Path("pipe.bdf"), Path("pipe.bdf")},
                                        {"/dev/zero", "/dev/zero"},
                                        {Path("large.bdf"), Path("large.bdf")},
                                        {Path(escapeName), "e^[]0;title^G.bdf"}}) {
        for (auto& command : CommandsReading(input, Path("G.PAL"), Path("in.png"), Path("out"))) {
            cases.push_back({command, quoted});
        }
    }
    Write("e\x1B[1m.bdf", "STARTFONT 2.1\nENDFONT\n");
    cases.push_back({{"font", Path("e\x1B[1m.bdf"), Path("out"), "--gradient", "1"}, "e^[[1m.bdf"});
    Write("list.txt", "1 2 3\n\x1B[2J" + std::string(10'000'000, 'x') + "\n");
    cases.push_back({{"palette", "write", Path("list.txt"), Path("out")}, "^[[2Jxxx"});
    Write("registry.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nCHARSET_REGISTRY \"\x1B[2J" +
                              std::string(1'000'000, 'y') + "\"\nSTARTCHAR a\n");
    cases.push_back(
        {{"font", Path("registry.bdf"), Path("out"), "--gradient", "1"}, "encoded in ^[[2JYYY"});
    for (const Case& c : cases) {
        const ProcessResult run = Kit(c.command);
        const std::string said  = Shown(c.command) + run.standardError.substr(0, kMostMessage);
        EXPECT_EQ(run.exitCode, 1) << said;
        EXPECT_NE(run.standardError.find(c.quoted), std::string::npos) << said;
        EXPECT_EQ(run.standardError.find('\x1B'), std::string::npos) << said;
        EXPECT_LT(run.standardError.size(), kMostMessage) << said;
        EXPECT_FALSE(fs::exists(Path("out"))) << said;
    }
}

}  // namespace
}  // namespace ctecka::kit
