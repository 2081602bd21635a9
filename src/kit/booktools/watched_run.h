#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pages/page.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka::kit {

// A host for running the reader's own code inside a tool: no window, no waiting, and the
// console and standard output kept for the tool to report.
class ToolHost : public Host {
  public:
    bool ShowGraphicsMode() override { return true; }
    void ShowTextMode() override {}
    // Tools never read keys; a key wait ends the run as the used-up key script of a headless
    // run does.
    void WaitForKey() override;
    void Sleep(unsigned milliseconds) override { (void)milliseconds; }
    void WriteConsoleText(std::string_view utf8) override { console.append(utf8); }
    void WriteStandardOutput(std::string_view text) override { standardOutput.append(text); }

    std::string console{};
    std::string standardOutput{};
};

// One page event, as a PageWatcher is told of it.
struct WatchedEvent {
    PageEvent::Kind kind = PageEvent::Kind::Character;
    std::uint64_t offset = 0;
    std::uint8_t column  = 0;
    std::uint8_t row     = 0;
    std::uint8_t code    = 0;
    bool pastEnd         = false;
    std::string text{};  // code page 852 bytes, as in the file
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// One picture that DrawPicture drew.
struct WatchedPicture {
    std::string name{};  // as DrawPicture was given it: "OBRAZKY\PIC"
    std::uint16_t x          = 0;
    std::uint16_t y          = 0;
    std::uint16_t width      = 0;
    std::uint16_t height     = 0;
    std::uint8_t headerBytes = 0;
    std::uint64_t pixelBytes = 0;
    bool ranOut              = false;
};

struct PageVisit;

// What a tool does with a page while the reader shows it: each event and picture is told as it
// happens and is gone afterwards, so that a tool keeps only what it reports, and a page of any
// size takes no more memory than that.
class PageWatcher {
  public:
    virtual ~PageWatcher() = default;
    // Before the page is shown: `visit` holds its name and path.
    virtual void PageBegins(const PageVisit& visit) { (void)visit; }
    virtual void Event(const WatchedEvent& event) { (void)event; }
    virtual void Picture(const WatchedPicture& picture) { (void)picture; }
    // Right after it has been shown, with its links and its end, while FrameWindow holds its
    // screen.
    virtual void PageEnds(const PageVisit& visit) { (void)visit; }
};

// A read of a file that the system failed.
struct ReadFailure {
    std::string name{};  // the file as the reader named it: "OBRAZKY\PIC"
    int error = 0;       // the system's error number

    // "cannot read OBRAZKY\PIC: Input/output error", in UTF-8.
    [[nodiscard]] std::string Message() const;
};

// While it lives, the reader's code runs on a ToolHost in a machine of its own from the
// power-on state, inside the book folder given; every page event and picture drawn goes to the
// page watcher, and every palette event, failed open and failed read is recorded. The machine
// from before comes back when it ends.
class WatchedRun {
  public:
    WatchedRun();
    ~WatchedRun();
    WatchedRun(const WatchedRun&)            = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

    // Makes `bookPath` the folder every name resolves in; false when it is no readable folder.
    static bool OpenBook(const std::string& bookPath);

  private:
    // Declared first: the run's own machine and wiring exist before anything is watched on it.
    DetachedMachine detached;

  public:
    ToolHost host;
    PageWatcher* pageWatcher = nullptr;  // told of page events and pictures; none when null
    std::vector<PaletteEvent> paletteEvents{};
    std::string lastFailedOpen{};                  // the name of the latest open that failed
    std::optional<ReadFailure> lastReadFailure{};  // the latest read that the system failed
    std::map<const TextStream*, std::string> openFiles{};  // what each open stream has open
};

// How a piece of the reader's code ended when it did not return.
struct ReaderStop {
    int exitCode = 0;
    std::string failedOpen{};  // the file it could not open, as named; empty for other ends
    std::optional<ReadFailure> readFailure{};  // set when it ended as the system failed a read
    std::string message{};                     // what it wrote to the console and standard output

    // The message on one line, without the empty line the reader writes before it.
    [[nodiscard]] std::string Summary() const;
};

// Runs `body`; when the reader's code ends the program inside it, tidies up after it (streams,
// display mode) and describes the end. Empty when `body` returned.
template <typename Body>
std::optional<ReaderStop> RunCatchingEnd(WatchedRun& run, Body&& body);

// The tidying after an end inside RunCatchingEnd, and its description.
ReaderStop StoppedWith(WatchedRun& run, int exitCode, std::size_t consoleBefore,
                       std::size_t outputBefore);

}  // namespace ctecka::kit

#include "runtime/exit.h"

namespace ctecka::kit {

template <typename Body>
std::optional<ReaderStop> RunCatchingEnd(WatchedRun& run, Body&& body) {
    const std::size_t consoleBefore = run.host.console.size();
    const std::size_t outputBefore  = run.host.standardOutput.size();
    run.lastFailedOpen.clear();
    run.lastReadFailure.reset();
    try {
        body();
    } catch (const ProgramExit& exit) {
        return StoppedWith(run, exit.code, consoleBefore, outputBefore);
    }
    return std::nullopt;
}

}  // namespace ctecka::kit
