/*
 * Runs a program in the background on an X server and reads back what its window shows, so that a
 * test can compare it with a headless rendering. ReaderProcess spawns the child with its output
 * sent to temporary files; its window is then found by polling xdotool or xwininfo, and the id
 * found is handed to further tools. CaptureWindow passes xwd's dump through ParseXwd, while
 * HeadlessPicture turns a PNG screenshot into the same RgbPicture form, so the two can be compared
 * byte by byte.
 */
#include "x11_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "hosts/png_file.h"
#include "support/run_process.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// Entries named in `changes` are dropped from the inherited environment first and those with a
// value are appended after, so no changed name appears twice. A nullopt value is never appended,
// which is how a variable gets removed.
std::vector<std::string> MergedEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (changes.find(name) == changes.end()) merged.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) merged.push_back(name + "=" + *value);
    }
    return merged;
}

// The pointers lead into `strings`, which must outlive them and stay unmodified. The closing null
// marks the end of the list for posix_spawnp.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// mkstemp creates the file as well as choosing its name, so the name is taken from then on; the
// descriptor is not needed, as the child opens the path itself.
fs::path TemporaryFile(const char* stem) {
    std::string path = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    const int fd     = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

// The first window that `search` lists, other than `other`.
std::string PollForWindow(const std::vector<std::string>& search, const std::string& other,
                          std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream found(RunTool(search));
        for (std::string window; std::getline(found, window);) {
            if (!window.empty() && window != other) return window;
        }
        // Checked after the search, so even a timeout of zero looks once.
        if (Clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast a byte of 0x80 or more could be sign-extended and overwrite the higher
        // bits. The caller makes sure that four bytes are there.
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// The shift that brings a colour mask's bits down to bit 0: 0xff00 gives 8. An empty mask gives 0
// instead of looping for ever.
int LowestBit(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

ReaderProcess::ReaderProcess(const std::vector<std::string>& argv,
                             const std::map<std::string, std::optional<std::string>>& environment)
    : outPath(TemporaryFile("ctecka-window-out")), errPath(TemporaryFile("ctecka-window-err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No O_CREAT here or below: both files exist already, made by TemporaryFile in the initialiser
    // list.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<std::string> args = argv;
    std::vector<std::string> env  = MergedEnvironment(environment);
    auto argPointers              = CStrings(args);
    auto envPointers              = CStrings(env);
    if (posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                     envPointers.data()) != 0) {
        // With -1, WaitForExit returns nullopt at once and the destructor signals nothing; kill
        // with a pid of -1 would reach every process it may signal.
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ReaderProcess::~ReaderProcess() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again. The
    // waitpid after the kill keeps a zombie from being left behind.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    fs::remove(outPath);
    fs::remove(errPath);
}

std::optional<int> ReaderProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid > 0 && !reaped) {
        int status       = 0;
        // WNOHANG returns 0 while the child runs, so the loop can watch the deadline too. A child
        // can be reaped only once, so the result is kept and later calls return it without
        // waiting.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
            break;
        }
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode;
}

std::string ReaderProcess::StandardError() const {
    return ReadWholeFile(errPath);
}
std::string ReaderProcess::StandardOutput() const {
    return ReadWholeFile(outPath);
}

std::string RunTool(const std::vector<std::string>& argv) {
    std::vector<std::string> resolved = argv;
    // A name with a slash is used as it is. Otherwise the first executable match in PATH order
    // wins, and a name found nowhere is passed on unchanged.
    if (resolved[0].find('/') == std::string::npos) {
        std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
        for (std::string dir; std::getline(path, dir, ':');) {
            if (access((fs::path(dir) / resolved[0]).c_str(), X_OK) == 0) {
                resolved[0] = (fs::path(dir) / resolved[0]).string();
                break;
            }
        }
    }
    return RunProcess(resolved).standardOutput;
}

std::string WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout) {
    return PollForWindow({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {},
                         timeout);
}

// SDL's message box names its window in a text encoding that xdotool cannot match, so the
// window tree is read from xwininfo, whose lines read: 0x800002 "name": (...) geometry.
std::string WaitForOtherWindowNamed(const std::string& name, const std::string& other,
                                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream tree(RunTool({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline(tree, line);) {
            // The name is looked for in the whole line, not just in the quoted title.
            if (line.find('"') == std::string::npos || line.find(name) == std::string::npos) {
                continue;
            }
            // stoul skips the indentation, accepts the 0x prefix and stops at the space after the
            // number. The id becomes decimal, 0x800002 turning into 8388610, the form xdotool
            // prints, so that it compares with `other`.
            const std::string id    = std::to_string(std::stoul(line, nullptr, 16));
            const std::string state = RunTool({"xwininfo", "-id", id});
            if (id != other && state.find("IsViewable") != std::string::npos) return id;
        }
        if (Clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<RgbPicture> CaptureWindow(const std::string& window) {
    // If xwd fails and prints nothing, ParseXwd finds too few bytes and the result is nullopt,
    // which callers can treat as not shown yet.
    return ParseXwd(RunTool({"xwd", "-silent", "-id", window}));
}

std::optional<RgbPicture> ParseXwd(const std::string& bytes) {
    // The header: 25 big-endian 32-bit fields, then the window name up to header_size.
    if (bytes.size() < 100) return std::nullopt;
    const auto field = [&](std::size_t index) { return BigEndian32(bytes, index * 4); };
    const std::uint32_t headerSize   = field(0);
    const bool zPixmap               = field(2) == 2;
    const std::uint32_t width        = field(4);
    const std::uint32_t height       = field(5);
    const bool mostSignificantFirst  = field(7) != 0;
    const std::uint32_t bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12);
    const std::uint32_t masks[3]     = {field(14), field(15), field(16)};
    const std::uint32_t colours      = field(19);
    // The pixels follow the header and a colour map of 12 bytes an entry: a 120-byte header with
    // 256 colours puts them at 120 + 3072 = 3192.
    const std::size_t pixels         = headerSize + colours * 12;
    if (!zPixmap || bitsPerPixel != 32 ||
        bytes.size() < pixels + static_cast<std::size_t>(bytesPerLine) * height) {
        return std::nullopt;
    }
    RgbPicture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, which may be more than width * 4 when they are padded.
            const std::size_t at = pixels + y * bytesPerLine + x * 4;
            std::uint32_t value  = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto byte = static_cast<unsigned char>(bytes[at + i]);
                // Both byte orders end in the same number: bytes 11 22 33 44 give 0x11223344 most
                // significant first, and 44 33 22 11 give it the other way round.
                value           = mostSignificantFirst ? (value << 8) | byte
                                                       : value | (std::uint32_t{byte} << (8 * i));
            }
            for (const std::uint32_t mask : masks) {
                // With a mask of 0xff00, the value 0x336699 leaves 0x6600, shifted by 8 to 0x66.
                // The masks are taken in the order red, green, blue, as RgbPicture stores them.
                picture.rgb.push_back(static_cast<std::uint8_t>((value & mask) >> LowestBit(mask)));
            }
        }
    }
    return picture;
}

RgbPicture HeadlessPicture(const std::filesystem::path& book, const std::string& keys) {
    // Named by process: the window tests run under several surfaces side by side.
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() /
        ("ctecka-window-expected-" + std::to_string(getpid()) + ".png");
    const ProcessResult run =
        RunProcess({CTECKA_BINARY, "--headless", "--keys", keys, "--screenshot", shot, book});
    // EXPECT records a failure without stopping, so a picture is returned even then, and the
    // comparison that follows may fail as well.
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    RgbaImage image;
    EXPECT_EQ(ReadRgbaPng(shot, image), "");
    std::filesystem::remove(shot);
    RgbPicture picture{image.width, image.height, {}};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // The end of the range is exclusive, so three bytes are copied and the alpha at i + 3 is
        // left out.
        picture.rgb.insert(picture.rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
    }
    return picture;
}

}  // namespace ctecka::testing
