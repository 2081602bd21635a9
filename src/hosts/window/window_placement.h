#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hosts/window/window_layout.h"

namespace ctecka {

// Where the window was and how large, in the desktop's coordinates, as it is kept from one run
// to the next. The size and position are those of the window outside full screen.
struct WindowPlacement {
    int x                                                                  = 0;
    int y                                                                  = 0;
    int width                                                              = 0;
    int height                                                             = 0;
    bool fullScreen                                                        = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The text of the settings file: lines "size W H", "position X Y" and "full-screen yes|no".
std::string FormatPlacement(const WindowPlacement& placement);

// A settings file read back, or why it cannot be used ("line 2: ..."): every line but blank
// ones and "#" comments must be one of the three, each given once, all three given.
struct ParsedPlacement {
    std::optional<WindowPlacement> placement;
    std::string damage;
};
ParsedPlacement ParsePlacement(std::string_view text);

// The placement moved onto the screens present (their usable areas): onto the one that holds
// its centre, else the one it overlaps most, else the first, centred there; no larger than that
// screen and no smaller than `minimum`. Unchanged when there are no screens.
WindowPlacement ClampToScreens(WindowPlacement placement, std::span<const PixelRect> screens,
                               WindowSize minimum);

// The folder the settings live in: $XDG_CONFIG_HOME/ctecka, else ~/.config/ctecka; only
// absolute paths count. "" when there is none.
std::string SettingsFolder(std::string_view configHome, std::string_view home);

// The name of the settings file in that folder.
inline constexpr const char* kPlacementFileName = "window";

// The placement kept in `folder`. nullopt when there is none; when the file is there but cannot
// be used, `complaint` says why in a line for standard error.
std::optional<WindowPlacement> LoadPlacement(const std::string& folder, std::string& complaint);

// Keeps the placement in `folder`, creating it (and its missing parents) as needed. The file is
// written under another name and renamed into place, so that a run ended on the way leaves the
// old file or the new one; neither the folder nor the file is reached through a symbolic link.
// "" on success, else why not.
std::string SavePlacement(const std::string& folder, const WindowPlacement& placement);

}  // namespace ctecka
