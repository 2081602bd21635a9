/*
 * Settles which folder screenshots go to and what each one is called. UserPicturesFolder collects
 * the environment and the text of user-dirs.dirs, then leaves the choice to PicturesFolder, which
 * works from its arguments alone and touches neither disk nor environment. ScreenshotFileName only
 * builds a name; whether that name is taken, and so which `copy` to ask for, is the caller's
 * business.
 */
#include "hosts/window/window_pictures.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ctecka {
namespace {

// The value of XDG_PICTURES_DIR in user-dirs.dirs, a shell fragment of lines such as
// XDG_PICTURES_DIR="$HOME/Pictures"; "" when absent.
std::string PicturesLine(std::string_view file, std::string_view home) {
    // The opening quote belongs to the key, so an unquoted value does not match.
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    std::string found;
    std::istringstream lines{std::string(file)};
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
        const auto valueStart = start + kKey.size();
        const auto valueEnd   = line.find('"', valueStart);
        if (valueEnd == std::string::npos) continue;
        std::string value = line.substr(valueStart, valueEnd - valueStart);
        if (value.starts_with("$HOME")) {
            if (!home.starts_with('/')) continue;
            // 5 is the length of "$HOME": with home "/home/u", "$HOME/Pics" becomes
            // "/home/u/Pics".
            value = std::string(home) + value.substr(5);
        }
        // user-dirs.dirs allows only absolute paths and paths from $HOME.
        if (value.starts_with('/')) found = value;
    }
    return found;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A file that cannot be opened gives "", the same as an empty one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string PicturesFolder(const PicturesLookup& lookup) {
    if (lookup.picturesVariable.starts_with('/')) return std::string(lookup.picturesVariable);
    std::string fromFile = PicturesLine(lookup.userDirsFile, lookup.home);
    if (!fromFile.empty()) return fromFile;
    if (!lookup.home.starts_with('/')) return {};
    return std::string(lookup.home) + "/Pictures";
}

std::string UserPicturesFolder() {
    const std::string home = Environment("HOME");
    std::string config     = Environment("XDG_CONFIG_HOME");
    if (!config.starts_with('/')) config = home.starts_with('/') ? home + "/.config" : "";
    const std::string variable = Environment("XDG_PICTURES_DIR");
    const std::string userDirs = config.empty() ? "" : ReadFile(config + "/user-dirs.dirs");
    // The lookup holds views into these local strings, which outlive the call; the result is a
    // string of its own.
    return PicturesFolder({variable, home, userDirs});
}

std::string ScreenshotFileName(std::string_view book, const std::tm& time, bool rawFrame,
                               int copy) {
    // The stamp takes 17 characters and a terminator.
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d-%H%M%S", &time);
    std::string name(book.empty() ? std::string_view("ctecka") : book);
    name += '-';
    name += stamp.data();
    if (rawFrame) name += "-320x200";
    if (copy > 1) name += "-" + std::to_string(copy);
    return name + ".png";
}

}  // namespace ctecka
