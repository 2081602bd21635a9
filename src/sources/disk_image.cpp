#include "sources/disk_image.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "l10n/translate.h"
#include "runtime/cp852.h"

extern char** environ;

namespace ctecka::sources {
namespace {

constexpr std::size_t kSector = 512;
// The descriptors the image and mtools' settings have in an mtools process.
constexpr int kImageFd    = 10;
constexpr int kSettingsFd = 11;
// Short names are read in code page 852, the code page of the books; no check of the geometry
// stands between an odd image and its files.
constexpr std::string_view kSettings    = "default_codepage=852\nmtools_skip_check=1\n";
constexpr std::size_t kMostListingBytes = 32 * kMiB;

std::uint32_t Little32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsPowerOfTwo(unsigned value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// A FAT boot sector: a jump, a sector size, a cluster size, reserved sectors and FATs that a
// FAT file system can have.
bool IsFatBootSector(const std::array<std::uint8_t, kSector>& sector) {
    const unsigned sectorBytes = sector[11] | unsigned{sector[12]} << 8;
    const unsigned reserved    = sector[14] | unsigned{sector[15]} << 8;
    return (sector[0] == 0xEB || sector[0] == 0xE9) && sectorBytes >= 512 && sectorBytes <= 4096 &&
           IsPowerOfTwo(sectorBytes) && IsPowerOfTwo(sector[13]) && reserved > 0 &&
           sector[16] >= 1 && sector[16] <= 2 && (sector[21] == 0xF0 || sector[21] >= 0xF8);
}

bool IsFatPartitionType(std::uint8_t type) {
    switch (type & 0xEF) {  // the hidden kinds (0x11, 0x14, ...) as the plain ones
        case 0x01:
        case 0x04:
        case 0x06:
        case 0x0B:
        case 0x0C:
        case 0x0E:
            return true;
        default:
            return false;
    }
}

// A descriptor holding mtools' settings, or -1.
int SettingsFile() {
    const int fd = memfd_create("mtools-settings", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, kSettings.data(), kSettings.size()) != static_cast<ssize_t>(kSettings.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// One mtools process, its standard output a pipe that this side reads.
struct Tool {
    pid_t pid  = -1;
    int output = -1;
};

Tool StartTool(const std::vector<std::string>& argv, int imageFd, int settingsFd) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, imageFd, kImageFd);
    posix_spawn_file_actions_adddup2(&actions, settingsFd, kSettingsFd);
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "HOME=/nonexistent",
                                            "MTOOLSRC=/dev/fd/" + std::to_string(kSettingsFd)};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> args, env;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    for (const std::string& each : environment) env.push_back(const_cast<char*>(each.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    Tool tool;
    const int failed = posix_spawnp(&tool.pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed != 0) {
        close(pipeFds[0]);
        errno = failed;
        return {};
    }
    tool.output = pipeFds[0];
    return tool;
}

// Ends the tool (killing it when `stop`) and tells whether it exited with 0.
bool FinishTool(Tool& tool, bool stop) {
    if (tool.output >= 0) close(tool.output);
    if (stop) kill(tool.pid, SIGKILL);
    int status = 0;
    while (waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !stop && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Drive(std::uint64_t offset) {
    std::string image = "/dev/fd/" + std::to_string(kImageFd);
    if (offset != 0) image += "@@" + std::to_string(offset);
    return image;
}

// The listing of every file and folder, one "::/PATH" a line, folders ending in "/"; nullopt
// with `error` set when there is none.
std::optional<std::string> ListImage(const std::string& drive, int imageFd, int settingsFd,
                                     std::string& error) {
    Tool tool = StartTool({"mdir", "-/", "-b", "-a", "-i", drive, "::/"}, imageFd, settingsFd);
    error     = Translated("damaged disk image: mtools (mdir) cannot list its files");
    if (tool.pid < 0) {
        error = Filled(Translated("cannot run mdir of mtools, which reads disk images: %s"),
                       std::strerror(errno));
        return std::nullopt;
    }
    std::string listing;
    std::array<char, 65536> chunk{};
    ssize_t got = 0;
    while ((got = read(tool.output, chunk.data(), chunk.size())) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || listing.size() > kMostListingBytes)
            return FinishTool(tool, true), std::nullopt;
        listing.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (!FinishTool(tool, false)) return std::nullopt;
    return listing;
}

// The name a file of the image is given in the book: its code page 852 spelling where every
// character has one, else the UTF-8 that mtools gave.
std::string BookName(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::optional<char32_t> character = DecodeUtf8(utf8, at);
        const auto byte = character ? UnicodeToCp852(*character) : std::nullopt;
        if (!byte) return std::string(utf8);
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

// `path` as mtools reads a name that is no pattern: a long name may hold "[" and "]", which
// mtools would take for a set of characters, and match another file with.
std::string Literally(std::string_view path) {
    std::string literal;
    for (const char c : path) {
        if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') literal += '\\';
        literal += c;
    }
    return literal;
}

void CopyFile(const std::string& drive, const std::string& path, int imageFd, int settingsFd,
              UnpackTarget& target) {
    if (!target.StartFile(BookName(path))) return;
    Tool tool = StartTool({"mtype", "-i", drive, "::/" + Literally(path)}, imageFd, settingsFd);
    if (tool.pid < 0) {
        target.EndFile();
        return target.Fail(Filled(Translated("cannot run mtype: %s"), std::strerror(errno)));
    }
    std::array<char, 65536> chunk{};
    ssize_t got = 0;
    bool going  = true;
    while (going && (got = read(tool.output, chunk.data(), chunk.size())) != 0) {
        if (got < 0 && errno == EINTR) continue;
        going = got > 0 && target.Write(chunk.data(), static_cast<std::size_t>(got));
    }
    target.EndFile();
    const bool exited = FinishTool(tool, !going);
    if (!exited) {
        target.Fail(
            Filled(Translated("damaged disk image: cannot read %s"), ShownName(path).c_str()));
    }
}

}  // namespace

std::vector<std::uint64_t> FatFileSystems(int fd) {
    std::array<std::uint8_t, kSector> sector{};
    if (pread(fd, sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size())) {
        return {};
    }
    if (IsFatBootSector(sector)) return {0};
    if (sector[510] != 0x55 || sector[511] != 0xAA) return {};
    std::vector<std::uint64_t> starts;
    for (std::size_t entry = 446; entry < 510; entry += 16) {
        const std::uint64_t first = Little32(&sector[entry + 8]);
        if (IsFatPartitionType(sector[entry + 4]) && first != 0) starts.push_back(first * kSector);
    }
    return starts;
}

void UnpackDiskImage(int fd, std::uint64_t offset, UnpackTarget& target) {
    const int settings = SettingsFile();
    if (settings < 0) return target.Fail(Translated("cannot pass settings to mtools"));
    const std::string drive = Drive(offset);
    std::string error;
    const std::optional<std::string> listing = ListImage(drive, fd, settings, error);
    if (!listing) {
        close(settings);
        return target.Fail(error);
    }
    std::string_view lines = *listing;
    while (!lines.empty() && target.Error().empty() && !target.Finished()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        if (!line.starts_with("::/") || line.size() == 3) continue;
        line.remove_prefix(3);
        if (line.ends_with('/')) {
            target.AddFolder(BookName(line));
        } else {
            CopyFile(drive, std::string(line), fd, settings, target);
        }
    }
    close(settings);
}

}  // namespace ctecka::sources
