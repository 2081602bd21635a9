#include "hosts/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ctecka {
namespace {

namespace fs = std::filesystem;

TEST(WriteRgbPng, WritesWhatReadsBack) {
    const fs::path path = fs::temp_directory_path() / "ctecka-png-roundtrip.png";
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

}  // namespace
}  // namespace ctecka
