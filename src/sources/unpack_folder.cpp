/*
 * Writes the entries of an archive or image as files and folders beneath a private temporary
 * folder, going down from its descriptor one part at a time without following links. The same
 * entries are read twice: the first reading makes empty files and records the names, then
 * UnpackOnly chooses a folder and the second reading fills the files in it. A file takes
 * StartFile, any number of Write calls and EndFile, which share one open descriptor and the byte
 * counts. The first error is kept and makes later calls refuse. The private folder is removed by
 * its owner's destructor, or by a watcher process when the owner is killed.
 */
#include "sources/unpack_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "l10n/translate.h"
#include "output/whole_file.h"
#include "runtime/shown_text.h"

namespace ctecka::sources {
namespace {

// Skip drops further notes past this number, so the notes do not tell how many entries were left
// out.
constexpr std::size_t kMostSkippedNoted = 20;
// Far beyond any DOS path (64 bytes), and short enough that no walk of the folder goes deep.
constexpr std::size_t kLongestName = 1024;
constexpr std::size_t kMostParts   = 32;

// True for "C:" and for "C:GAME" alike, as nothing after the colon is looked at.
bool IsDriveLetter(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

std::string InMiB(std::uint64_t bytes) {
    return std::to_string(bytes / kMiB) + " MiB";
}

// The text of a small file of /proc (its first KiB); "" when it cannot be read.
std::string ReadStat(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::array<char, 1024> text{};
    const ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    return got > 0 ? std::string(text.data(), static_cast<std::size_t>(got)) : std::string();
}

constexpr std::string_view kFolderPrefix = "ctecka-unpacked-";

// When the process `pid` started, in clock ticks since the boot, as /proc shows it: with its
// number, it names one process, whatever number is used again later. "" when there is none.
std::string StartTimeOf(pid_t pid) {
    const std::string stat = ReadStat("/proc/" + std::to_string(pid) + "/stat");
    // After the name in parentheses, which may hold anything: the state, then 18 fields more.
    std::size_t at = stat.rfind(')');
    // The first space found stands before field 3, the state, and the twentieth before field 22,
    // the start time.
    for (int field = 0; field < 20 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string::npos) return {};
    const std::size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? end : end - at - 1);
}

// Whether the run that made a private folder named PREFIX<pid>-<start>-XXXXXX is gone.
bool OwnerIsGone(std::string_view name) {
    name.remove_prefix(kFolderPrefix.size());
    const std::size_t dash = name.find('-');
    const std::size_t next = dash == std::string_view::npos ? dash : name.find('-', dash + 1);
    if (next == std::string_view::npos) return false;
    const std::string pidText(name.substr(0, dash));
    const std::string_view start = name.substr(dash + 1, next - dash - 1);
    // Nine digits fit an int, so stoi below cannot throw.
    if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos ||
        pidText.size() > 9) {
        return false;
    }
    const auto pid = static_cast<pid_t>(std::stoi(pidText));
    // An unused number gives "", a number used again gives another time; both differ from `start`.
    if (start != "0") return StartTimeOf(pid) != start;
    // Signal 0 only asks whether the process exists; a refusal for lack of permission means that
    // it does.
    return kill(pid, 0) != 0 && errno == ESRCH;  // no /proc when it was made
}

// Removes the private folders under `tmp` that runs of this user left when they were killed
// together with their watcher.
void RemoveStaleFolders(const std::string& tmp) {
    const int fd = open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // From here closedir closes `fd` as well; it is closed by hand only when fdopendir failed and
    // did not take it over.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return;
    }
    // Collected first and removed after the loop, so that the folder is not changed while readdir
    // goes through it.
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name.starts_with(kFolderPrefix) &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == geteuid() && OwnerIsGone(name)) {
            stale.emplace_back(name);
        }
    }
    for (const std::string& name : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(tmp + "/" + name, ignored);
    }
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Make(std::string& error) {
    const char* tmp       = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives way to /tmp.
    const std::string dir = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
    RemoveStaleFolders(dir);
    const std::string start = StartTimeOf(getpid());
    // A start of "0" stands for an unknown one and makes OwnerIsGone go by the process number
    // alone.
    std::string pattern = dir + "/" + std::string(kFolderPrefix) + std::to_string(getpid()) + "-" +
                          (start.empty() ? "0" : start) + "-XXXXXX";
    // Fills in the XXXXXX in place, so `pattern` is the real path afterwards, and makes the folder
    // for this user alone.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = Filled(Translated("cannot make a folder to unpack into: %s"), std::strerror(errno));
        return std::nullopt;
    }
    const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error =
            Filled(Translated("cannot open the folder to unpack into: %s"), std::strerror(errno));
        // No PrivateFolder owns the folder yet, so it is removed here; it is still empty.
        rmdir(pattern.c_str());
        return std::nullopt;
    }
    PrivateFolder folder(std::move(pattern), fd);
    folder.Watch();
    return folder;
}

// The watcher is a shell in a session of its own, so that a signal to the whole process group
// (a terminal's, `timeout -s KILL`) does not reach it, and it ignores the signals a terminal
// sends besides. It reads its standard input, the pipe, to its end, and removes the folder.
// The pipe ends when this process closes it or ends; nothing else holds its writing end, which
// no program started from here inherits. Without a watcher, or with the watcher killed too, the
// folder is still removed at a normal end, or by the next run that unpacks (its name holds the
// process it belongs to).
void PrivateFolder::Watch() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as standard input stays open in the shell, while both original ends close
    // there on exec. Were the writing end to stay open in the shell, its read would never come to
    // an end.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string script =
        "trap '' HUP INT QUIT TERM; while read -r _; do :; done; rm -rf -- \"$1\"";
    // After the script come $0 ("sh") and $1, the folder. Passed as an argument, a path with
    // spaces or quotes needs no escaping.
    std::vector<char*> args = {const_cast<char*>("sh"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>("sh"),
                               path.data(),
                               nullptr};
    char* noEnvironment[]   = {nullptr};
    pid_t pid               = -1;
    const int failed =
        posix_spawn(&pid, "/bin/sh", &actions, &attributes, args.data(), noEnvironment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (failed != 0) {
        close(ends[1]);
        return;
    }
    // Kept open as long as the folder is in use: closing it is what sets the watcher to work.
    watchPipe = ends[1];
    watcher   = pid;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      watchPipe(std::exchange(other.watchPipe, -1)),
      watcher(std::exchange(other.watcher, -1)) {
    // A moved-from string need not be empty, and a path left here would make the destructor of
    // `other` remove the folder now owned by this object.
    other.path.clear();
}

// Swaps, so the folder held before is not removed here but when `other` is destroyed.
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
    // The pipe must be closed before the wait, or the watcher would read on and waitpid never
    // return. With the folder already removed, its own rm normally finds nothing left to do.
    if (watchPipe >= 0) close(watchPipe);
    if (watcher > 0) {
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Splits at both kinds of slash and drops empty parts and ".": "A\B/./C" gives A, B, C. An empty
// list, as from "" or ".", means the top folder itself; nullopt means a name that is refused.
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
    // Refused wherever it stands, even in "A/../B", which would end up inside.
    for (const std::string& each : parts) {
        if (each == "..") return std::nullopt;
    }
    return parts;
}

UnpackTarget::~UnpackTarget() {
    if (file >= 0) close(file);
}

bool UnpackTarget::Interrupted() {
    if (!interrupted || !interrupted()) return false;
    Fail(Translated("the unpacking was interrupted"));
    return true;
}

bool UnpackTarget::CountEntry(std::string_view name) {
    if (!error.empty() || Interrupted()) return false;
    // Counted before the name is looked at, so skipped entries count too. PartsToUnpack records
    // this count as the entry's number.
    if (++entries > limits.entries) {
        Stop(Filled(TranslatedCount("more than %zu entry, at %s", "more than %zu entries, at %s",
                                    limits.entries),
                    limits.entries, ShownName(name).c_str()),
             true);
        return false;
    }
    return true;
}

void UnpackTarget::Skip(std::string_view name, std::string_view why) {
    // Both readings note the same entries; each is noted once.
    std::string note = ShownName(name) + " (" + std::string(why) + ")";
    if (skipped.size() < kMostSkippedNoted &&
        std::find(skipped.begin(), skipped.end(), note) == skipped.end()) {
        skipped.push_back(std::move(note));
    }
}

// Ends the first reading and readies the target for the second. If entries 1 to 4 are A/X, B/Y,
// A/Z and B/W and `folder` is A, the search from the back sets `lastWanted` to 3; it is 0 when no
// entry matches. An empty `folder` matches every listed entry.
void UnpackTarget::UnpackOnly(const std::vector<std::string>& folder) {
    const auto inFolder = [&](const auto& each) {
        return each.second.size() >= folder.size() &&
               std::equal(folder.begin(), folder.end(), each.second.begin());
    };
    const auto last = std::find_if(listed.rbegin(), listed.rend(), inFolder);
    lastWanted      = last != listed.rend() ? last->first : 0;
    // Only now, since `last` points into this list.
    listed.clear();
    wantedFolder = folder;
    listing      = false;
    linkedNames.clear();
    // The second reading numbers the entries from 1 again, as the first did, and has the whole
    // byte limit to itself.
    entries   = 0;
    bookBytes = 0;
}

void UnpackTarget::Stop(std::string message, bool pastLimit) {
    // The first error stays, as later ones may only follow from it.
    if (!error.empty()) return;
    error     = std::move(message);
    overLimit = pastLimit;
}

// An O_DIRECTORY descriptor of the folder of the first `count` parts, made where missing. Every
// step is opened with O_NOFOLLOW beneath the one before: nothing but a folder made here is
// ever entered. -1 when one of them is not a folder.
int UnpackTarget::OpenFolderOf(const std::vector<std::string>& parts, std::size_t count) {
    // A copy, so that the loop can close each folder it leaves without closing `root`. With a
    // `count` of 0 the copy itself is returned.
    int folder = dup(root);
    for (std::size_t i = 0; i < count && folder >= 0; ++i) {
        const char* part = parts[i].c_str();
        // Whatever already has this name is accepted here; the openat below then fails if it is a
        // link or a file.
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

// The gate that entries pass before anything is made for them. nullopt means leaving the entry
// out, either with a note or, when it merely lies outside the wanted folder, without one.
std::optional<std::vector<std::string>> UnpackTarget::PartsToUnpack(std::string_view name) {
    if (!CountEntry(name)) return std::nullopt;
    auto parts = EntryParts(name);
    if (!parts) {
        Skip(name, Translated("leads out of the book"));
    } else if (name.size() > kLongestName || parts->size() > kMostParts) {
        Skip(name, Translated("too long a name"));
        parts.reset();
    } else if (listing) {
        // The first reading keeps every usable name, as the book's folder is not chosen yet.
        listed.emplace_back(entries, *parts);
    } else if (parts->size() < wantedFolder.size() ||
               !std::equal(wantedFolder.begin(), wantedFolder.end(), parts->begin())) {
        parts.reset();
    }
    return parts;
}

// Reads errno, so nothing that could change it may come between the failed call and this one.
void UnpackTarget::SkipFailed(std::string_view name) {
    Skip(name, Filled(Translated("cannot be made: %s"), std::strerror(errno)));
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

// `parts` must not be empty, or the count of folders would wrap around. On success the new file is
// open in `file`, and EndFile must close it.
bool UnpackTarget::OpenNewFile(const std::vector<std::string>& parts, std::string_view name) {
    const int folder = OpenFolderOf(parts, parts.size() - 1);
    if (folder < 0) {
        SkipFailed(name);
        return false;
    }
    const char* leaf  = parts.back().c_str();
    // O_EXCL makes each file a new one, so nothing is written into a file already there. In the
    // second reading the empty file from the first is therefore unlinked and made anew.
    constexpr int how = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    file              = openat(folder, leaf, how, 0600);
    // A later entry of the same name takes the place of the earlier one, as unpacking would.
    if (file < 0 && errno == EEXIST && unlinkat(folder, leaf, 0) == 0) {
        file = openat(folder, leaf, how, 0600);
    }
    // Noted before the folder is closed, as close may change errno.
    if (file < 0) SkipFailed(name);
    close(folder);
    if (file < 0) return false;
    fileName  = std::string(name);
    // Counts this file alone, while `bookBytes` runs on over all files of a reading.
    fileBytes = 0;
    return true;
}

// True asks the caller for the contents and then EndFile; false means there is nothing to write.
bool UnpackTarget::StartFile(std::string_view name) {
    const auto parts = PartsToUnpack(name);
    if (!parts) return false;
    if (parts->empty()) {
        Skip(name, Translated("no name"));
        return false;
    }
    if (!OpenNewFile(*parts, name)) return false;
    // While listing, an empty file is enough: the search for a start page needs names, and the
    // contents need not be read.
    if (!listing) return true;
    EndFile();
    return false;
}

bool UnpackTarget::InWantedFolder(const std::vector<std::string>& parts) const {
    // Whole parts are compared, so the folder "A" does not take in "AB/X". The size test comes
    // first and keeps std::equal within `parts`.
    return parts.size() >= wantedFolder.size() &&
           std::equal(wantedFolder.begin(), wantedFolder.end(), parts.begin());
}

int UnpackTarget::OpenUnpacked(const std::vector<std::string>& parts) {
    // Outside the wanted folder only the empty files of the first reading exist, and copying one
    // would pass it off as the contents.
    if (parts.empty() || !InWantedFolder(parts)) return -1;
    int folder = dup(root);
    for (std::size_t i = 0; i + 1 < parts.size() && folder >= 0; ++i) {
        const int next =
            openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0) return -1;
    // O_NONBLOCK keeps the open from waiting on a pipe; fstat then turns away everything but a
    // regular file.
    int fd = openat(folder, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Copies through Write, so the bytes count towards both limits. `from` stays the caller's to
// close, and being open already it can still be read when the new file replaces the one it came
// from.
bool UnpackTarget::CopyFile(int from, const std::vector<std::string>& parts,
                            std::string_view name) {
    if (!OpenNewFile(parts, name)) return false;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t got = read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) FailToUnpack(name);
        if (got <= 0) break;
        if (!Write(chunk.data(), static_cast<std::size_t>(got))) break;
    }
    // False after a failed read or write too, since the error is set by then.
    return EndFile();
}

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string name;
    for (const std::string& part : parts) name += (name.empty() ? "" : "/") + part;
    return name;
}

}  // namespace

// Makes a hard link as a copy of the file it names, which must have been unpacked earlier in the
// same reading.
bool UnpackTarget::AddHardLink(std::string_view name, std::string_view linked) {
    const auto parts = PartsToUnpack(name);
    if (!parts) return false;
    const auto target = EntryParts(linked);
    if (parts->empty() || !target || target->empty()) {
        Skip(name, Translated("a link"));
        return false;
    }
    if (listing) return OpenNewFile(*parts, name) && EndFile();
    const int from = OpenUnpacked(*target);
    if (from < 0) {
        Skip(name, Translated("a link to a file not unpacked"));
        return false;
    }
    const bool copied = CopyFile(from, *parts, name);
    close(from);
    // Remembered under the linked file, so that FillEarlierLinks can fill this copy if the
    // contents come only with a later name.
    if (copied) linkedNames[*target].push_back(*parts);
    return copied;
}

// For contents that arrive with the last of several linked names; `name` must be written and ended
// already. If A came empty, B as a link to A, and C then brings the bytes, B and A are both filled
// from C.
void UnpackTarget::FillEarlierLinks(std::string_view name, std::string_view linked) {
    const auto parts  = EntryParts(name);
    const auto target = EntryParts(linked);
    if (listing || !parts || !target || target->empty()) return;
    std::vector<std::vector<std::string>> earlier = linkedNames[*target];
    earlier.push_back(*target);
    for (const std::vector<std::string>& each : earlier) {
        // The file with the contents is passed over, as it cannot be filled from itself.
        const int existing = each != *parts ? OpenUnpacked(each) : -1;
        struct stat info {};
        // Only empty files are filled; one that has contents keeps them.
        const bool empty = existing >= 0 && fstat(existing, &info) == 0 && info.st_size == 0;
        if (existing >= 0) close(existing);
        const int from = empty ? OpenUnpacked(*parts) : -1;
        if (from < 0) continue;
        const bool copied = CopyFile(from, each, Joined(each));
        close(from);
        if (!copied) return;
    }
    linkedNames[*target].push_back(*parts);
}

bool UnpackTarget::CountBookBytes(std::size_t size) {
    if (!error.empty() || Interrupted()) return false;
    bookBytes += size;
    // Reaching the limit exactly is allowed; one byte more stops the unpacking.
    if (bookBytes > limits.bookBytes) {
        Stop(
            Filled(Translated("the book unpacks to more than %s (--unpack-limit raises the limit)"),
                   InMiB(limits.bookBytes).c_str()),
            true);
        return false;
    }
    return true;
}

// Charges bytes to the book's limit without writing them to a file.
bool UnpackTarget::Pass(std::size_t size) {
    return CountBookBytes(size);
}

bool UnpackTarget::Write(const char* data, std::size_t size) {
    if (file < 0 || !error.empty()) return false;
    // Counted before writing, so a chunk that would pass a limit is not written even in part. The
    // file's limit is tested first, so when both are passed the message names the file.
    fileBytes += size;
    if (fileBytes > limits.fileBytes) {
        Stop(Filled(Translated("%s unpacks to more than %s (--unpack-file-limit raises the limit)"),
                    ShownName(fileName).c_str(), InMiB(limits.fileBytes).c_str()),
             true);
        return false;
    }
    if (!CountBookBytes(size)) return false;
    if (!output::WriteAll(file, std::string_view(data, size))) {
        FailToUnpack(fileName);
        return false;
    }
    return true;
}

// True only when a file was open, closed without an error, and nothing had failed before.
bool UnpackTarget::EndFile() {
    if (file < 0) return false;
    const bool closed = close(file) == 0;
    // Cleared even when close failed, so that the destructor does not close the number a second
    // time.
    file              = -1;
    if (!closed) FailToUnpack(fileName);
    return closed && error.empty();
}

void UnpackTarget::FailToUnpack(std::string_view name) {
    // Taken first, before building the message can change errno.
    const char* why = std::strerror(errno);
    Fail(Filled(Translated("cannot unpack %s: %s"), ShownName(name).c_str(), why));
}

std::string ShownName(std::string_view name) {
    return ShownText(name);
}

}  // namespace ctecka::sources
