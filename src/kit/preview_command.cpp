// ctecka-kit preview: a source folder built, shown in the reader's window and built again at
// every save.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "hosts/window/book_watch.h"
#include "hosts/window/preview_status.h"
#include "kit/authoring/build_settings.h"
#include "kit/authoring/preview_build.h"
#include "kit/kit_command.h"
#include "kit/make/own_file.h"
#include "output/whole_file.h"
#include "runtime/book_layout.h"
#include "runtime/descriptor.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

// Keeps a book built from its sources while the reader shows it. Preview::Run builds once, starts
// the watch on the source folder and the reader as a child process, and then stays in Follow until
// the reader ends. Follow sleeps in one poll on two descriptors: an eventfd the watch writes to,
// and a signalfd for stop signals and ended children. Builds run as child processes too, one at a
// time, and a failed one leaves a note in the book folder for the window's title. Signals have to
// be blocked before the first child starts.
extern char** environ;

namespace fs = std::filesystem;

namespace ctecka::kit {
namespace {

using Clock = SaveBurst::Clock;
using std::chrono::milliseconds;

// An editor's save is a burst of a few events within a millisecond or two; a folder copied in
// takes longer, and the build then starts at most kLongestBurst after its first file.
constexpr auto kQuietAfterSave = milliseconds(25);
constexpr auto kLongestBurst   = milliseconds(150);

struct PreviewOptions {
    std::string source;
    std::string book;
};

// readlink adds no terminating zero, so the string is made from the length it returns. Empty when
// the link cannot be read.
std::string ProgramPath() {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    return length > 0 ? std::string(self.data(), static_cast<std::size_t>(length)) : std::string();
}

// The book the settings file names, as build takes it; empty when it names none (build then
// says why).
std::string BookOfSettings(const std::string& source) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadOwnFile((fs::path(source) / kBuildSettingsName).string(), bytes, error)) return {};
    const BuildSettings settings =
        ParseBuildSettings({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!settings.errors.empty() || settings.book.empty()) return {};
    // The name is taken relative to the source folder: "../prvni.book" in knihy/prvni gives
    // knihy/prvni.book. An absolute path in the settings replaces the source folder altogether.
    return (fs::path(source) / settings.book).lexically_normal().string();
}

// The children start with no signal blocked: Ctrl+C reaches them as it reaches the preview.
struct ChildSetup {
    // Both objects need init and destroy in pairs, which the constructor and destructor see to;
    // that is also why copying is ruled out.
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t files{};
    ChildSetup() {
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        // Without this flag the mask set above would be ignored, and the child would inherit the
        // signals that BlockSignals blocks.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_init(&files);
    }
    ~ChildSetup() {
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }
    ChildSetup(const ChildSetup&)            = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;
};

// Starts `argv` (no shell); -1 with errno set when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, ChildSetup& setup) {
    std::vector<char*> pointers;
    // The pointers lead into `argv`, which must stay unchanged until the call returns. The
    // const_cast is there for posix_spawn's parameter type.
    for (const std::string& each : argv) pointers.push_back(const_cast<char*>(each.c_str()));
    // The list of arguments has to end with a null pointer.
    pointers.push_back(nullptr);
    pid_t pid = -1;
    // pointers[0] is used as a path and not looked up in PATH, so `argv` must not be empty and its
    // first entry has to be the program's path.
    const int started =
        posix_spawn(&pid, pointers[0], &setup.files, &setup.attributes, pointers.data(), environ);
    if (started != 0) {
        // posix_spawn returns the error number and need not set errno; callers read errno, so it
        // is copied.
        errno = started;
        return -1;
    }
    return pid;
}

// As a shell counts: exit code 3 stays 3, and a child ended by SIGTERM, signal 15, gives 143.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

struct BuildResult {
    int code = 0;
    std::string messages;  // standard output and error together, as they came
};

class Preview {
  public:
    explicit Preview(PreviewOptions given) : options(std::move(given)) {}

    // Each step needs the one before: the book's name for the build's arguments, blocked signals
    // before the first child, and the eventfd before the watch that writes to it.
    int Run() {
        if (options.book.empty()) options.book = BookOfSettings(options.source);
        // The reader beside the kit, as the kit's other files are found.
        const std::string kit = ProgramPath();
        reader                = (fs::path(kit).parent_path() / "ctecka").string();
        if (::access(reader.c_str(), X_OK) != 0) {
            std::cerr << "ctecka-kit preview: "
                      << Filled(Translated("the reader %s cannot be started: %s"),
                                ShownText(reader, std::string::npos).c_str(), std::strerror(errno))
                      << "\n";
            return kNoInput;
        }
        buildArguments = {kit, "build", options.source};
        // With no book known, the build runs all the same, so that its own message tells the user
        // why.
        if (!options.book.empty()) buildArguments.push_back(options.book);

        // From here on a stop signal waits in the signalfd until Follow reads it, even if it comes
        // during the first build.
        if (!BlockSignals()) return Failed("cannot wait for signals");
        const BuildResult first = Build();
        // The settings name no book, or the book cannot be made: as build ends.
        if (options.book.empty() || first.code == kUsageError || first.code == kOutputError) {
            return first.code;
        }
        // A failed first build is no reason to stop when an earlier one left a start page: the
        // reader shows that book and the title tells of the error.
        if (first.code != 0 && !HoldsStartPage()) {
            std::cerr << "ctecka-kit preview: "
                      << Translated("the book was never built: mend the source and try again")
                      << "\n";
            return first.code;
        }
        NoteBuild(first);

        woken = Descriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        // The callback only raises the counter to wake the poll; the changes themselves are
        // collected in Follow. `woken` is a member, so it outlives the watch.
        BookWatch watch(options.source, [this] {
            const std::uint64_t one = 1;
            (void)!::write(woken.Get(), &one, sizeof one);
        });
        if (!watch.Error().empty()) return Failed(watch.Error());

        // No file actions are added, so the reader keeps the preview's own output and error
        // streams.
        ChildSetup setup;
        readerPid = Spawn({reader, "--watch", options.book}, setup);
        if (readerPid < 0) return Failed("cannot start " + reader + ": " + std::strerror(errno));
        const int code = Follow(watch);
        RemoveNote();
        return code;
    }

  private:
    int Failed(const std::string& why) {
        std::cerr << "ctecka-kit preview: " << why << "\n";
        RemoveNote();
        return 1;
    }

    // A signalfd delivers only signals that are blocked, otherwise their usual action would come
    // first. SIGCHLD is among them so that the reader's end wakes the poll.
    bool BlockSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int each : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, each);
        if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
        signals = Descriptor(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
        return signals.Get() >= 0;
    }

    // Until the reader ends: each burst of saves builds the book again.
    int Follow(BookWatch& watch) {
        SaveBurst burst(kQuietAfterSave, kLongestBurst);
        for (;;) {
            // Without a pending save the poll waits with no time limit; only an event can end it.
            int timeout = -1;
            if (const auto due = burst.Due()) {
                // Rounded up, because poll counts whole milliseconds: 0.4 ms left would become 0
                // and the loop would spin until the time came. A time already past gives 0, not a
                // negative number, which would mean waiting for ever.
                const auto left = std::chrono::ceil<milliseconds>(*due - Clock::now()).count();
                timeout         = static_cast<int>(std::max<long long>(0, left));
            }
            std::array<pollfd, 2> waits{{{woken.Get(), POLLIN, 0}, {signals.Get(), POLLIN, 0}}};
            // An interrupted poll is no failure: `revents` still holds its zeros and the loop goes
            // round again. On a real failure the reader is stopped and waited for, so it does not
            // outlive the preview.
            if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
                const std::string why = std::strerror(errno);
                ::kill(readerPid, SIGINT);
                ::waitpid(readerPid, nullptr, 0);
                return Failed("cannot wait: " + why);
            }
            if ((waits[0].revents & POLLIN) != 0) {
                // Reading sets the counter back to 0. It comes before TakeChanges, so that a
                // change arriving in between wakes the next poll and is not lost.
                std::uint64_t count = 0;
                (void)!::read(woken.Get(), &count, sizeof count);
                for (const std::string& key : watch.TakeChanges()) {
                    if (ChangesTheBook(key)) burst.Changed(Clock::now());
                }
            }
            // Looked at before the build, so that no book is built for a reader that has ended.
            if ((waits[1].revents & POLLIN) != 0) {
                if (const auto ended = TakeSignals()) return *ended;
            }
            // The build holds up this loop until it is done. Saves made meanwhile wait in the
            // watch and signals in the signalfd, both seen on the next round.
            if (burst.Take(Clock::now())) NoteBuild(Build());
        }
    }

    // The exit code once the reader has ended, or none while it runs.
    std::optional<int> TakeSignals() {
        signalfd_siginfo info{};
        // Emptied until the read fails, which it does at once as the descriptor does not block.
        // SIGCHLD is passed over here because finished builds raise it too; the waitpid below
        // finds out whether it was the reader.
        while (::read(signals.Get(), &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGCHLD) continue;
            // Ctrl+C or a request to stop: the reader ends as on its own break, and then the
            // preview.
            if (stopSignal == 0) stopSignal = static_cast<int>(info.ssi_signo);
            ::kill(readerPid, SIGINT);
        }
        int status = 0;
        // WNOHANG makes this a question and not a wait. Once it has reaped the reader, `readerPid`
        // must not be signalled again, so the loop in Follow ends with the code returned here.
        if (::waitpid(readerPid, &status, WNOHANG) != readerPid) return std::nullopt;
        // The first stop signal decides the code, whatever the reader itself returned: Ctrl+C is
        // signal 2 and gives 130.
        if (stopSignal != 0) return 128 + stopSignal;
        return ExitCodeOf(status);
    }

    // Runs build as `ctecka-kit build` runs it, its messages passed on and kept.
    BuildResult Build() {
        BuildResult result;
        std::array<int, 2> pipe{-1, -1};
        if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
            return {1, std::string("cannot build: ") + std::strerror(errno)};
        }
        Descriptor readEnd(pipe[0]);
        ChildSetup setup;
        // Standard output and error share one pipe, which keeps the messages in the order they
        // were written. The pipe itself is closed in the child by O_CLOEXEC; the copies made here
        // stay open.
        posix_spawn_file_actions_adddup2(&setup.files, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.files, pipe[1], STDERR_FILENO);
        // The preview's own writing end is closed right after the start, or the loop below would
        // never see the end of the pipe.
        const pid_t pid = Spawn(buildArguments, setup);
        ::close(pipe[1]);
        if (pid < 0) return {1, std::string("cannot build: ") + std::strerror(errno)};
        std::array<char, 4096> buffer{};
        for (;;) {
            // Read to the end before the child is waited for: a build with more messages than the
            // pipe holds would otherwise block, and both would wait for each other.
            const ssize_t got = ::read(readEnd.Get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            result.messages.append(buffer.data(), static_cast<std::size_t>(got));
            std::cerr.write(buffer.data(), got);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.code = ExitCodeOf(status);
        return result;
    }

    // The start page is taken as the sign of an earlier build that the reader can open.
    bool HoldsStartPage() const {
        std::error_code error;
        return fs::exists(fs::path(options.book) / book::kStartFile, error);
    }

    // The window's title follows the build: its first error while it fails, nothing once it
    // is built.
    void NoteBuild(const BuildResult& build) {
        if (build.code == 0) {
            RemoveNote();
            return;
        }
        // Reduced to one line, as it has to fit a window title; the full messages have already
        // gone to standard error.
        const std::string note = Translated("Build failed: ") + BuildFailureLine(build.messages);
        const Descriptor folder(::open(options.book.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string error =
            folder.Get() < 0 ? std::strerror(errno)
                             : output::WriteWholeFile(folder.Get(), kPreviewStatusName, 0644,
                                                      note + "\n", output::Sync::WithTheFolder);
        // A note that cannot be written is reported but does not end the preview.
        if (!error.empty()) {
            std::cerr << "ctecka-kit preview: " << options.book << "/" << kPreviewStatusName << ": "
                      << error << "\n";
        }
        // Set even when the write failed: RemoveNote ignores a file that is not there, so one try
        // too many does no harm.
        noted = true;
    }

    void RemoveNote() {
        // The exchange clears the flag, so further calls do nothing until a build fails again. An
        // empty book name would turn the path into one relative to the current folder.
        if (!std::exchange(noted, false) || options.book.empty()) return;
        std::error_code error;
        fs::remove(fs::path(options.book) / kPreviewStatusName, error);
    }

    PreviewOptions options;
    std::string reader;
    std::vector<std::string> buildArguments;
    Descriptor woken;
    Descriptor signals;
    pid_t readerPid = -1;
    // The first stop signal received, or 0 while there has been none.
    int stopSignal  = 0;
    bool noted      = true;  // a note of an earlier preview may be there still
};

}  // namespace

std::function<int()> SetUpPreview(CLI::App& command) {
    auto options = std::make_shared<PreviewOptions>();
    command.add_option("SOURCE", options->source, "The source folder")->required();
    command.add_option("BOOK", options->book,
                       "The book folder to build and show; without it, the book of the "
                       "source's ctecka-kit.ini");
    command.footer(
        "Builds the source as `build` does and opens the book in the reader's window\n"
        "(ctecka --watch): each save in the source folder, in new folders too, builds it\n"
        "again, and the window shows the page again at once. A build that fails says why in\n"
        "the window's title and leaves the page shown as it was; build's messages go to\n"
        "standard error. Closing the window ends the preview; Ctrl+C ends both.\n"
        "Exit status: the reader's (0 when the window is closed); 130 on Ctrl+C; build's when\n"
        "the book cannot be built the first time.");
    // The Preview is made when the command runs, not here, because the options are still empty
    // until the command line has been parsed.
    return [options]() { return Preview(*options).Run(); };
}

}  // namespace ctecka::kit
