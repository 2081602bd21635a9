// The interactive host: an SDL2 window that shows the 320x200 picture at 4:3 and turns the
// keyboard into the bytes the PC BIOS delivers. Part of the window module, with the other
// files of this folder that include SDL.

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "hosts/png_file.h"
#include "hosts/window/frame_presenter.h"
#include "hosts/window/live_preview.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_layout.h"
#include "hosts/window/window_pictures.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// The page as saved by PrintScreen: 4:3 with sharp pixels, each pixel a 5x6 block.
constexpr int kPictureFactorX = 5;
constexpr int kPictureFactorY = 6;

// Ctrl+C in the terminal (SIGINT) is the break signal. A thread of its own waits for the
// signal, so that the break can also wake the event loop, which a signal handler may not do.
// SIGINT is blocked before SDL starts any thread, so that only this thread receives it.
class BreakSignalWatcher {
  public:
    explicit BreakSignalWatcher(Machine& served) : machine(served) {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals, &previousMask);
        watcher = std::thread([this] { Watch(); });
    }
    ~BreakSignalWatcher() {
        stopping.store(true);
        pthread_kill(watcher.native_handle(), SIGINT);
        watcher.join();
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    BreakSignalWatcher(const BreakSignalWatcher&)            = delete;
    BreakSignalWatcher& operator=(const BreakSignalWatcher&) = delete;

    // Whether SDL's event queue exists, so that a break may wake the event loop.
    void SetEventsReady(bool ready) {
        const std::lock_guard lock(wakeMutex);
        eventsReady = ready;
    }

  private:
    void Watch() {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0 || stopping.load()) return;
            NoteBreak(machine);
            const std::lock_guard lock(wakeMutex);
            if (eventsReady) {
                SDL_Event wake{};
                wake.type = SDL_USEREVENT;
                SDL_PushEvent(&wake);
            }
        }
    }

    Machine& machine;
    std::mutex wakeMutex;
    bool eventsReady = false;
    sigset_t signals{};
    sigset_t previousMask{};
    std::atomic<bool> stopping{false};
    std::thread watcher;
};

// When its connection to the X server is lost (the server ends, or the window is destroyed
// from outside, as xkill does), Xlib calls its I/O error handler and then ends the program
// with exit code 1 and a message of its own. The program ends as it does without a display
// instead: a message and exit code 2. SDL offers no hook for this, so the handler goes to the
// Xlib that SDL's X11 driver has loaded, found without loading anything: the module links no
// more libraries than before, and with another driver there is nothing to install.
struct XlibDisplay;  // Xlib's Display, left opaque
using XlibIoErrorHandler = int (*)(XlibDisplay*);

[[noreturn]] int EndOnLostDisplay(XlibDisplay* /*display*/) {
    std::fflush(nullptr);
    constexpr std::string_view kMessage = "ctecka: the connection to the display was lost\n";
    (void)!write(STDERR_FILENO, kMessage.data(), kMessage.size());
    // Not exit(): handlers registered with atexit may talk to the server again.
    _exit(2);
}

void EndRunWhenTheDisplayIsLost() {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using SetHandler = XlibIoErrorHandler (*)(XlibIoErrorHandler);
    if (void* set = dlsym(xlib, "XSetIOErrorHandler"); set != nullptr) {
        reinterpret_cast<SetHandler>(set)(EndOnLostDisplay);
    }
    dlclose(xlib);
}

KeyModifiers ModifiersOf(Uint16 mod) {
    return KeyModifiers{.shift    = (mod & KMOD_SHIFT) != 0,
                        .ctrl     = (mod & KMOD_CTRL) != 0,
                        .leftAlt  = (mod & KMOD_LALT) != 0,
                        .rightAlt = (mod & (KMOD_RALT | KMOD_MODE)) != 0};
}

KeyPress PressOf(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const char letter     = sym >= SDLK_a && sym <= SDLK_z ? static_cast<char>(sym) : 0;
    return KeyPress{static_cast<std::uint16_t>(key.keysym.scancode), letter,
                    ModifiersOf(key.keysym.mod)};
}

// The last line of text that is not empty.
std::string LastLine(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1));
}

std::string BookName(const std::string& bookDirectory) {
    std::error_code error;
    const fs::path path    = fs::weakly_canonical(fs::absolute(bookDirectory, error), error);
    const std::string name = path.filename().string();
    return name.empty() ? std::string("ctecka") : name;
}

// The video drivers that show a window. SDL would otherwise fall back to its invisible
// offscreen driver where there is no display. Wayland needs its runtime folder (without it,
// its library prints an error on trying). SDL_VIDEODRIVER still overrides the list.
const char* WindowDrivers() {
    return std::getenv("XDG_RUNTIME_DIR") != nullptr ? "x11,wayland,KMSDRM" : "x11,KMSDRM";
}

class SdlWindowHost final : public Host {
  public:
    SdlWindowHost(Machine& served, const std::string& bookDirectory)
        : machine(served),
          bookName(BookName(bookDirectory)),
          title(bookName + " - ctecka"),
          breakWatcher(served),
          frame(served) {
        if (served.Live.active) StartLivePreview(bookDirectory);
    }
    ~SdlWindowHost() override {
        live.reset();  // its thread wakes the event loop: it ends before SDL does
        ShutDown();
    }
    SdlWindowHost(const SdlWindowHost&)            = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    bool ShowGraphicsMode() override {
        if (!windowTried) OpenWindow();
        if (window == nullptr) return false;
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        graphicsShown = true;
        redrawNeeded  = true;
        return true;
    }

    void ShowTextMode() override {
        graphicsShown = false;
        if (window != nullptr) SDL_HideWindow(window);
    }

    void WaitForKey() override {
        if (live) ShowLivePage();
        PresentIfChanged();
        while (machine.KeyQueue.empty() && !machine.BreakNoted.noted.load() &&
               !PageRequestPending(machine)) {
            if (!videoReady) {
                // No window, no keyboard: only a break can come.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            SDL_Event event;
            if (SDL_WaitEvent(&event) == 0) continue;
            HandleEvents(event);
        }
    }

    void Sleep(unsigned milliseconds) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        // The first pause of the start-up opens the window, hidden until the mode switch: the
        // book waits anyway, so the time SDL takes to start passes unseen. A display that
        // cannot be had is reported only at the mode switch, as before.
        if (!windowTried) OpenWindow();
        if (!videoReady) {
            std::this_thread::sleep_until(deadline);
            return;
        }
        PresentIfChanged();
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            // SDL waits in whole milliseconds; the last fraction of one is slept without it, so
            // that each pause ends on time rather than up to a millisecond late.
            const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - now).count();
            if (left == 0) {
                std::this_thread::sleep_until(deadline);
                break;
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) != 0) HandleEvents(event);
        }
    }

    // Between the waits, at the core's file operations: the events that came meanwhile are
    // handled, so that a break or a close is noticed during a long page and the window is
    // repainted when it is exposed. Keys typed meanwhile wait in the key queue, as typed ahead.
    void Poll() override {
        if (!videoReady) return;
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) HandleEvents(event);
    }

    void WriteConsoleText(std::string_view utf8) override {
        Host::WriteConsoleText(utf8);
        Remember(utf8);
    }

    void WriteStandardOutput(std::string_view text) override {
        Host::WriteStandardOutput(text);
        Remember(text);
    }

    void EndRun(int exitCode) override {
        // Started from a desktop launcher, nobody sees the console: show why the run ended.
        const bool messageWanted  = exitCode != 0 && exitCode != 255 && isatty(STDERR_FILENO) == 0;
        const std::string message = LastLine(recentText);
        if (messageWanted && !message.empty()) {
            if (window != nullptr) SDL_HideWindow(window);
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
        }
        live.reset();
        ShutDown();
    }

  private:
    // Opens the window, hidden; leaves `window` empty when no window can be had.
    void OpenWindow() {
        windowTried = true;
        // Ctrl+C in the terminal is the reader's break, not a request to quit.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, WindowDrivers());
        // The window's surface as the video driver offers it (shared memory on X11), not a
        // texture that SDL would draw with OpenGL: SDL would otherwise open an OpenGL context
        // just to find out which. SDL_FRAMEBUFFER_ACCELERATION still overrides this.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        videoReady        = true;
        leftToProcessExit = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
        breakWatcher.SetEventsReady(true);
        SDL_Rect desktop{0, 0, 640, 480};
        SDL_GetDisplayUsableBounds(0, &desktop);
        const WindowSize size = OpeningWindowSize(desktop.w, desktop.h);
        constexpr Uint32 kFlags =
            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.width, size.height, kFlags);
        if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
            leftToProcessExit = false;  // no event loop has run yet
            ShutDown();
            return;
        }
        SDL_SetWindowMinimumSize(window, 160, 120);
        SDL_StartTextInput();
        if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") EndRunWhenTheDisplayIsLost();
    }

    void ShutDown() {
        breakWatcher.SetEventsReady(false);
        if (videoReady && leftToProcessExit) {
            // SDL wakes its event loop with a message sent over a second X connection. Were
            // the window destroyed before the server has handled the last such message, the
            // server would answer BadWindow as SDL closes that connection, and Xlib's default
            // handler would end the program with exit code 1, whatever its own code. The
            // program ends right after this; its end closes the window and the connections.
            if (window != nullptr) SDL_HideWindow(window);
            return;
        }
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        if (videoReady) {
            SDL_Quit();
            videoReady = false;
        }
    }

    void Remember(std::string_view text) {
        recentText.append(text);
        constexpr std::size_t kKept = 4096;
        if (recentText.size() > kKept) recentText.erase(0, recentText.size() - kKept);
    }

    // Handles `first` and every event already waiting behind it, then redraws if they asked.
    void HandleEvents(const SDL_Event& first) {
        HandleEvent(first);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) HandleEvent(event);
        if (redrawNeeded) Present();
    }

    void HandleEvent(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                RequestClose();
                break;
            case SDL_WINDOWEVENT:
                HandleWindowEvent(event.window);
                break;
            case SDL_KEYDOWN:
                if (!closing) HandleKeyDown(event.key);
                break;
            case SDL_TEXTINPUT:
                if (!closing) HandleText(event.text.text);
                break;
            case SDL_USEREVENT:
                if (live && event.user.code == kBookChanged) live->TakeChanges();
                break;
            default:
                break;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_CLOSE:
                RequestClose();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                redrawNeeded = true;
                break;
            default:
                break;
        }
    }

    // Closing the window leaves the reader as Esc does: whatever was typed before is dropped
    // and the key loop reads Esc next, switches to text mode and ends with exit code 0. During
    // a page, the core's next file operation ends the run in the same way.
    void RequestClose() {
        if (closing) return;
        closing = true;
        machine.KeyQueue.clear();
        PostCharacterKey(machine, 27);
        NoteClose(machine);
        if (window != nullptr) SDL_HideWindow(window);
        graphicsShown = false;
    }

    void HandleKeyDown(const SDL_KeyboardEvent& key) {
        const KeyOutcome outcome = TranslateKeyPress(PressOf(key));
        // A press handled here must not also arrive as its text.
        dropNextText        = outcome.effect != KeyEffect::TextInput;
        const bool repeated = key.repeat != 0;
        switch (outcome.effect) {
            case KeyEffect::Character:
                PostCharacterKey(machine, outcome.code);
                break;
            case KeyEffect::ScanCode:
                PostScanCodeKey(machine, outcome.code);
                break;
            case KeyEffect::Break:
                NoteBreak(machine);
                break;
            case KeyEffect::ToggleFullScreen:
                if (!repeated) ToggleFullScreen();
                break;
            case KeyEffect::SavePicture:
            case KeyEffect::SaveRawFrame:
                if (!repeated) SaveScreenshot(outcome.effect == KeyEffect::SaveRawFrame);
                break;
            case KeyEffect::TextInput:
            case KeyEffect::Nothing:
                break;
        }
    }

    void HandleText(const char* utf8) {
        if (dropNextText) {
            dropNextText = false;
            return;
        }
        for (const std::uint8_t byte : TextToCp852(utf8)) PostCharacterKey(machine, byte);
    }

    void ToggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redrawNeeded = true;
    }

    void SaveScreenshot(bool rawFrame) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const std::string pictures = UserPicturesFolder();
        if (pictures.empty()) {
            std::fprintf(stderr,
                         "ctecka: cannot save the screenshot: there is no pictures folder "
                         "(neither XDG_PICTURES_DIR nor HOME is set)\n");
            return;
        }
        const fs::path folder = fs::path(pictures) / "ctecka";
        std::error_code error;
        fs::create_directories(folder, error);
        fs::path path = folder / ScreenshotFileName(bookName, local, rawFrame);
        for (int copy = 2; fs::exists(path, error); ++copy) {
            path = folder / ScreenshotFileName(bookName, local, rawFrame, copy);
        }
        const std::string failure =
            rawFrame
                ? WriteRgbPng(path, kScreenWidth, kScreenHeight, frame.Shown())
                : WriteRgbPng(path, kScreenWidth * kPictureFactorX, kScreenHeight * kPictureFactorY,
                              EnlargeRgb(frame.Shown(), kScreenWidth, kScreenHeight,
                                         kPictureFactorX, kPictureFactorY));
        if (!failure.empty()) {
            std::fprintf(stderr, "ctecka: cannot save the screenshot %s: %s\n", path.c_str(),
                         failure.c_str());
        }
    }

    // ctecka --watch: the book's changes wake the event loop, and each page shown is watched.
    static constexpr Sint32 kBookChanged = 1;

    void StartLivePreview(const std::string& bookDirectory) {
        live = std::make_unique<LivePreview>(machine, bookDirectory, [] {
            SDL_Event wake{};
            wake.type      = SDL_USEREVENT;
            wake.user.code = kBookChanged;
            SDL_PushEvent(&wake);
        });
        if (!live->Error().empty()) std::fprintf(stderr, "ctecka: %s\n", live->Error().c_str());
    }

    // At a wait, after a page was shown or drawn again: its files are watched, and the title
    // says why it could not be drawn, if it could not.
    void ShowLivePage() {
        live->PageShown();
        const std::string note   = live->TitleNote();
        const std::string wanted = note.empty() ? title : bookName + " - " + note + " - ctecka";
        if (window != nullptr && wanted != shownTitle) SDL_SetWindowTitle(window, wanted.c_str());
        shownTitle = wanted;
    }

    // A wait point: the picture is shown as the program left it, if it differs from what the
    // window shows. A register change recolours the whole picture, as on the VGA.
    void PresentIfChanged() {
        if (!graphicsShown || window == nullptr) return;
        if (frame.TakeFrame() || redrawNeeded) Present();
    }

    void Present() {
        redrawNeeded = false;
        if (!graphicsShown || window == nullptr) return;
        frame.Present(window);
    }

    Machine& machine;
    std::string bookName;
    std::string title;
    BreakSignalWatcher breakWatcher;
    bool windowTried       = false;
    bool videoReady        = false;
    bool leftToProcessExit = false;  // see ShutDown
    SDL_Window* window     = nullptr;
    FramePresenter frame;
    bool graphicsShown = false;
    bool redrawNeeded  = false;
    bool closing       = false;
    bool dropNextText  = false;
    std::string recentText;
    std::unique_ptr<LivePreview> live;
    std::string shownTitle;
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(Machine& served, const std::string& bookDirectory) {
    return std::make_unique<SdlWindowHost>(served, bookDirectory);
}

}  // namespace ctecka
