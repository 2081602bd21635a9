#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ctecka::testing {

// An 8-bit RGB picture, row by row.
struct RgbPicture {
    int width  = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] const std::uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3];
    }
};

// A run of the reader in its window, started in the background.
class ReaderProcess {
  public:
    // Starts `program` with `arguments`; `environment` entries replace or (with an empty
    // value given as nullopt) remove variables of the test's own environment.
    ReaderProcess(const std::vector<std::string>& argv,
                  const std::map<std::string, std::optional<std::string>>& environment = {});
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&)            = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid; }
    // The exit code once the process has ended; nullopt if it is still running after
    // `timeout` (or ended by a signal).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    [[nodiscard]] std::string StandardError() const;
    [[nodiscard]] std::string StandardOutput() const;

  private:
    pid_t pid   = -1;
    bool reaped = false;
    std::optional<int> exitCode;
    std::filesystem::path outPath;
    std::filesystem::path errPath;
};

// Runs a command (argv[0] found on PATH) to its end; its standard output.
std::string RunTool(const std::vector<std::string>& argv);

// The visible top-level window of a process, waited for up to `timeout`; "" if none came.
std::string WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout);
// A visible window other than `other` whose name contains `name`; "" if none came within
// `timeout`.
std::string WaitForOtherWindowNamed(const std::string& name, const std::string& other,
                                    std::chrono::milliseconds timeout);

// The window's contents as the X server holds them, read with xwd.
std::optional<RgbPicture> CaptureWindow(const std::string& window);

// How long a window test waits for what it expects. Generous: the sanitizer build starts
// slowly, and start-up alone pauses for a second.
inline constexpr std::chrono::milliseconds kPatience{30000};

// The book most window tests read.
inline const std::filesystem::path kSampleBook =
    std::filesystem::path(CTECKA_SAMPLES) / "keys-alt-b-is-scan-0x30" / "book";

// The reader's headless screenshot of `book` after `keys`: the picture a window must show.
RgbPicture HeadlessPicture(const std::filesystem::path& book, const std::string& keys);

// The picture an XWD file holds (24-bit TrueColor, as a virtual X server has it).
std::optional<RgbPicture> ParseXwd(const std::string& bytes);

}  // namespace ctecka::testing
