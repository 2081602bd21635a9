// The interactive host: an SDL2 window that shows the 320x200 picture at 4:3 and turns the
// keyboard into the bytes the PC BIOS delivers. Part of the window module, with the other
// files of this folder that include SDL.

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/png_file.h"
#include "hosts/window/frame_presenter.h"
#include "hosts/window/live_preview.h"
#include "hosts/window/resume_record.h"
#include "hosts/window/search_line.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_layout.h"
#include "hosts/window/window_pictures.h"
#include "hosts/window/window_placement.h"
#include "l10n/translate.h"
#include "runtime/book_layout.h"
#include "runtime/book_location.h"
#include "runtime/cp852.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"
#include "runtime/text_search.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// The page as saved by PrintScreen: 4:3 with sharp pixels, each pixel a 5x6 block.
constexpr int kPictureFactorX = 5;
constexpr int kPictureFactorY = 6;

// How long the title shows what a screenshot or a drop came to.
constexpr auto kNoticeTime = std::chrono::seconds(2);
// How long the window's size and place must stay the same before they are kept: a window
// dragged or resized changes many times a second.
constexpr auto kSettleTime = std::chrono::milliseconds(500);
constexpr WindowSize kSmallestWindow{160, 120};
// How long a window switched into graphics mode stays hidden at most, waiting for its first
// frame: a start page is drawn well within this, one that takes longer is waited for in a
// black window, as after the mode switch of a VGA.
constexpr auto kFirstFrameWait = std::chrono::milliseconds(100);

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

// The reason in a failure of WriteRgbPng, "PATH: reason", without the path.
std::string WhyNotSaved(const std::string& failure) {
    const std::size_t colon = failure.rfind(": ");
    return colon == std::string::npos ? failure : failure.substr(colon + 2);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string CanonicalPath(const std::string& path) {
    std::error_code error;
    return fs::weakly_canonical(fs::absolute(path, error), error).string();
}

std::string BookName(const std::string& bookDirectory) {
    const std::string name = fs::path(CanonicalPath(bookDirectory)).filename().string();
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
    SdlWindowHost(Machine& served, Wiring& wired, const std::string& bookDirectory,
                  WindowHostSetup setup)
        : machine(served),
          wiring(wired),
          bookFileOpener(setup.bookFiles),
          bookPages(setup.bookPages),
          bookPath(bookDirectory),
          bookName(BookName(bookDirectory)),
          title(bookName + " - ctecka"),
          settingsFolder(SettingsFolder(Environment("XDG_CONFIG_HOME"), Environment("HOME"))),
          stateFolder(StateFolder(Environment("XDG_STATE_HOME"), Environment("HOME"))),
          breakWatcher(served),
          frame(served) {
        if (wired.live.active) StartLivePreview(bookDirectory);
        if (setup.resume) ResumeWhereLeft();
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
        graphicsShown = true;
        redrawNeeded  = true;
        if (onScreen) {
            SDL_RaiseWindow(window);
        } else {
            // Shown with its first frame, at the next wait: the black of the mode switch is
            // never seen before a page that follows at once.
            showBy = Clock::now() + kFirstFrameWait;
        }
        return true;
    }

    void ShowTextMode() override {
        graphicsShown = false;
        // On the way to a dropped book the window stays, showing the last page until the next.
        if (window != nullptr && nextBook.empty()) Hide();
    }

    void WaitForKey() override {
        if (live) ShowLivePage();
        PresentIfChanged();
        while (machine.KeyQueue.empty() && !machine.BreakNoted.noted.load() &&
               !PageRequestPending(machine)) {
            // Only here, between pages: the search draws the book's pages on a machine of its
            // own while the reader's waits for a key.
            if (searchWanted) {
                RunSearch();
                continue;
            }
            if (copyWanted) {
                CopyPageText();
                continue;
            }
            if (!videoReady) {
                // No window, no keyboard: only a break can come.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            SDL_Event event;
            if (WaitEvent(event, -1)) HandleEvents(event);
            DoWhatIsDue();
        }
    }

    void Sleep(unsigned milliseconds) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        // The first pause of the start-up opens the window, hidden until the mode switch: the
        // book waits anyway, so the time SDL takes to start passes unseen. A display that
        // cannot be had is reported only at the mode switch, as before.
        if (!windowTried) OpenWindow();
        if (!watchAtNextPause.empty()) StartLivePreview(std::exchange(watchAtNextPause, {}));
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
            if (WaitEvent(event, static_cast<int>(left))) HandleEvents(event);
            DoWhatIsDue();
        }
    }

    // Between the waits, at the core's file operations: the events that came meanwhile are
    // handled, so that a break or a close is noticed during a long page and the window is
    // repainted when it is exposed. Keys typed meanwhile wait in the key queue, as typed ahead.
    void Poll() override {
        if (!videoReady) return;
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) HandleEvents(event);
        DoWhatIsDue();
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
        if (exitCode == 0) KeepPageShown();
        // A dropped book comes next, in this window, unless the run ended otherwise.
        if (!nextBook.empty() && exitCode == 0) return;
        nextBook.clear();
        // Started from a desktop launcher, nobody sees the console: show why the run ended.
        const bool messageWanted  = exitCode != 0 && exitCode != 255 && isatty(STDERR_FILENO) == 0;
        const std::string message = LastLine(recentText);
        if (messageWanted && !message.empty()) {
            if (window != nullptr) Hide();
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
        }
        live.reset();
        ShutDown();
    }

    std::string TakeNextBook() override {
        std::string next = std::exchange(nextBook, {});
        if (next.empty()) return next;
        closing  = false;
        bookPath = next;
        bookName = BookName(next);
        searchLine.Close();
        matches = {};
        title   = bookName + " - ctecka";
        noticeUntil.reset();
        if (window != nullptr) SDL_SetWindowTitle(window, title.c_str());
        // The next book is watched from its first pause, once it is the book root.
        if (live) {
            live.reset();
            watchAtNextPause = next;
        }
        return next;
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
        placement        = OpeningPlacement();
        fullScreenAtShow = placement.fullScreen;
        constexpr Uint32 kFlags =
            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width,
                                  placement.height, kFlags);
        if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
            leftToProcessExit = false;  // no event loop has run yet
            ShutDown();
            return;
        }
        SDL_SetWindowMinimumSize(window, kSmallestWindow.width, kSmallestWindow.height);
        // Drawn into once while hidden: the scaling is made ready for the window's size and
        // the surface's memory is in place, so that the first frame costs what any other does.
        frame.Draw(window);
        SDL_StartTextInput();
        if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") EndRunWhenTheDisplayIsLost();
    }

    void ShutDown() {
        KeepPlacement();
        breakWatcher.SetEventsReady(false);
        if (videoReady && leftToProcessExit) {
            // SDL wakes its event loop with a message sent over a second X connection. Were
            // the window destroyed before the server has handled the last such message, the
            // server would answer BadWindow as SDL closes that connection, and Xlib's default
            // handler would end the program with exit code 1, whatever its own code. The
            // program ends right after this; its end closes the window and the connections.
            if (window != nullptr) Hide();
            return;
        }
        if (window != nullptr) SDL_DestroyWindow(window);
        window   = nullptr;
        onScreen = false;
        showBy.reset();
        if (videoReady) {
            SDL_Quit();
            videoReady = false;
        }
    }

    // Where the window opens: where it was left last time, moved onto the screens present,
    // else centred at the size that fits the desktop.
    WindowPlacement OpeningPlacement() {
        std::vector<PixelRect> screens;
        for (int i = 0, count = SDL_GetNumVideoDisplays(); i < count; ++i) {
            SDL_Rect usable{};
            if (SDL_GetDisplayUsableBounds(i, &usable) == 0) {
                screens.push_back({usable.x, usable.y, usable.w, usable.h});
            }
        }
        std::string complaint;
        const auto kept =
            settingsFolder.empty() ? std::nullopt : LoadPlacement(settingsFolder, complaint);
        if (!complaint.empty()) std::fprintf(stderr, "%s\n", complaint.c_str());
        if (kept) return ClampToScreens(*kept, screens, kSmallestWindow);
        const PixelRect desktop = screens.empty() ? PixelRect{0, 0, 640, 480} : screens.front();
        const WindowSize size   = OpeningWindowSize(desktop.width, desktop.height);
        return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, false};
    }

    // Notes the window's size and place outside full screen, as they change.
    void FollowPlacement() {
        if (window == nullptr) return;
        const Uint32 flags   = SDL_GetWindowFlags(window);
        placement.fullScreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (!placement.fullScreen && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0) {
            SDL_GetWindowPosition(window, &placement.x, &placement.y);
            SDL_GetWindowSize(window, &placement.width, &placement.height);
        }
        // The first placement seen is the one the window opened with: nothing to keep yet.
        if (!keptPlacement) {
            keptPlacement = placement;
            return;
        }
        if (placement != *keptPlacement) keepPlacementAt = Clock::now() + kSettleTime;
    }

    // Keeps the placement for the next run when it differs from the one kept.
    void KeepPlacement() {
        keepPlacementAt.reset();
        if (!keptPlacement || placement == *keptPlacement || settingsFolder.empty()) return;
        keptPlacement             = placement;
        const std::string failure = SavePlacement(settingsFolder, placement);
        if (!failure.empty()) {
            std::fprintf(stderr, "ctecka: cannot keep the window settings: %s\n", failure.c_str());
        }
    }

    // Shows `text` in the title for a while, in place of the book's name.
    void ShowNotice(const std::string& text) {
        if (window == nullptr) return;
        SDL_SetWindowTitle(window, (text + " - ctecka").c_str());
        noticeUntil = Clock::now() + kNoticeTime;
    }

    // What waits for a time: the end of a notice in the title, keeping a placement once the
    // window has settled, and showing a window whose first frame is long in coming.
    void DoWhatIsDue() {
        const auto now = Clock::now();
        if (showBy && now >= *showBy) Present();
        if (noticeUntil && now >= *noticeUntil) {
            noticeUntil.reset();
            ShowTitle();
        }
        if (keepPlacementAt && now >= *keepPlacementAt) KeepPlacement();
    }

    // The next event, waited for at most `longest` ms (-1: for ever) and no longer than until
    // something is due; false when none came.
    bool WaitEvent(SDL_Event& event, int longest) {
        int timeout = longest;
        for (const auto& due : {noticeUntil, keepPlacementAt}) {
            if (!due) continue;
            const auto left = std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count());
            timeout =
                timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        if (timeout < 0) return SDL_WaitEvent(&event) != 0;
        return SDL_WaitEventTimeout(&event, timeout) != 0;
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
        if (redrawNeeded && !showBy) Present();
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
            case SDL_MOUSEBUTTONDOWN:
                if (!closing) HandleMouseButton(event.button.button);
                break;
            case SDL_DROPFILE:
                HandleDrop(event.drop.file);
                SDL_free(event.drop.file);
                break;
            case SDL_USEREVENT:
                if (live && event.user.code == kBookChanged) {
                    live->TakeChanges();
                    // A note of the preview's build shows at once, with no redraw to wait for.
                    if (!noticeUntil) UpdateLiveTitle();
                }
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
            case SDL_WINDOWEVENT_SHOWN:
                // Full screen as it was left, once the window is there, as F11 would make it.
                if (std::exchange(fullScreenAtShow, false)) ToggleFullScreen();
                redrawNeeded = true;
                FollowPlacement();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                redrawNeeded = true;
                FollowPlacement();
                break;
            case SDL_WINDOWEVENT_MOVED:
                FollowPlacement();
                break;
            default:
                break;
        }
    }

    // Closing the window leaves the reader as Esc does: whatever was typed before is dropped
    // and the key loop reads Esc next, switches to text mode and ends with exit code 0. During
    // a page, the core's next file operation ends the run in the same way.
    void RequestClose() {
        if (closing && nextBook.empty()) return;
        closing = true;
        machine.KeyQueue.clear();
        PostCharacterKey(machine, 27);
        NoteClose(machine);
        nextBook.clear();
        if (window != nullptr) Hide();
        graphicsShown = false;
    }

    // A book dropped on the window replaces the one shown, from its start: the run ends as
    // on Esc and the entry starts the next with this window. Anything else is refused in the
    // title.
    void HandleDrop(const char* path) {
        // A file dropped while an earlier one is unpacked (the events are looked at
        // meanwhile) is ignored.
        if (closing || openingBookFile || path == nullptr) return;
        const std::string name = fs::path(path).filename().string();
        const auto folder      = BookFolderOf(path);
        if (!folder) {
            // A book in a file is read from a copy of its own, which nobody edits.
            if (wiring.live.active) {
                ShowNotice(Translated("--watch needs a book folder: ") + name);
                return;
            }
            // A file that is no start page may be an archive or a disk image of a book.
            const bool opened = OpensAsBookFile(path);
            // Closed or broken off while it was unpacked: the run ends instead.
            if (closing || machine.BreakNoted.noted.load()) return;
            if (!opened) {
                ShowNotice(Translated("Not a book: ") + name);
                return;
            }
            EndForNextBook(path);
            return;
        }
        if (!HoldsStartFile(*folder)) {
            ShowNotice(
                Filled(Translated("No %s in %s"), book::kStartFile, BookName(*folder).c_str()));
            return;
        }
        EndForNextBook(*folder);
    }

    bool OpensAsBookFile(const char* path) {
        std::error_code error;
        if (bookFileOpener.open == nullptr || !fs::is_regular_file(path, error)) return false;
        openingBookFile   = true;
        const bool opened = bookFileOpener.open(bookFileOpener.context, path);
        openingBookFile   = false;
        return opened;
    }

    // The run ends as on Esc, and the entry runs `book` next in this window.
    void EndForNextBook(const std::string& book) {
        closing  = true;
        nextBook = book;
        machine.KeyQueue.clear();
        PostCharacterKey(machine, 27);
        NoteClose(machine);
    }

    // The mouse's back and forward buttons.
    void HandleMouseButton(Uint8 button) {
        if (button == SDL_BUTTON_X1) RequestHistoryStep(machine, -1);
        if (button == SDL_BUTTON_X2) RequestHistoryStep(machine, +1);
    }

    void HandleKeyDown(const SDL_KeyboardEvent& key) {
        if (searchLine.IsOpen()) {
            HandleSearchKey(key.keysym.scancode);
            return;
        }
        if (IsCopyPageTextKey(PressOf(key))) {
            dropNextText = true;
            if (key.repeat == 0) copyWanted = true;
            return;
        }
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
            case KeyEffect::HistoryBack:
                RequestHistoryStep(machine, -1);
                break;
            case KeyEffect::HistoryForward:
                RequestHistoryStep(machine, +1);
                break;
            case KeyEffect::OpenSearch:
                OpenSearchLine();
                break;
            case KeyEffect::SearchNext:
                if (matches.Searched()) {
                    ShowNextMatch();
                } else {
                    OpenSearchLine();
                }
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
        if (searchLine.IsOpen()) {
            searchLine.Type(utf8);
            ShowSearchLine();
            return;
        }
        for (const std::uint8_t byte : TextToCp852(utf8)) PostCharacterKey(machine, byte);
    }

    // The search line, in the title: Enter searches, Backspace takes a character back, Esc
    // closes it; the text of every other key goes into it. The book sees none of these keys.
    void HandleSearchKey(SDL_Scancode scancode) {
        dropNextText = true;
        switch (scancode) {
            case SDL_SCANCODE_ESCAPE:
                searchLine.Close();
                ShowTitle();
                break;
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER:
                searchWanted = searchLine.Take();
                ShowTitle();
                break;
            case SDL_SCANCODE_BACKSPACE:
                searchLine.Erase();
                ShowSearchLine();
                break;
            default:
                dropNextText = false;
                break;
        }
    }

    void OpenSearchLine() {
        if (window == nullptr) return;
        searchLine.Open();
        ShowSearchLine();
    }

    void ShowSearchLine() {
        noticeUntil.reset();
        SDL_SetWindowTitle(window, (searchLine.Title() + " - ctecka").c_str());
    }

    // The pages that answer the query, found by the program, which has the reader's code; the
    // first of them is shown as a link would show it, so that Backspace leads back.
    void RunSearch() {
        const std::string query = *std::exchange(searchWanted, std::nullopt);
        if (!QueryHasWords(query)) {
            ShowNotice(Translated("Nothing to search for"));
            return;
        }
        if (bookPages.search == nullptr) {
            ShowNotice(Translated("This window cannot search"));
            return;
        }
        std::vector<std::string> found;
        bookPages.search(
            bookPages.context, query.c_str(),
            [](void* list, const char* target, std::size_t size) {
                static_cast<std::vector<std::string>*>(list)->emplace_back(target, size);
            },
            &found);
        matches.Found(query, std::move(found));
        ShowNextMatch();
    }

    // The text of the page shown onto the clipboard, as the program draws it again: the module
    // has none of the reader's code.
    void CopyPageText() {
        copyWanted = false;
        if (bookPages.shownText == nullptr) return;
        std::string text;
        bookPages.shownText(
            bookPages.context,
            [](void* taker, const char* utf8, std::size_t size) {
                static_cast<std::string*>(taker)->assign(utf8, size);
            },
            &text);
        if (SDL_SetClipboardText(text.c_str()) != 0) {
            std::fprintf(stderr, "ctecka: %s%s\n", Translated("cannot copy the page's text: "),
                         SDL_GetError());
            ShowNotice(Translated("The page's text was not copied"));
            return;
        }
        ShowNotice(Translated("Copied the page's text"));
    }

    void ShowNextMatch() {
        if (const auto page = matches.Next()) RequestPage(machine, *page);
        ShowNotice(matches.Notice());
    }

    // The record of the page this book was left on: its name for the book open now.
    [[nodiscard]] std::optional<std::string> ResumeRecord() const {
        if (stateFolder.empty()) return std::nullopt;
        const auto startPage = ReadStartPage(wiring.book.Fd());
        if (!startPage) return std::nullopt;
        return ResumeRecordName(CanonicalPath(bookPath), *startPage);
    }

    // Asks for the page the book was left on, if it still opens, as a link to it would show it.
    void ResumeWhereLeft() {
        const auto record = ResumeRecord();
        if (!record) return;
        const auto target = LoadResumeRecord(stateFolder, *record);
        if (!target || bookPages.opens == nullptr ||
            !bookPages.opens(bookPages.context, target->data(), target->size())) {
            return;
        }
        RequestPage(machine, *target);
        resumedAt = *target;
    }

    // Keeps the page shown, as the target of a link to it, for the next run of this book; the
    // start page is kept as no page.
    void KeepPageShown() {
        const PageHistory& history = machine.History;
        if (history.pages.empty() || history.shown >= history.pages.size()) return;
        const std::string_view name   = history.pages[history.shown].View();
        const std::string_view prefix = book::kPagePrefix;
        const std::string_view target =
            name.starts_with(prefix) ? name.substr(prefix.size()) : std::string_view();
        if (target.find('\n') != std::string_view::npos) return;
        const auto record = ResumeRecord();
        if (!record) return;
        const std::string failure = SaveResumeRecord(stateFolder, *record, target);
        if (!failure.empty()) {
            std::fprintf(stderr, "ctecka: cannot keep the page the book was left on: %s\n",
                         failure.c_str());
        }
    }

    void ToggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        FollowPlacement();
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
            ShowNotice(Translated("Screenshot not saved: no pictures folder"));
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
            ShowNotice(Translated("Screenshot not saved: ") + WhyNotSaved(failure));
            return;
        }
        ShowNotice(Translated("Saved ") + path.filename().string());
    }

    // ctecka --watch: the book's changes wake the event loop, and each page shown is watched.
    static constexpr Sint32 kBookChanged = 1;

    void StartLivePreview(const std::string& bookDirectory) {
        live = std::make_unique<LivePreview>(machine, wiring, bookDirectory, [] {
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
        UpdateLiveTitle();
    }

    void UpdateLiveTitle() {
        if (searchLine.IsOpen()) return;
        const std::string wanted = CurrentTitle();
        if (window != nullptr && wanted != shownTitle) SDL_SetWindowTitle(window, wanted.c_str());
        shownTitle = wanted;
    }

    // The book's name and, while it is watched, the note on its latest build or redraw.
    [[nodiscard]] std::string CurrentTitle() const {
        const std::string note = live ? live->TitleNote() : std::string();
        return note.empty() ? title : bookName + " - " + note + " - ctecka";
    }

    void ShowTitle() {
        shownTitle = CurrentTitle();
        if (window != nullptr) SDL_SetWindowTitle(window, shownTitle.c_str());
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
        if (showBy) {
            ShowWithFrame();
            return;
        }
        frame.Present(window);
    }

    // The frame is drawn into the hidden window's surface, then the window is shown and the
    // frame put on the screen right after: the first picture seen in it is that frame.
    void ShowWithFrame() {
        showBy.reset();
        const bool drawn = frame.Draw(window);
        SDL_ShowWindow(window);
        onScreen = true;
        // The surface is gone if the window's size changed on the way to the screen.
        if (!drawn || !FramePresenter::Put(window)) frame.Present(window);
        SDL_RaiseWindow(window);
        if (resumedAt)
            ShowNotice(Translated("Resumed at ") + Cp852ToUtf8(*std::exchange(resumedAt, {})));
    }

    void Hide() {
        SDL_HideWindow(window);
        onScreen = false;
        showBy.reset();
    }

    Machine& machine;
    Wiring& wiring;
    BookFileOpener bookFileOpener;
    BookPages bookPages;
    std::string bookPath;  // as given: a folder, an archive or a disk image
    std::string bookName;
    std::string title;
    std::string settingsFolder;
    std::string stateFolder;
    WindowPlacement placement;
    bool fullScreenAtShow = false;
    std::optional<WindowPlacement> keptPlacement;  // as opened with or last kept
    std::optional<Clock::time_point> keepPlacementAt;
    std::optional<Clock::time_point> noticeUntil;
    std::string nextBook;  // a book dropped on the window, to be run next
    BreakSignalWatcher breakWatcher;
    bool windowTried       = false;
    bool videoReady        = false;
    bool leftToProcessExit = false;  // see ShutDown
    SDL_Window* window     = nullptr;
    FramePresenter frame;
    bool onScreen = false;                    // shown by this host, and not hidden since
    std::optional<Clock::time_point> showBy;  // while it waits for its first frame
    bool graphicsShown   = false;
    bool redrawNeeded    = false;
    bool closing         = false;
    bool openingBookFile = false;
    bool dropNextText    = false;
    std::string recentText;
    std::unique_ptr<LivePreview> live;
    std::string watchAtNextPause;  // the folder of a dropped book to watch once it runs
    std::string shownTitle;
    SearchLine searchLine;
    SearchMatches matches;
    std::optional<std::string> searchWanted;  // a query to search for at the next wait
    bool copyWanted = false;                  // the page's text to the clipboard at the next wait
    std::optional<std::string> resumedAt;     // said in the title once the window is shown
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(Machine& served, Wiring& wired,
                                     const std::string& bookDirectory, WindowHostSetup setup) {
    return std::make_unique<SdlWindowHost>(served, wired, bookDirectory, setup);
}

}  // namespace ctecka
