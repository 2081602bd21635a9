// The reader in its window as a process, on the X server of DISPLAY (./bench starts a virtual
// one): the time from its start until its window shows the start page, beside the pauses that
// the start-up asks for; and its peak memory and threads once the start page is shown. And
// ctecka-kit preview: the time from a source page saved to the window showing it built.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "benchmarks/bench_book.h"
#include "benchmarks/quiet_child.h"
#include "hosts/png_file.h"
#include "hosts/window/window_layout.h"

namespace ctecka::bench {
namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// Long enough for anything the start page sets going to have run once it is seen.
constexpr std::chrono::milliseconds kShownFor{300};
constexpr std::chrono::seconds kPatience{20};

// A request that fails (a window gone before it was looked at) is noted, not fatal.
bool requestFailed = false;
int NoteFailedRequest(Display* /*display*/, XErrorEvent* /*error*/) {
    requestFailed = true;
    return 0;
}

std::string StartPageBook() {
    const fs::path demo = DemoBookRoot();
    return demo.empty() ? TheBenchBook().root.string() : demo.string();
}

// The start page as the headless host draws it, 320 x 200: what the window must show. Empty
// when it cannot be had.
const RgbaImage& StartPagePicture() {
    static const RgbaImage picture = [] {
        const std::string shot = (TheBenchBook().root / "window-start-page.png").string();
        RgbaImage image;
        const pid_t pid =
            SpawnQuietly({CTECKA_BINARY, "--headless", "--screenshot", shot, StartPageBook()});
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0 ||
            !ReadRgbaPng(shot, image).empty()) {
            return RgbaImage{};
        }
        return image;
    }();
    return picture;
}

// Whether `image`, rows `top` on of the pixels of a window `height` rows high, shows `page` as
// the window host draws it: the centre of every frame pixel in its colour (sharp scaling keeps
// it exact) and black around the 4:3 rectangle.
bool ShowsPage(XImage& image, int top, int height, const RgbaImage& page) {
    const unsigned long masks[3] = {image.red_mask, image.green_mask, image.blue_mask};
    const auto matches           = [&](int x, int y, const std::uint8_t* rgb) {
        const unsigned long pixel = XGetPixel(&image, x, y - top);
        for (std::size_t i = 0; i < 3; ++i) {
            if (((pixel & masks[i]) >> std::countr_zero(masks[i])) != rgb[i]) return false;
        }
        return true;
    };
    const PixelRect area        = FitFrame(image.width, height).destination;
    const std::uint8_t black[3] = {0, 0, 0};
    for (int y = top; y < top + image.height; ++y) {
        const bool rowInside = y >= area.y && y < area.y + area.height;
        for (int x = 0; x < image.width; ++x) {
            const bool inside = rowInside && x >= area.x && x < area.x + area.width;
            if (!inside && !matches(x, y, black)) return false;
            if (inside) x = area.x + area.width - 1;
        }
    }
    for (int v = 0; v < page.height; ++v) {
        const int y = area.y + static_cast<int>((v + 0.5) * area.height / page.height);
        if (y < top || y >= top + image.height) continue;
        for (int u = 0; u < page.width; ++u) {
            const int x   = area.x + static_cast<int>((u + 0.5) * area.width / page.width);
            const auto at = (static_cast<std::size_t>(v) * static_cast<std::size_t>(page.width) +
                             static_cast<std::size_t>(u)) *
                            4;
            if (!matches(x, y, &page.rgba[at])) return false;
        }
    }
    return true;
}

// The row of a window `width` x `height` through the centres of the frame row of `page` with
// the most pixels that are not black: the row looked at first, cheaply, before the whole
// window is read.
int TellingRow(const RgbaImage& page, int width, int height) {
    int best      = 0;
    int bestCount = -1;
    for (int v = 0; v < page.height; ++v) {
        int count = 0;
        for (int u = 0; u < page.width; ++u) {
            const std::uint8_t* rgb =
                &page.rgba[(static_cast<std::size_t>(v) * static_cast<std::size_t>(page.width) +
                            static_cast<std::size_t>(u)) *
                           4];
            count += rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0 ? 1 : 0;
        }
        if (count > bestCount) {
            best      = v;
            bestCount = count;
        }
    }
    const PixelRect area = FitFrame(width, height).destination;
    return area.y + static_cast<int>((best + 0.5) * area.height / page.height);
}

// When a window appeared and when it first showed the start page.
struct Sighting {
    Window window = 0;
    Clock::time_point mapped;
    Clock::time_point pageShown;
};

// Watches the windows that appear on the screen, as a window manager would, and what is drawn
// into them (the DAMAGE extension reports every drawing as the X server makes it).
class ScreenWatch {
  public:
    ScreenWatch() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        int damageError = 0;
        if (XDamageQueryExtension(display, &damageEvent, &damageError) == False) {
            XCloseDisplay(display);
            display = nullptr;
            return;
        }
        sharedMemory = XShmQueryExtension(display) == True;
        XSetErrorHandler(NoteFailedRequest);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    ~ScreenWatch() {
        if (display == nullptr) return;
        ReleaseImage();
        XCloseDisplay(display);
    }
    ScreenWatch(const ScreenWatch&)            = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    [[nodiscard]] bool Open() const { return display != nullptr; }

    // The next top-level window mapped and the first drawing into it after which it shows
    // `page`, waited for until `deadline`; nullopt if none did. The time of that drawing is
    // when its report was read here, after the X server made it: never before the pixels were
    // on the screen.
    // With `in`, that window instead, which is mapped already.
    std::optional<Sighting> WaitForPage(const RgbaImage& page, Clock::time_point deadline,
                                        Window in = 0) {
        Sighting seen;
        seen.window = in;
        std::optional<Clock::time_point> drawnAt;  // into the window, not looked at since
        for (;;) {
            NoteEvents(seen, drawnAt);
            if (drawnAt) {
                // Nothing is drawn while the window is looked at, so that what is seen is what
                // the last drawing reported left. Every report sent before is in by the sync.
                XGrabServer(display);
                XSync(display, False);
                NoteEvents(seen, drawnAt);
                const bool shows = Shows(seen.window, page);
                XUngrabServer(display);
                XFlush(display);
                if (shows) {
                    seen.pageShown = *drawnAt;
                    return seen;
                }
                drawnAt.reset();
                continue;  // what was read meanwhile is queued, where poll does not see it
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left.count()));
        }
    }

    // As a window manager's close button asks.
    void AskToClose(Window window) {
        XEvent event{};
        event.xclient.type         = ClientMessage;
        event.xclient.window       = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format       = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

  private:
    void NoteEvents(Sighting& seen, std::optional<Clock::time_point>& drawnAt) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Note(event, seen, drawnAt);
        }
    }

    void Note(const XEvent& event, Sighting& seen, std::optional<Clock::time_point>& drawnAt) {
        const auto now = Clock::now();
        if (event.type == CreateNotify && event.xcreatewindow.override_redirect == False) {
            // Followed from the start: the window is drawn into right after it is mapped.
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
        } else if (event.type == MapNotify && event.xmap.override_redirect == False &&
                   seen.window == 0) {
            seen.window = event.xmap.window;
            seen.mapped = now;
        } else if (event.type == damageEvent + XDamageNotify && seen.window != 0 &&
                   reinterpret_cast<const XDamageNotifyEvent&>(event).drawable == seen.window) {
            drawnAt = now;
        }
    }

    // Reads the window's pixels from the X server and compares them with `page`: one telling
    // row first, and only if that shows the page the whole window, so that looking holds up
    // the reader's drawing as little as it can.
    bool Shows(Window window, const RgbaImage& page) {
        requestFailed = false;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0 || requestFailed ||
            attributes.map_state != IsViewable) {
            return false;
        }
        const auto width = static_cast<unsigned>(attributes.width);
        const int y      = TellingRow(page, attributes.width, attributes.height);
        if (!ShowsInCopy(XGetImage(display, window, 0, y, width, 1, AllPlanes, ZPixmap), y,
                         attributes.height, page)) {
            return false;
        }
        if (!sharedMemory) {
            return ShowsInCopy(
                XGetImage(display, window, 0, 0, width, static_cast<unsigned>(attributes.height),
                          AllPlanes, ZPixmap),
                0, attributes.height, page);
        }
        if (!FitImage(attributes)) return false;
        if (XShmGetImage(display, window, image, 0, 0, AllPlanes) == False || requestFailed) {
            return false;
        }
        return ShowsPage(*image, 0, attributes.height, page);
    }

    static bool ShowsInCopy(XImage* copy, int top, int height, const RgbaImage& page) {
        if (copy == nullptr) return false;
        const bool shows = ShowsPage(*copy, top, height, page);
        XDestroyImage(copy);
        return shows;
    }

    // A shared memory image of the window's size and visual.
    bool FitImage(const XWindowAttributes& attributes) {
        if (image != nullptr && image->width == attributes.width &&
            image->height == attributes.height && image->depth == attributes.depth) {
            return true;
        }
        ReleaseImage();
        image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                ZPixmap, nullptr, &segment, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height));
        if (image == nullptr) return false;
        segment.shmid   = shmget(IPC_PRIVATE,
                                 static_cast<std::size_t>(image->bytes_per_line) *
                                     static_cast<std::size_t>(image->height),
                                 IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly              = False;
        // Removed once both sides have let go of it.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (segment.shmaddr == reinterpret_cast<char*>(-1) || XShmAttach(display, &segment) == 0) {
            segment.shmaddr = image->data = nullptr;
            ReleaseImage();
            return false;
        }
        XSync(display, False);
        attached = true;
        return true;
    }

    void ReleaseImage() {
        if (image == nullptr) return;
        if (attached) XShmDetach(display, &segment);
        attached = false;
        if (image->data != nullptr) shmdt(image->data);
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }

    Display* display;
    int damageEvent   = 0;
    bool sharedMemory = false;
    XImage* image     = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
};

int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The threads of a running process, from its status file.
long ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) return std::atol(line.c_str() + 8);
    }
    return 0;
}

// A settings folder (for XDG_CONFIG_HOME) in which the window opens at `width` x 3/4 of it:
// the window's size is the reader's to keep, so that each run opens as large as the last.
std::string SettingsHomeFor(int width) {
    const fs::path home = TheBenchBook().root / ("window-settings-" + std::to_string(width));
    fs::create_directories(home / "ctecka");
    std::ofstream(home / "ctecka" / "window")
        << "size " << width << ' ' << width * 3 / 4 << "\nposition 0 0\nfull-screen no\n";
    return home.string();
}

struct WindowRun {
    double pageSeconds   = 0;  // from the start to the first frame that shows the start page
    double mappedSeconds = 0;  // from the start to the window mapped
    long threads         = 0;
    std::string error;
};

struct WindowOptions {
    bool textureSurface = false;  // SDL draws the window's surface through a texture (OpenGL)
    int width           = 1600;
};

// Runs `argv` (the reader on a book, perhaps under GNU time), waits for its window to show the
// start page, leaves it on the screen for a moment and closes the window as the close button
// does.
WindowRun RunInWindow(ScreenWatch& screen, const std::vector<std::string>& argv,
                      const WindowOptions& options) {
    const RgbaImage& page = StartPagePicture();
    if (page.rgba.empty()) return {0, 0, 0, "no headless picture of the start page"};
    setenv("XDG_CONFIG_HOME", SettingsHomeFor(options.width).c_str(), 1);
    if (options.textureSurface) setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    const auto start = Clock::now();
    const pid_t pid  = SpawnQuietly(argv);
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    unsetenv("XDG_CONFIG_HOME");
    if (pid < 0) return {0, 0, 0, "cannot start " + argv[0]};
    const auto seen = screen.WaitForPage(page, start + kPatience);
    if (!seen) {
        kill(pid, SIGKILL);
        WaitForExit(pid);
        return {0, 0, 0, "no window showed the start page"};
    }
    WindowRun run;
    run.pageSeconds   = std::chrono::duration<double>(seen->pageShown - start).count();
    run.mappedSeconds = std::chrono::duration<double>(seen->mapped - start).count();
    std::this_thread::sleep_for(kShownFor);
    run.threads = ThreadsOf(pid);
    screen.AskToClose(seen->window);
    if (const int code = WaitForExit(pid); code != 0) {
        run.error = "exit code " + std::to_string(code);
    }
    return run;
}

// range(0): 0 as the reader draws, 1 through SDL's texture; range(1): the window's width.
WindowOptions OptionsOf(const benchmark::State& state) {
    return {state.range(0) == 1, static_cast<int>(state.range(1))};
}

void BM_WindowFirstPage(benchmark::State& state) {
    ScreenWatch screen;
    if (!screen.Open()) {
        state.SkipWithError("no display with the DAMAGE extension");
        return;
    }
    const std::string book = StartPageBook();
    WindowRun last;
    for (auto _ : state) {
        last = RunInWindow(screen, {CTECKA_BINARY, book}, OptionsOf(state));
        if (!last.error.empty()) {
            state.SkipWithError(last.error.c_str());
            return;
        }
        state.SetIterationTime(last.pageSeconds);
    }
    const double mapToPage           = (last.pageSeconds - last.mappedSeconds) * 1e3;
    state.counters["threads"]        = static_cast<double>(last.threads);
    state.counters["map_to_page_ms"] = mapToPage;
    char gap[32];
    std::snprintf(gap, sizeof gap, "%.2f", mapToPage);
    state.SetLabel(std::to_string(last.threads) + " threads with the start page shown; mapped " +
                   gap + " ms before it");
}

// The pauses of the start-up (333 + 4 x 111 + 99 + 77 ms) in a process of their own.
void BM_WindowStartLowerBound(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid  = SpawnQuietly({"/bin/sleep", "0.953"});
        if (pid < 0 || WaitForExit(pid) != 0) {
            state.SkipWithError("sleep failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The peak resident memory, reported by GNU time (see process_bench.cpp for why).
void BM_WindowRunMemory(benchmark::State& state) {
    ScreenWatch screen;
    if (!screen.Open()) {
        state.SkipWithError("no display with the DAMAGE extension");
        return;
    }
    const std::string report = (TheBenchBook().root / "window-peak.txt").string();
    long peak                = 0;
    for (auto _ : state) {
        const WindowRun run = RunInWindow(
            screen, {"/usr/bin/time", "-f", "%M", "-o", report, CTECKA_BINARY, StartPageBook()},
            OptionsOf(state));
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.pageSeconds);
        std::ifstream in(report);
        long kb = 0;
        in >> kb;
        peak = std::max(peak, kb);
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

// A headless screenshot of `book`'s start page; empty when it cannot be had.
RgbaImage StartPageOf(const fs::path& book) {
    const std::string shot = (book.parent_path() / "expected.png").string();
    RgbaImage image;
    const pid_t pid = SpawnQuietly({CTECKA_BINARY, "--headless", "--screenshot", shot, book});
    if (pid < 0 || WaitForExit(pid) != 0 || !ReadRgbaPng(shot, image).empty()) return {};
    return image;
}

bool RunsToZero(const std::vector<std::string>& argv) {
    const pid_t pid = SpawnQuietly(argv);
    return pid >= 0 && WaitForExit(pid) == 0;
}

// The start page of the source that `new` makes, saying `round` on its first row.
std::string RoundPage(int round) {
    return "#e\n Kolo " + std::to_string(round) + "#e\n #t1PRVNI.BRT#1  Prvni stranka\n";
}

// Saves `text` in `path` as an editor does: a new file in the old one's place.
void Save(const fs::path& path, const std::string& text) {
    std::ofstream(path.string() + ".new", std::ios::binary) << text;
    fs::rename(path.string() + ".new", path);
}

// A source folder made by `new` in `folder`, and a copy whose build gives what the window must
// show next.
struct PreviewSources {
    fs::path source;
    fs::path expected;
    fs::path expectedBook;
    std::string error;
};

PreviewSources MakePreviewSources(const std::string& name) {
    const fs::path folder = TheBenchBook().root / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    PreviewSources made{folder / "kniha", folder / "expected", folder / "expected.book", ""};
    if (!RunsToZero({CTECKA_KIT_BINARY, "new", made.source})) made.error = "ctecka-kit new failed";
    fs::copy(made.source, made.expected, fs::copy_options::recursive);
    return made;
}

// The page of `round` built from the copy and drawn headless, before it is saved.
RgbaImage ExpectedRound(const PreviewSources& sources, int round) {
    Save(sources.expected / "MENU.BRT", RoundPage(round));
    if (!RunsToZero({CTECKA_KIT_BINARY, "build", sources.expected, sources.expectedBook})) {
        return {};
    }
    return StartPageOf(sources.expectedBook);
}

// The time from MENU.BRT saved in the source to the window of the preview showing the new page
// as its headless screenshot shows it: the kit's watch, its build, the reader's watch, the
// redraw and the window's frame.
void BM_PreviewSaveShown(benchmark::State& state) {
    ScreenWatch screen;
    if (!screen.Open()) {
        state.SkipWithError("no display with the DAMAGE extension");
        return;
    }
    const PreviewSources sources = MakePreviewSources("preview-shown");
    const RgbaImage first        = StartPageOf(sources.source.parent_path() / "kniha.book");
    if (!sources.error.empty() || first.rgba.empty()) {
        state.SkipWithError("no source to preview");
        return;
    }
    setenv("XDG_CONFIG_HOME", SettingsHomeFor(1600).c_str(), 1);
    const pid_t pid = SpawnQuietly({CTECKA_KIT_BINARY, "preview", sources.source});
    unsetenv("XDG_CONFIG_HOME");
    const auto seen = screen.WaitForPage(first, Clock::now() + kPatience);
    if (pid < 0 || !seen) {
        if (pid >= 0) kill(pid, SIGINT);
        if (pid >= 0) WaitForExit(pid);
        state.SkipWithError("the preview's window never showed the start page");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const RgbaImage expected = ExpectedRound(sources, ++round);
        const auto saved         = Clock::now();
        Save(sources.source / "MENU.BRT", RoundPage(round));
        const auto shown = screen.WaitForPage(expected, saved + kPatience, seen->window);
        if (expected.rgba.empty() || !shown) {
            state.SkipWithError("the window never showed the saved page");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown->pageShown - saved).count());
    }
    screen.AskToClose(seen->window);
    if (WaitForExit(pid) != 0) state.SkipWithError("the preview did not end with 0");
}

// What the preview cannot do without: one build of the saved page, as a process.
void BM_PreviewBuildLowerBound(benchmark::State& state) {
    const PreviewSources sources = MakePreviewSources("preview-build");
    if (!sources.error.empty()) {
        state.SkipWithError(sources.error.c_str());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        Save(sources.source / "MENU.BRT", RoundPage(++round));
        const auto start = Clock::now();
        if (!RunsToZero({CTECKA_KIT_BINARY, "build", sources.source})) {
            state.SkipWithError("build failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

// A run takes over a second: one at a time, the repetitions of ./bench give the best of five.
BENCHMARK(BM_WindowFirstPage)
    ->Args({0, 1280})
    ->Args({0, 1600})
    ->Args({1, 1600})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStartLowerBound)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunMemory)
    ->Args({0, 1600})
    ->Args({1, 1600})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PreviewSaveShown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBuildLowerBound)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
