#pragma once

#include <memory>
#include <string>

#include "runtime/video_memory.h"

namespace ctecka::kit {

// A page's screen as the reader shows it after start-up, for `show`.
struct PageScreen {
    std::unique_ptr<RgbFrame> rgb;  // null when nothing could be shown
    // Why nothing could be shown, or, with a screen, how the reader ended on the page.
    std::string error;
};
// The page `name` ("menu.brt", "TEXTY\P2") of the book in `bookPath`.
PageScreen ShowPageScreen(const std::string& bookPath, const std::string& name);

}  // namespace ctecka::kit
