// The reader in its window as a process, on the X server of DISPLAY (./bench starts a virtual
// one): the time from its start until its window is viewable, beside the pauses that the
// start-up asks for; and its peak memory and threads once the start page is shown.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/bench_book.h"
#include "benchmarks/quiet_child.h"

namespace ctecka::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the start page to be drawn and shown after the window appears.
constexpr std::chrono::milliseconds kShownFor{300};
constexpr std::chrono::seconds kPatience{20};

// Watches the windows that appear on the screen, as a window manager would.
class ScreenWatch {
  public:
    ScreenWatch() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    ~ScreenWatch() {
        if (display != nullptr) XCloseDisplay(display);
    }
    ScreenWatch(const ScreenWatch&)            = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    [[nodiscard]] bool Open() const { return display != nullptr; }

    // The next top-level window mapped, that is viewable, waited for until `deadline`; 0 if
    // none was.
    Window WaitForMappedWindow(Clock::time_point deadline) {
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && event.xmap.override_redirect == False) {
                    return event.xmap.window;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return 0;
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
    Display* display;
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

std::string StartPageBook() {
    const std::filesystem::path demo = DemoBookRoot();
    return demo.empty() ? TheBenchBook().root.string() : demo.string();
}

struct WindowRun {
    double viewableSeconds = 0;
    long threads           = 0;
    std::string error;
};

// Runs `argv` (the reader on a book, perhaps under GNU time), waits for its window, leaves the
// start page on the screen for a moment and closes the window as the close button does. With
// `textureSurface`, the reader lets SDL draw its surface through a texture (OpenGL here).
WindowRun RunInWindow(ScreenWatch& screen, const std::vector<std::string>& argv,
                      bool textureSurface) {
    WindowRun run;
    if (textureSurface) setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    const auto start = Clock::now();
    const pid_t pid  = SpawnQuietly(argv);
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    if (pid < 0) return {0, 0, "cannot start " + argv[0]};
    const Window window = screen.WaitForMappedWindow(start + kPatience);
    run.viewableSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (window == 0) {
        kill(pid, SIGKILL);
        WaitForExit(pid);
        return {0, 0, "no window appeared"};
    }
    std::this_thread::sleep_for(kShownFor);
    run.threads = ThreadsOf(pid);
    screen.AskToClose(window);
    if (const int code = WaitForExit(pid); code != 0) {
        run.error = "exit code " + std::to_string(code);
    }
    return run;
}

void BM_WindowViewable(benchmark::State& state) {
    ScreenWatch screen;
    if (!screen.Open()) {
        state.SkipWithError("no display");
        return;
    }
    const std::string book = StartPageBook();
    long threads           = 0;
    for (auto _ : state) {
        const WindowRun run = RunInWindow(screen, {CTECKA_BINARY, book}, state.range(0) == 1);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.viewableSeconds);
        threads = run.threads;
    }
    state.counters["threads"] = static_cast<double>(threads);
    state.SetLabel(std::to_string(threads) + " threads with the start page shown");
}

// The pauses of the start-up (333 + 4 x 111 + 99 + 77 ms) in a process of their own.
void BM_WindowViewableLowerBound(benchmark::State& state) {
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
        state.SkipWithError("no display");
        return;
    }
    const std::string report = (TheBenchBook().root / "window-peak.txt").string();
    long peak                = 0;
    for (auto _ : state) {
        const WindowRun run = RunInWindow(
            screen, {"/usr/bin/time", "-f", "%M", "-o", report, CTECKA_BINARY, StartPageBook()},
            state.range(0) == 1);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.viewableSeconds);
        std::ifstream in(report);
        long kb = 0;
        in >> kb;
        peak = std::max(peak, kb);
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

}  // namespace

// A run takes over a second: one at a time, the repetitions of ./bench give the best of five.
// 0: as the reader draws; 1: with SDL's texture in place of the window's own surface.
BENCHMARK(BM_WindowViewable)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowViewableLowerBound)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
