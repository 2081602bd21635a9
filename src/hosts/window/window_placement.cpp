/*
 * Keeps the window's size, position and full-screen state in a small text file between runs, and
 * fits a placement to the screens at hand. FormatPlacement and ParsePlacement are the two
 * directions of one format, and SavePlacement and LoadPlacement add the file access around them. A
 * load ends in a placement, in nothing when there is no file, or in nothing with a complaint when
 * the file is refused. Loading checks only the form and the number ranges, so ClampToScreens is a
 * separate step for the caller.
 */
#include "hosts/window/window_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "output/whole_file.h"
#include "runtime/descriptor.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;

// Far more than the three lines take: a larger file is not one of ours.
constexpr std::size_t kLargestFile = 4096;
// About a million: a parsed position plus a parsed size stays near two million, so the sums in
// ClampToScreens fit an int.
constexpr int kLargestCoordinate   = 1 << 20;

// The words are views into `line` and live only as long as its text. Counting '\r' as a blank lets
// files with CRLF line ends parse.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// The whole word must be the number: "12px" stops before `last` and is refused, as is "+5", since
// from_chars takes no plus sign.
std::optional<int> Number(std::string_view word, int least) {
    int value               = 0;
    const auto* last        = word.data() + word.size();
    const auto [end, error] = std::from_chars(word.data(), last, value);
    if (error != std::errc{} || end != last || value < least || value > kLargestCoordinate) {
        return std::nullopt;
    }
    return value;
}

// Reads one line into `placement`; "" when it is good, else what is wrong with it.
std::string ReadLine(const std::vector<std::string_view>& words, WindowPlacement& placement,
                     unsigned& seen) {
    // `words` must not be empty; ParsePlacement skips blank lines before calling.
    const std::string_view key = words[0];
    unsigned bit               = 0;
    if (key == "size" || key == "position") {
        const bool size  = key == "size";
        // A position may be negative, since a screen can lie left of or above the origin; a size
        // starts at 1.
        const int least  = size ? 1 : -kLargestCoordinate;
        const auto first = words.size() == 3 ? Number(words[1], least) : std::nullopt;
        const auto other = words.size() == 3 ? Number(words[2], least) : std::nullopt;
        if (!first || !other) return std::string(key) + " needs two whole numbers in range";
        (size ? placement.width : placement.x)  = *first;
        (size ? placement.height : placement.y) = *other;
        bit                                     = size ? 1 : 2;
    } else if (key == "full-screen") {
        if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
            return "full-screen needs yes or no";
        }
        placement.fullScreen = words[1] == "yes";
        bit                  = 4;
    } else {
        return "unknown setting \"" + std::string(key) + "\"";
    }
    // Each setting has its own bit, so a repeat shows as a bit already set. By now `placement`
    // holds the second value, which does no harm because ParsePlacement drops the placement on any
    // error.
    if ((seen & bit) != 0) return std::string(key) + " given twice";
    seen |= bit;
    return {};
}

// Reads errno as it stands, so it must run before another call can overwrite it.
std::string Reason() {
    return std::strerror(errno);
}

// The folder opened without following a link at its last step, created (with its missing
// parents) when it is not there.
int OpenSettingsFolder(const std::string& folder) {
    // A failure here needs no report of its own: without the parent, the mkdir below fails and
    // sets errno.
    std::error_code ignored;
    fs::create_directories(fs::path(folder).parent_path(), ignored);
    // An existing entry is accepted at this point; the open below then fails if it is a link or
    // not a directory.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::string FormatPlacement(const WindowPlacement& placement) {
    std::ostringstream text;
    // ParsePlacement must accept this text: each key exactly once, and the remark behind a '#'.
    text << "# The reader's window as it was last left.\n"
         << "size " << placement.width << ' ' << placement.height << '\n'
         << "position " << placement.x << ' ' << placement.y << '\n'
         << "full-screen " << (placement.fullScreen ? "yes" : "no") << '\n';
    return text.str();
}

ParsedPlacement ParsePlacement(std::string_view text) {
    WindowPlacement placement;
    unsigned seen   = 0;
    int lineNumber  = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline is read too; `pos` then passes the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos                         = end + 1;
        ++lineNumber;
        const auto words = Words(line);
        if (words.empty() || words[0].starts_with('#')) continue;
        if (std::string wrong = ReadLine(words, placement, seen); !wrong.empty()) {
            return {std::nullopt, "line " + std::to_string(lineNumber) + ": " + wrong};
        }
    }
    // 7 is 1 + 2 + 4, the bits of all three settings, so a file with only some of them is refused
    // whole.
    if (seen != 7) return {std::nullopt, "size, position or full-screen missing"};
    return {placement, {}};
}

WindowPlacement ClampToScreens(WindowPlacement placement, std::span<const PixelRect> screens,
                               WindowSize minimum) {
    // With no screen known there is nothing to fit to, and even `minimum` is not applied.
    if (screens.empty()) return placement;
    const auto overlap = [&placement](const PixelRect& screen) {
        const long long w = std::min(placement.x + placement.width, screen.x + screen.width) -
                            std::max(placement.x, screen.x);
        const long long h = std::min(placement.y + placement.height, screen.y + screen.height) -
                            std::max(placement.y, screen.y);
        // Both sides are tested because two negative ones would multiply to a positive area.
        return w > 0 && h > 0 ? w * h : 0;
    };
    // The screen holding the window's centre is preferred. Right and bottom edges are exclusive,
    // so a centre on the border of two adjoining screens belongs to one of them.
    const int centreX       = placement.x + placement.width / 2;
    const int centreY       = placement.y + placement.height / 2;
    const PixelRect* chosen = nullptr;
    for (const PixelRect& screen : screens) {
        if (centreX >= screen.x && centreX < screen.x + screen.width && centreY >= screen.y &&
            centreY < screen.y + screen.height) {
            chosen = &screen;
            break;
        }
    }
    // The centre can lie off every screen while a corner still shows; the screen showing the
    // largest part is taken then.
    if (chosen == nullptr) {
        const auto most = std::max_element(
            screens.begin(), screens.end(),
            [&overlap](const PixelRect& a, const PixelRect& b) { return overlap(a) < overlap(b); });
        if (overlap(*most) > 0) chosen = &*most;
    }
    const bool lost         = chosen == nullptr;
    const PixelRect& screen = lost ? screens.front() : *chosen;
    // The minimum is applied last, so it wins on a screen smaller than it.
    placement.width         = std::max(std::min(placement.width, screen.width), minimum.width);
    placement.height        = std::max(std::min(placement.height, screen.height), minimum.height);
    // Centring uses the size just limited, so it has to come after it.
    if (lost) {
        placement.x = screen.x + (screen.width - placement.width) / 2;
        placement.y = screen.y + (screen.height - placement.height) / 2;
    }
    // On a screen from 0 to 1920, a window 800 wide at x 1500 moves to 1120. The outer max comes
    // last so that a window wider than the screen keeps its left edge visible; the same holds for
    // the top below.
    placement.x =
        std::max(std::min(placement.x, screen.x + screen.width - placement.width), screen.x);
    placement.y =
        std::max(std::min(placement.y, screen.y + screen.height - placement.height), screen.y);
    return placement;
}

// A relative path counts as unset; "" means there is no place for settings.
std::string SettingsFolder(std::string_view configHome, std::string_view home) {
    if (configHome.starts_with('/')) return std::string(configHome) + "/ctecka";
    if (home.starts_with('/')) return std::string(home) + "/.config/ctecka";
    return {};
}

std::optional<WindowPlacement> LoadPlacement(const std::string& folder, std::string& complaint) {
    const std::string path = folder + "/" + kPlacementFileName;
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO, and O_NOFOLLOW
    // makes a link fail. The type is checked afterwards on the open descriptor, so the check and
    // the reading concern the same file.
    const Descriptor file(
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // No file is the normal state before the first save, so `complaint` stays untouched.
    if (file.Get() < 0 && errno == ENOENT) return std::nullopt;
    const auto refuse = [&](const std::string& why) {
        complaint = "ctecka: ignoring the window settings " + path + ": " + why;
        return std::nullopt;
    };
    if (file.Get() < 0) return refuse(Reason());
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) return refuse(Reason());
    if (!S_ISREG(status.st_mode)) return refuse("not a regular file");
    // One byte beyond the limit is enough to tell a file that is too large from one of exactly
    // 4096 bytes.
    std::string text(kLargestFile + 1, '\0');
    std::size_t got = 0;
    // A read may deliver less than asked or be interrupted by a signal, so it repeats until the
    // end of the file or a full buffer.
    while (got < text.size()) {
        const ssize_t read_ = read(file.Get(), text.data() + got, text.size() - got);
        if (read_ < 0 && errno == EINTR) continue;
        if (read_ < 0) return refuse(Reason());
        if (read_ == 0) break;
        got += static_cast<std::size_t>(read_);
    }
    if (got > kLargestFile) return refuse("larger than " + std::to_string(kLargestFile) + " bytes");
    text.resize(got);
    ParsedPlacement parsed = ParsePlacement(text);
    if (!parsed.placement) return refuse(parsed.damage);
    return parsed.placement;
}

// Returns "" once saved, else the reason, led by the path it concerns.
std::string SavePlacement(const std::string& folder, const WindowPlacement& placement) {
    const Descriptor directory(OpenSettingsFolder(folder));
    if (directory.Get() < 0) return folder + ": " + Reason();
    const std::string failure = output::WriteWholeFile(directory.Get(), kPlacementFileName, 0600,
                                                       FormatPlacement(placement));
    return failure.empty() ? failure : folder + "/" + kPlacementFileName + ": " + failure;
}

}  // namespace ctecka
