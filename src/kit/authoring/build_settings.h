#pragma once

// The settings file of a source folder: what `ctecka-kit build SOURCE` takes when the command
// line does not say it. Lines of `name = value`; "#" starts a comment line; blank lines are
// left out. The settings of the whole book come first; a line `[OBRAZKY/NAME.OBR]` starts the
// settings of that one picture, which hold until the next such line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// Its name in the source folder; build leaves it out of the book.
inline constexpr std::string_view kBuildSettingsName = "ctecka-kit.ini";

struct FitBox {
    int width  = 0;
    int height = 0;
};

// "320x200" as a box of 1-65535 on each side; nullopt for anything else.
std::optional<FitBox> ParseFitBox(std::string_view text);

// One picture's own settings, over the book's.
struct PictureSettings {
    std::string name{};  // as its heading names it: "OBRAZKY/FOTO.OBR" or "FOTO.OBR"
    int line = 0;        // of its heading
    std::optional<FitBox> fit{};
    std::optional<bool> dither{};
    std::string description{};  // UTF-8; empty for none
};

struct BuildSettings {
    std::string book{};                 // the book folder, relative to the source folder
    std::string fit{};                  // "320x200"; empty when not set
    std::vector<std::string> dither{};  // picture names, or "all"
    std::vector<PictureSettings> pictures{};
    bool hyphenate = true;              // "hyphenate = yes|no"
    std::vector<std::string> errors{};  // "line 3: ..."
};

BuildSettings ParseBuildSettings(std::string_view text);

// The settings file that `new` writes, the book in `book` (relative to the source folder).
std::string NewBuildSettings(const std::string& book);

}  // namespace ctecka::kit
