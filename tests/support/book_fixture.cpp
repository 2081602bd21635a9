#include "support/book_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"

namespace ctecka::testing {

std::string Cp852(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        bytes.push_back(static_cast<char>(UnicodeToCp852(DecodeUtf8(utf8, at).value()).value()));
    }
    return bytes;
}

std::string PictureFile(int width, int height, const std::vector<std::uint8_t>& pixels) {
    std::string file;
    file.push_back(static_cast<char>(width >> 8));
    file.push_back(static_cast<char>(width & 0xFF));
    file.push_back(static_cast<char>(height >> 8));
    file.push_back(static_cast<char>(height & 0xFF));
    for (const auto p : pixels) file.push_back(static_cast<char>(p));
    return file;
}

void MakeReadsFail(const std::filesystem::path& path) {
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != file) continue;
        const int fd     = std::stoi(entry.path().filename().string());
        const int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dup2(folder, fd), 0);
        close(folder);
        return;
    }
    FAIL() << "no descriptor is open on " << file;
}

BookTest::BookTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctecka-book-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    ResetMachine();
}

BookTest::~BookTest() {
    machine = Machine{};
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void BookTest::ResetMachine() {
    machine = Machine{};
    host.Attach();
    SetBookRoot(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void BookTest::WriteFile(const std::string& path, std::string_view contents) {
    const auto full = root / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void BookTest::WriteStartUpFiles(std::uint8_t fontByte) {
    WriteFile("MENU.BRT", "");
    std::string fontPalette;
    for (int i = 0; i < 25; ++i) fontPalette += std::to_string(i * 10) + " 0 0\r\n";
    // The last line ends at its last digit: a CR there would make the reader skip a byte.
    fontPalette.resize(fontPalette.size() - 2);
    WriteFile("FONT.PAL", fontPalette);
    std::string pictures;
    for (int i = 25; i < 256; ++i) pictures += "0 " + std::to_string(i) + " 0\r\n";
    WriteFile("GRAFIKA.PAL", pictures);
    WriteFile("FONTY.OBR", std::string(4 + 237 * 132, static_cast<char>(fontByte)));
}

std::uint8_t BookTest::Pixel(int x, int y) {
    return machine.FrameWindow[static_cast<std::size_t>(y * kScreenWidth + x)];
}

}  // namespace ctecka::testing
