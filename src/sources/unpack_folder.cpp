#include "sources/unpack_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "output/whole_file.h"
#include "runtime/shown_text.h"

namespace ctecka::sources {
namespace {

constexpr std::size_t kMostSkippedNoted = 20;
// Far beyond any DOS path (64 bytes), and short enough that no walk of the folder goes deep.
constexpr std::size_t kLongestName = 1024;
constexpr std::size_t kMostParts   = 32;

bool IsDriveLetter(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

std::string InMiB(std::uint64_t bytes) {
    return std::to_string(bytes / kMiB) + " MiB";
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Make(std::string& error) {
    const char* tmp     = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
    pattern += "/ctecka-unpacked-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder to unpack into: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the folder to unpack into: " + std::string(std::strerror(errno));
        rmdir(pattern.c_str());
        return std::nullopt;
    }
    PrivateFolder folder(std::move(pattern), fd);
    folder.Watch();
    return folder;
}

// The watcher is a shell that ignores the signals a terminal sends its whole group, reads its
// standard input, the pipe, to its end, and removes the folder. The pipe ends when this
// process closes it or ends; nothing else holds its writing end, which no program started
// from here inherits. Without a watcher the folder is still removed at a normal end.
void PrivateFolder::Watch() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string script =
        "trap '' HUP INT QUIT TERM; while read -r _; do :; done; rm -rf -- \"$1\"";
    std::vector<char*> args = {const_cast<char*>("sh"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>("sh"),
                               path.data(),
                               nullptr};
    char* noEnvironment[]   = {nullptr};
    pid_t pid               = -1;
    const int failed = posix_spawn(&pid, "/bin/sh", &actions, nullptr, args.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (failed != 0) {
        close(ends[1]);
        return;
    }
    watchPipe = ends[1];
    watcher   = pid;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      watchPipe(std::exchange(other.watchPipe, -1)),
      watcher(std::exchange(other.watcher, -1)) {
    other.path.clear();
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    std::swap(path, other.path);
    std::swap(fd, other.fd);
    std::swap(watchPipe, other.watchPipe);
    std::swap(watcher, other.watcher);
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (fd >= 0) close(fd);
    if (!path.empty()) {
        // Links are removed as themselves, never followed; the folder only ever holds folders
        // and regular files anyway.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    if (watchPipe >= 0) close(watchPipe);
    if (watcher > 0) {
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<std::vector<std::string>> EntryParts(std::string_view name) {
    if (name.starts_with('/') || name.starts_with('\\')) return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            endPart();
        } else {
            part.push_back(c);
        }
    }
    endPart();
    if (!parts.empty() && IsDriveLetter(parts.front())) return std::nullopt;
    for (const std::string& each : parts) {
        if (each == "..") return std::nullopt;
    }
    return parts;
}

UnpackTarget::~UnpackTarget() {
    if (file >= 0) close(file);
}

bool UnpackTarget::CountEntry(std::string_view name) {
    if (!error.empty()) return false;
    if (++entries > limits.entries) {
        Stop("more than " + std::to_string(limits.entries) + " entries, at " + ShownName(name),
             true);
        return false;
    }
    return true;
}

void UnpackTarget::Skip(std::string_view name, std::string_view why) {
    if (skipped.size() < kMostSkippedNoted) {
        skipped.push_back(ShownName(name) + " (" + std::string(why) + ")");
    }
}

void UnpackTarget::Stop(std::string message, bool pastLimit) {
    if (!error.empty()) return;
    error     = std::move(message);
    overLimit = pastLimit;
}

// An O_DIRECTORY descriptor of the folder of the first `count` parts, made where missing. Every
// step is opened with O_NOFOLLOW beneath the one before: nothing but a folder made here is
// ever entered. -1 when one of them is not a folder.
int UnpackTarget::OpenFolderOf(const std::vector<std::string>& parts, std::size_t count) {
    int folder = dup(root);
    for (std::size_t i = 0; i < count && folder >= 0; ++i) {
        const char* part = parts[i].c_str();
        if (mkdirat(folder, part, 0700) != 0 && errno != EEXIST) {
            close(folder);
            return -1;
        }
        const int next = openat(folder, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    return folder;
}

std::optional<std::vector<std::string>> UnpackTarget::PartsToUnpack(std::string_view name) {
    if (!CountEntry(name)) return std::nullopt;
    auto parts = EntryParts(name);
    if (!parts) {
        Skip(name, "leads out of the book");
    } else if (name.size() > kLongestName || parts->size() > kMostParts) {
        Skip(name, "too long a name");
        parts.reset();
    }
    return parts;
}

void UnpackTarget::SkipFailed(std::string_view name) {
    Skip(name, std::string("cannot be made: ") + std::strerror(errno));
}

bool UnpackTarget::AddFolder(std::string_view name) {
    const auto parts = PartsToUnpack(name);
    if (!parts) return false;
    const int folder = OpenFolderOf(*parts, parts->size());
    if (folder < 0) {
        SkipFailed(name);
        return false;
    }
    close(folder);
    return true;
}

bool UnpackTarget::StartFile(std::string_view name) {
    const auto parts = PartsToUnpack(name);
    if (!parts) return false;
    if (parts->empty()) {
        Skip(name, "no name");
        return false;
    }
    const int folder = OpenFolderOf(*parts, parts->size() - 1);
    if (folder < 0) {
        SkipFailed(name);
        return false;
    }
    const char* leaf  = parts->back().c_str();
    constexpr int how = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    file              = openat(folder, leaf, how, 0600);
    // A later entry of the same name takes the place of the earlier one, as unpacking would.
    if (file < 0 && errno == EEXIST && unlinkat(folder, leaf, 0) == 0) {
        file = openat(folder, leaf, how, 0600);
    }
    if (file < 0) SkipFailed(name);
    close(folder);
    if (file < 0) return false;
    fileName  = std::string(name);
    fileBytes = 0;
    return true;
}

bool UnpackTarget::Write(const char* data, std::size_t size) {
    if (file < 0 || !error.empty()) return false;
    fileBytes += size;
    bookBytes += size;
    if (fileBytes > limits.fileBytes) {
        Stop(ShownName(fileName) + " unpacks to more than " + InMiB(limits.fileBytes) +
                 " (--unpack-file-limit raises the limit)",
             true);
        return false;
    }
    if (bookBytes > limits.bookBytes) {
        Stop("the book unpacks to more than " + InMiB(limits.bookBytes) +
                 " (--unpack-limit raises the limit)",
             true);
        return false;
    }
    if (!output::WriteAll(file, std::string_view(data, size))) {
        Fail("cannot unpack " + ShownName(fileName) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool UnpackTarget::EndFile() {
    if (file < 0) return false;
    const bool closed = close(file) == 0;
    file              = -1;
    if (!closed) Fail("cannot unpack " + ShownName(fileName) + ": " + std::strerror(errno));
    return closed && error.empty();
}

std::string ShownName(std::string_view name) {
    return ShownText(name);
}

}  // namespace ctecka::sources
