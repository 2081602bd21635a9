#pragma once

// The settings file of a source folder: what `ctecka-kit build SOURCE` takes when the command
// line does not say it. Lines of `name = value`; "#" starts a comment line; blank lines are
// left out.

#include <string>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// Its name in the source folder; build leaves it out of the book.
inline constexpr std::string_view kBuildSettingsName = "ctecka-kit.ini";

struct BuildSettings {
    std::string book{};                 // the book folder, relative to the source folder
    std::string fit{};                  // "320x200"; empty when not set
    std::vector<std::string> dither{};  // picture names, or "all"
    bool hyphenate = true;              // "hyphenate = yes|no"
    std::vector<std::string> errors{};  // "line 3: ..."
};

BuildSettings ParseBuildSettings(std::string_view text);

// The settings file that `new` writes, the book in `book` (relative to the source folder).
std::string NewBuildSettings(const std::string& book);

}  // namespace ctecka::kit
