#pragma once

// ctecka --watch: the page shown is drawn again when one of its files changes.

#include <functional>
#include <set>
#include <string>

#include "hosts/window/book_watch.h"
#include "runtime/descriptor.h"

namespace ctecka {

struct Machine;
struct Wiring;

class LivePreview {
  public:
    // Watches the book for `served`, whose `wired.live.active` is set: the folder its book root
    // is, or `bookDirectory` when the root cannot be told; `wake` is called from the watch's
    // thread when files changed, so that the host's event loop calls TakeChanges. Notes the
    // files each page opens through the stream observer of `wired`.
    LivePreview(Machine& served, Wiring& wired, const std::string& bookDirectory,
                std::function<void()> wake);
    ~LivePreview();
    LivePreview(const LivePreview&)            = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    // At a wait for a key: the files opened since the wait before, if any, are the page's
    // shown now (its page file, its pictures and, while it is the start page, the start-up
    // files).
    void PageShown();
    // On the host's thread after a wake: asks the reader to draw the page again when a file
    // of the page shown, a palette or the font changed. True when it asked.
    bool TakeChanges();
    // What the window's title adds, in UTF-8: the preview's note on the latest build of the
    // book's sources (hosts/window/preview_status.h) and why the latest redraw failed; empty
    // when the book was built and the page drawn. A changed note is read by TakeChanges.
    [[nodiscard]] std::string TitleNote() const;
    // Empty while the book is watched; else why it cannot be.
    [[nodiscard]] const std::string& Error() const { return watch.Error(); }

  private:
    static void NoteStream(const struct StreamEvent& event, void* self);

    Machine& machine;
    Wiring& wiring;
    std::set<std::string> pageFiles;
    std::set<std::string> openedSinceWait;
    Descriptor folder;  // the folder watched, for the preview's note
    std::string buildNote;
    BookWatch watch;
};

}  // namespace ctecka
