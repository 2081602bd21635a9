#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "runtime/book_files.h"
#include "runtime/bounded_string.h"
#include "runtime/text_stream.h"
#include "runtime/video_memory.h"

namespace ctecka {

class Host;
struct PageEvent;
struct PaletteEvent;
struct PictureEvent;

// The font image: 237 columns by 132 rows, indexed by column and then row. 0 is transparent,
// any other byte the colour of that pixel.
constexpr std::size_t kAtlasColumns = 237;
constexpr std::size_t kAtlasRows    = 132;
using FontImage = std::array<std::array<std::uint8_t, kAtlasRows>, kAtlasColumns>;

// One colour as read from a palette file: components 0-255, not yet scaled.
struct PaletteEntry {
    std::uint8_t red                                                 = 0;
    std::uint8_t green                                               = 0;
    std::uint8_t blue                                                = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The reading state shared by every number of both palette files.
struct PaletteReadingState {
    std::uint8_t lastByte = 0;  // nothing is skipped before the first number
    BoundedString numberText;
};

// One link of the page shown: defined or not, and the page it leads to (under "TEXTY\").
struct LinkSlot {
    std::uint8_t defined = 0;
    BoundedString target;
};

// What a host has asked the key loop to do before its next key (runtime/navigation.h).
enum class PageRequestKind : std::uint8_t { Link, Back, Forward, Redraw };
struct PageRequest {
    PageRequestKind kind = PageRequestKind::Redraw;
    BoundedString target;  // for Link: the link's target, under "TEXTY\"
};
// The most requests that wait at once; one more is dropped, as a full keyboard buffer drops a
// key.
constexpr std::size_t kMostPageRequests = 16;

// The pages the key loop has shown, oldest first, as the names it opened them by, and which of
// them is shown now. At most kHistoryLength are kept; the oldest go first.
constexpr std::size_t kHistoryLength = 1000;
struct PageHistory {
    std::deque<BoundedString> pages;
    std::size_t shown = 0;
};

// A book shown while its author edits it (ctecka --watch): a redraw that a host asks for also
// reads the palettes and the font again, and one that fails keeps the screen from before.
struct LiveBook {
    bool active    = false;  // set before the run, by the entry
    bool redrawing = false;  // during such a redraw: a failure keeps the graphics mode
    bool following = false;  // with redrawing, for a link followed: no newer redraw replaces it
    // Why the latest redraw failed, as the reader says it ("CHYBA! ..."); empty when it was
    // drawn.
    std::string failure;
};

// Told of what the page renderer meets (pages/page.h describes the events).
using PageObserver = void (*)(const PageEvent& event, void* context);
// Told of what the palette reader reads (resources/palette.h describes the events).
using PaletteObserver = void (*)(const PaletteEvent& event, void* context);
// Told of each picture drawn (resources/picture.h describes the events).
using PictureObserver = void (*)(const PictureEvent& event, void* context);

// The Ctrl-Break flag: set by whatever notices the break (a host's thread or signal handler),
// acted on by the next key read, console line or file operation. Copying a machine copies the
// flag's value. A close request of the host's window is noted with one too.
struct BreakFlag {
    std::atomic<bool> noted{false};

    BreakFlag() = default;
    BreakFlag(const BreakFlag& other) : noted(other.noted.load()) {}
    BreakFlag& operator=(const BreakFlag& other) {
        noted.store(other.noted.load());
        return *this;
    }
    ~BreakFlag() = default;
};

// Everything the reader's machine holds: the display adapter's memory and registers, the
// keyboard buffer, the tables the reader fills and its files. Every piece starts as on power-on
// (zero bytes, text mode, nothing open), so a reset is `machine = Machine{}`. What the machine
// is connected to (its host, the book, who watches it) is its `Wiring`, which a reset keeps.
struct Machine {
    // The 64 KiB picture memory of the graphics mode; the first 64000 bytes are shown. Written
    // only through PutPixel and the runs that store as it does.
    std::array<std::uint8_t, kFrameWindowSize> FrameWindow{};
    // The 256 colour registers of the DAC.
    std::array<DacRegister, 256> DacRegisters{};
    // What the display shows now.
    VideoMode CurrentVideoMode = VideoMode::Text;

    // Bytes waiting for GetKey, oldest first, as the BIOS keyboard buffer would hold them.
    std::deque<std::uint8_t> KeyQueue;
    BreakFlag BreakNoted;
    // Set by a host whose window is asked to close: the next file operation ends the run as
    // Esc does (a wait for a key reads the Esc that the host posts with it).
    BreakFlag CloseNoted;
    // When the core lets the host look at its events next: at the first file operation from
    // then on.
    std::chrono::steady_clock::time_point NextHostPoll{};

    // Written once by LoadFontAtlas during start-up, read by DrawGlyph.
    FontImage FontAtlas{};
    // Colours 0-24 from "FONT.PAL", 25-255 from "GRAFIKA.PAL".
    std::array<PaletteEntry, 256> Palette{};
    PaletteReadingState PaletteReading;
    // Links 0-9 of the current page. A new page clears the flags; targets keep their old text
    // until their slot is defined again.
    std::array<LinkSlot, 10> LinkTable{};
    // What hosts have asked the key loop for, oldest first, and the pages it has shown.
    std::deque<PageRequest> PageRequests;
    PageHistory History;

    // The stream that start-up files and pictures are opened on, one file at a time.
    TextStream SharedStream;
    // Descriptors that streams hold open now. Declared after SharedStream: on a reset, closing
    // the old shared stream counts down the old figure before the new one is set.
    int OpenStreams = 0;
};

// What the machine is connected to: the host it talks to, the book its names resolve in, who
// watches it and how it is run. Set up by the entry (or a tool, or a test) before the core
// runs; a reset of the machine keeps all of it.
struct Wiring {
    // The host the core talks to.
    Host* host = nullptr;
    // The least time between two looks of the host at its events (tests set 0 to have the host
    // polled at every file operation).
    std::chrono::steady_clock::duration hostPollInterval = std::chrono::milliseconds(5);

    // The folder every name of the book resolves in.
    BookFolder book;
    LiveBook live;

    // Watchers of every stream, of the page renderer, of the palette reader and of the picture
    // drawer; none by default.
    StreamObserver streamObserver   = nullptr;
    void* streamObserverContext     = nullptr;
    PageObserver pageObserver       = nullptr;
    void* pageObserverContext       = nullptr;
    PaletteObserver paletteObserver = nullptr;
    void* paletteObserverContext    = nullptr;
    PictureObserver pictureObserver = nullptr;
    void* pictureObserverContext    = nullptr;
};

// The one machine of the program, and its wiring.
extern Machine machine;
extern Wiring wiring;

// Power-on: every table of the machine as it starts, the wiring as it was.
void ResetMachine();

// While it lives, the program's machine is a new one in its power-on state; the machine from
// before, with everything it held open, comes back when it ends. The wiring is not touched.
// For a tool that runs a piece of the reader on its own.
class FreshMachine {
  public:
    FreshMachine() : saved(std::move(machine)) { ResetMachine(); }
    ~FreshMachine() { machine = std::move(saved); }
    FreshMachine(const FreshMachine&)            = delete;
    FreshMachine& operator=(const FreshMachine&) = delete;

  private:
    Machine saved;
};

// While it lives, the wiring is as it is before anything is connected (no host, no book, no
// watcher); the wiring from before comes back when it ends. For a tool that connects a run
// of its own.
class FreshWiring {
  public:
    FreshWiring() : saved(std::move(wiring)) { wiring = Wiring{}; }
    ~FreshWiring() { wiring = std::move(saved); }
    FreshWiring(const FreshWiring&)            = delete;
    FreshWiring& operator=(const FreshWiring&) = delete;

  private:
    Wiring saved;
};

// While it lives, a machine of its own in its power-on state, connected to nothing; both come
// back as they were when it ends. For a tool that reads a file the way the reader does.
struct DetachedMachine {
    // Declared first: the fresh machine is set up on a fresh wiring, and ends before it.
    FreshWiring freshWiring;
    FreshMachine freshMachine;
};

}  // namespace ctecka
