#pragma once

// The files of a book folder that change, as the kernel tells of them (inotify): a thin
// wrapper that waits for the kernel on a thread of its own, so nothing polls.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ctecka {

class BookWatch {
  public:
    // Watches `bookDirectory` and the folders below it. `changed` is called on the watch's
    // thread whenever files changed (written and closed, moved in or out, removed) or folders
    // were made, moved or removed; TakeChanges then names them.
    BookWatch(const std::string& bookDirectory, std::function<void()> changed);
    ~BookWatch();
    BookWatch(const BookWatch&)            = delete;
    BookWatch& operator=(const BookWatch&) = delete;

    // Empty while the book is watched; else why it cannot be.
    [[nodiscard]] const std::string& Error() const { return error; }

    // The files changed since the last call, each as WatchKey names it ("TEXTY/P2").
    std::set<std::string> TakeChanges();

  private:
    void AddFolder(const std::string& path, const std::string& relative, int depth);
    void Run();
    void ReadEvents();

    std::string root;
    std::function<void()> changed;
    std::string error;
    int inotifyFd = -1;
    int stopFd    = -1;  // an eventfd that ends the thread
    std::mutex mutex;
    std::map<int, std::string> folders;  // watch descriptor: folder relative to the book
    std::set<std::string> changes;       // each file once, however often it changed
    std::thread thread;
};

// A file of the book as BookWatch names it: its path in the book, "/" between folders, in
// capitals, "." and ".." folded, so that the name a page gives ("texty\p2") and the file the
// kernel names ("TEXTY/p2") meet, as the reader's search matches names without regard to case.
std::string WatchKey(std::string_view name);

}  // namespace ctecka
