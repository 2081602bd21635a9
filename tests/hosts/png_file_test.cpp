#include "hosts/png_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/book_fixture.h"
#include "support/png_fixture.h"
#include "support/run_process.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;

TEST(WriteRgbPng, WritesWhatReadsBack) {
    const fs::path path                 = fs::temp_directory_path() / "ctecka-png-roundtrip.png";
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 250, 251, 252};
    ASSERT_EQ(WriteRgbPng(path.string(), 2, 1, rgb), "");
    RgbaImage image;
    ASSERT_EQ(ReadRgbaPng(path.string(), image), "");
    EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 250, 251, 252, 255}));
    fs::remove(path);
}

// Every way a PNG can fail to reach its file says why, naming the file.
TEST(WriteRgbPng, EveryFailureSaysWhy) {
    struct Case {
        const char* name;
        std::string path;
        int width;
        const char* reason;
    };
    const Case cases[] = {
        {"no such folder", "/nonexistent/x.png", 1, "No such file or directory"},
        {"full disk at the end", "/dev/full", 1, "No space left on device"},
        {"libpng refuses the image", (fs::temp_directory_path() / "ctecka-png-0.png").string(), 0,
         "Invalid IHDR data (Image width is zero in IHDR)"},
    };
    const std::vector<std::uint8_t> rgb(3, 0);
    for (const Case& c : cases) {
        const std::string error = WriteRgbPng(c.path, c.width, 1, rgb);
        EXPECT_TRUE(error.starts_with(c.path + ": ")) << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    fs::remove(cases[2].path);
}

// A folder of its own for each test.
class PngFolder : public testing::BookTest {
  protected:
    // The names of the files in the folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Pixels that hardly compress, so that the PNG is about as large as they are.
std::vector<std::uint8_t> Noise(std::size_t bytes) {
    std::vector<std::uint8_t> rgb(bytes);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : rgb) {
        state = state * 1103515245U + 12345U;
        byte  = static_cast<std::uint8_t>(state >> 24);
    }
    return rgb;
}

// A write that fails part-way, as on a full disk, leaves the file from before as it was and
// nothing else. The child process may write no more than 1000 bytes into any file (RLIMIT_FSIZE),
// so its writes fail with EFBIG as they would with ENOSPC.
TEST_F(PngFolder, AFailedWriteLeavesTheOldFileWholeAndNothingElse) {
    const fs::path path                 = root / "shot.png";
    const std::vector<std::uint8_t> old = Noise(3 * 30 * 30);
    ASSERT_EQ(WriteRgbPng(path.string(), 30, 30, old), "");
    const std::string before = testing::ReadWholeFile(path.string());
    const pid_t child        = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = WriteRgbPng(path.string(), 100, 100, Noise(3 * 100 * 100));
        _exit(error == path.string() + ": File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail so";
    EXPECT_TRUE(testing::ReadWholeFile(path.string()) == before) << "the old file was changed";
    EXPECT_EQ(Files(), std::vector<std::string>{"shot.png"});
}

// A program killed while it writes a PNG leaves either the file from before or the whole new
// one: never a part of one.
TEST_F(PngFolder, AProgramKilledWhileWritingLeavesOnlyWholeFiles) {
    const fs::path path                    = root / "shot.png";
    const std::vector<std::uint8_t> pixels = Noise(3 * 1000 * 1000);
    ASSERT_EQ(WriteRgbPng(path.string(), 1000, 1000, pixels), "");
    for (const int wait : {50, 120, 230}) {
        const pid_t child = fork();
        if (child == 0) {
            for (;;) WriteRgbPng(path.string(), 1000, 1000, pixels);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const std::string& name : Files()) {
            RgbaImage image;
            EXPECT_EQ(ReadRgbaPng((root / name).string(), image), "")
                << name << " after " << wait << " ms";
        }
        EXPECT_TRUE(fs::exists(path));
    }
}

// What a PNG's header claims is checked before memory is taken for the pixels: a file of a
// few bytes may claim a million pixels on a side (the most that libpng itself accepts).
TEST(ReadRgbaPng, RefusesAPngLargerThanTheLimitBeforeReadingIt) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        const char* error;  // "" when it is read
    };
    const PngSizeLimit limit{.side = 65535, .pixels = 4096 * 4096};
    const Case cases[] = {
        {32767, 32767, "32767 x 32767 pixels, more than 16777216 in all"},
        {65536, 1, "65536 x 1 pixels, more than 65535 on a side"},
        {1, 100000, "1 x 100000 pixels, more than 65535 on a side"},
        {4097, 4096, "4097 x 4096 pixels, more than 16777216 in all"},
        // Within the limit, the file is read, and libpng finds it too short.
        {65535, 1, "Not enough image data"},
    };
    const fs::path path = fs::temp_directory_path() / "ctecka-png-large.png";
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << testing::PngClaiming(c.width, c.height);
        RgbaImage image;
        const std::string error = ReadRgbaPng(path.string(), image, limit);
        EXPECT_TRUE(error.starts_with(path.string() + ": ")) << error;
        EXPECT_NE(error.find(c.error), std::string::npos)
            << c.width << " x " << c.height << ": " << error;
        const bool refused = c.width * std::uint64_t{c.height} > limit.pixels ||
                             std::max(c.width, c.height) > limit.side;
        if (refused) {
            EXPECT_TRUE(image.rgba.empty()) << c.width << " x " << c.height;
        }
    }
    fs::remove(path);
}

}  // namespace
}  // namespace ctecka
