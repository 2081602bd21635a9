#pragma once

// What `ctecka-kit preview` decides without processes: when a burst of saves is over, and the
// line of a failed build that the window's title shows.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ctecka::kit {

// The saves of one burst (an editor writing a file and its backup, a folder copied in): the
// build starts once the source has been quiet for `quiet`, or `longest` after the first change
// of the burst, whichever comes first.
class SaveBurst {
  public:
    using Clock = std::chrono::steady_clock;

    SaveBurst(Clock::duration quietFor, Clock::duration atMost)
        : quiet(quietFor), longest(atMost) {}

    void Changed(Clock::time_point at);
    // When the build is due; none while nothing changed since the last Take.
    [[nodiscard]] std::optional<Clock::time_point> Due() const;
    // Ends the burst: true when one was due by `now`.
    bool Take(Clock::time_point now);

  private:
    Clock::duration quiet;
    Clock::duration longest;
    std::optional<Clock::time_point> first;
    Clock::time_point last{};
};

// Whether a change of the source's file `key` (as hosts/window/book_watch.h names it) can
// change the book: build leaves out names beginning with "." or ending with "~", as editors
// name their swap and backup files.
bool ChangesTheBook(std::string_view key);

// The line of a failed build's messages that says why, as the title shows it: its first error,
// else its first line, without the program's name in front.
std::string BuildFailureLine(std::string_view messages);

}  // namespace ctecka::kit
