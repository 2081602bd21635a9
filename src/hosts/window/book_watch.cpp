/*
 * Collects the names of changed files on a background thread. The constructor opens the
 * descriptors, watches the folder tree and only then starts the thread, which sleeps in poll until
 * the kernel has events or the destructor signals the stop descriptor. Events become keys in a set
 * shared under the mutex, and the callback then announces them for TakeChanges to hand over.
 */
#include "hosts/window/book_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "runtime/ascii.h"

namespace ctecka {
namespace {

// What makes a file of the page differ: written and closed, moved in or out, removed. A folder
// made in a watched one is watched too.
constexpr std::uint32_t kFileChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// IN_CREATE is asked for because of new folders; for a plain file ReadEvents ignores it and waits
// for the write to be closed.
constexpr std::uint32_t kFolderMask  = kFileChanges | IN_CREATE | IN_ONLYDIR;
// Far more than a book has: TEXTY and OBRAZKY and a few folders below them.
constexpr int kDeepest             = 4;
constexpr std::size_t kMostWatched = 256;

}  // namespace

std::string WatchKey(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        // "a/./b\..\c" becomes "A/C"; a ".." with nothing before it is dropped, so a key never
        // climbs above the book.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(AsciiUpper(part));
        }
        part.clear();
    };
    for (const char c : name) {
        if (c == '\\' || c == '/') {
            endPart();
        } else {
            part.push_back(c);
        }
    }
    endPart();
    std::string key;
    for (const std::string& each : parts) key += (key.empty() ? "" : "/") + each;
    return key;
}

BookWatch::BookWatch(const std::string& bookDirectory, std::function<void()> onChange)
    : root(bookDirectory), changed(std::move(onChange)) {
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stopFd    = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd < 0 || stopFd < 0) {
        error = std::string("the book cannot be watched: ") + std::strerror(errno);
        return;
    }
    AddFolder(root, "", 0);
    if (folders.empty()) {
        error = "the book folder " + root + " cannot be watched: " + std::strerror(errno);
        return;
    }
    thread = std::thread([this] { Run(); });
}

BookWatch::~BookWatch() {
    if (thread.joinable()) {
        // Makes stopFd readable, which wakes poll; the join must come before the descriptors are
        // closed, as the thread still uses them.
        const std::uint64_t one = 1;
        (void)!write(stopFd, &one, sizeof one);
        thread.join();
    }
    if (inotifyFd >= 0) close(inotifyFd);
    if (stopFd >= 0) close(stopFd);
}

std::set<std::string> BookWatch::TakeChanges() {
    const std::lock_guard lock(mutex);
    return std::exchange(changes, {});
}

// Watches the folder at `path` and, down to kDeepest, the folders in it; links are not
// followed, as the watch is of the book's own folders.
void BookWatch::AddFolder(const std::string& path, const std::string& relative, int depth) {
    if (folders.size() >= kMostWatched) return;
    // The watch is set before the folder is listed, so a subfolder made in between is still listed
    // or reported as an event.
    const int watch = inotify_add_watch(inotifyFd, path.c_str(), kFolderMask | IN_DONT_FOLLOW);
    if (watch < 0) return;
    {
        const std::lock_guard lock(mutex);
        folders[watch] = relative;
    }
    if (depth >= kDeepest) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) return;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (entry->d_type != DT_DIR || name == "." || name == "..") continue;
        AddFolder(path + "/" + name, relative.empty() ? name : relative + "/" + name, depth + 1);
    }
}

void BookWatch::Run() {
    std::array<pollfd, 2> waits{{{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}}};
    for (;;) {
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at first, so that a stop wins over pending events.
        if ((waits[1].revents & POLLIN) != 0) return;
        if ((waits[0].revents & POLLIN) != 0) ReadEvents();
    }
}

void BookWatch::ReadEvents() {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    bool any = false;
    for (;;) {
        const ssize_t length = read(inotifyFd, buffer.data(), buffer.size());
        // The descriptor does not block: once the queue is drained, read fails and the loop ends.
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // Records vary in length; len counts the name together with its padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0) continue;
            std::string folder;
            {
                // Held just for the lookup, since AddFolder below locks the same mutex, which is
                // not recursive.
                const std::lock_guard lock(mutex);
                const auto found = folders.find(event->wd);
                if (found == folders.end()) continue;
                folder = found->second;
            }
            const std::string name = event->name;
            const std::string path = folder.empty() ? name : folder + "/" + name;
            if ((event->mask & IN_ISDIR) != 0) {
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    // Starting at depth 3 of 4 watches the new folder and those directly inside
                    // it, no deeper.
                    AddFolder(root + "/" + path, path, kDeepest - 1);
                }
                // A folder made, moved or removed changes all it holds, files written into it
                // before its watch began included.
                if ((event->mask & (kFileChanges | IN_CREATE)) == 0) continue;
            } else if ((event->mask & kFileChanges) == 0) {
                continue;
            }
            const std::lock_guard lock(mutex);
            changes.insert(WatchKey(path));
            any = true;
        }
    }
    // Called once for the whole batch and without the lock, so the callback may call TakeChanges
    // itself.
    if (any) changed();
}

}  // namespace ctecka
