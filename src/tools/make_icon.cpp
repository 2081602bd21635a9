// Makes the program's icon from a screenshot of the demo book's title page:
//
//   ctecka-make-icon SCREENSHOT.png LEFT TOP SIDE FACTOR ICON.png
//
// The build runs it on a headless screenshot (cmake/CteckaIcon.cmake); it is not installed.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/png_file.h"
#include "tools/icon_crop.h"

namespace {

bool ReadNumber(const char* text, int& number) {
    try {
        std::size_t used = 0;
        number           = std::stoi(text, &used);
        return used == std::string(text).size();
    } catch (const std::exception&) {
        return false;
    }
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "ctecka-make-icon: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Fail("usage: ctecka-make-icon SCREENSHOT LEFT TOP SIDE FACTOR ICON");
    ctecka::IconSquare square;
    if (!ReadNumber(argv[2], square.left) || !ReadNumber(argv[3], square.top) ||
        !ReadNumber(argv[4], square.side) || !ReadNumber(argv[5], square.factor)) {
        return Fail("LEFT, TOP, SIDE and FACTOR must be whole numbers");
    }
    ctecka::RgbaImage screenshot;
    if (const std::string error = ctecka::ReadRgbaPng(argv[1], screenshot); !error.empty()) {
        return Fail(error);
    }
    std::vector<std::uint8_t> icon;
    if (const std::string error =
            ctecka::CropIcon(screenshot.rgba, screenshot.width, screenshot.height, square, icon);
        !error.empty()) {
        return Fail(error);
    }
    const int iconSide = square.side * square.factor;
    if (const std::string error = ctecka::WriteRgbPng(argv[6], iconSide, iconSide, icon);
        !error.empty()) {
        return Fail(error);
    }
    return 0;
}
