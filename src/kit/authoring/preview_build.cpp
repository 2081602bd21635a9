/*
 * Decides when a run of changes has lasted long enough to build, which changed names count, and
 * which message of a failed build to show. The caller passes the times in, so nothing here waits
 * or reads a clock. Changed records a save, Due tells how long to wait, and Take ends the burst
 * once that time has come.
 */
#include "kit/authoring/preview_build.h"

#include <algorithm>
#include <vector>

namespace ctecka::kit {

void SaveBurst::Changed(Clock::time_point at) {
    if (!first) first = at;
    last = at;
}

std::optional<SaveBurst::Clock::time_point> SaveBurst::Due() const {
    if (!first) return std::nullopt;
    // With a quiet time of 1 s and a limit of 5 s, saves at 0, 0.8 and 1.6 s are due at 2.6 s;
    // saves that never pause are due at 5 s.
    return std::min(last + quiet, *first + longest);
}

bool SaveBurst::Take(Clock::time_point now) {
    const auto due = Due();
    if (!due || now < *due) return false;
    // `first` alone marks an open burst, so `last` may keep its old value.
    first.reset();
    return true;
}

bool ChangesTheBook(std::string_view key) {
    const std::size_t slash     = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    // A key that ends in "/" has an empty last part and does not count.
    return !name.empty() && !name.starts_with('.') && !name.ends_with('~');
}

std::string BuildFailureLine(std::string_view messages) {
    constexpr std::string_view kProgram = "ctecka-kit build: ";
    constexpr std::string_view kError   = "error: ";
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < messages.size();) {
        std::size_t end = messages.find('\n', at);
        if (end == std::string_view::npos) end = messages.size();
        std::string_view line = messages.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(kProgram)) line.remove_prefix(kProgram.size());
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    // An error on a later line goes before other messages above it, so all lines are gathered
    // first.
    for (std::string_view line : lines) {
        if (line.starts_with(kError)) return std::string(line.substr(kError.size()));
    }
    return lines.empty() ? std::string() : std::string(lines.front());
}

}  // namespace ctecka::kit
