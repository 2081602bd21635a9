#include "hosts/window/live_preview.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include <utility>

#include "hosts/window/preview_status.h"
#include "runtime/book_layout.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"
#include "runtime/text_stream.h"

namespace ctecka {
namespace {

// Read for every page: a change of the palettes or the font changes every page.
constexpr const char* kStartUpFiles[] = {book::kFontPalette, book::kPicturePalette,
                                         book::kFontImage};

}  // namespace

namespace {

// The folder the book root really is, whatever path led to it.
std::string RootFolder(const Wiring& wired, const std::string& bookDirectory) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(wired.book.Fd());
    const ssize_t length   = wired.book.Fd() >= 0 ? readlink(link.c_str(), path, sizeof path) : -1;
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return bookDirectory;
    return {path, static_cast<std::size_t>(length)};
}

}  // namespace

LivePreview::LivePreview(Machine& served, Wiring& wired, const std::string& bookDirectory,
                         std::function<void()> wake)
    : machine(served),
      wiring(wired),
      folder(::open(RootFolder(wired, bookDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      buildNote(ReadPreviewStatus(folder.Get())),
      watch(RootFolder(wired, bookDirectory), std::move(wake)) {
    // A plain store into the wiring, as the observers of the tools are set.
    wiring.streamObserver        = NoteStream;
    wiring.streamObserverContext = this;
}

LivePreview::~LivePreview() {
    if (wiring.streamObserverContext == this) {
        wiring.streamObserver        = nullptr;
        wiring.streamObserverContext = nullptr;
    }
}

void LivePreview::NoteStream(const StreamEvent& event, void* self) {
    // A page that no longer opens is still the one to watch: it draws again once it is back.
    if (event.kind != StreamEvent::Kind::Opened && event.kind != StreamEvent::Kind::OpenFailed) {
        return;
    }
    static_cast<LivePreview*>(self)->openedSinceWait.insert(WatchKey(event.name));
}

void LivePreview::PageShown() {
    if (openedSinceWait.empty()) return;
    pageFiles = std::exchange(openedSinceWait, {});
}

bool LivePreview::TakeChanges() {
    bool relevant = false;
    for (const std::string& changed : watch.TakeChanges()) {
        if (changed == WatchKey(kPreviewStatusName)) buildNote = ReadPreviewStatus(folder.Get());
        relevant = relevant || pageFiles.contains(changed);
        for (const char* file : kStartUpFiles) relevant = relevant || changed == file;
    }
    // Not while another request waits: a page asked for by the host comes first.
    if (relevant && !PageRequestPending(machine)) RequestRedraw(machine);
    return relevant;
}

std::string LivePreview::TitleNote() const {
    const std::string failure = Cp852ToUtf8(wiring.live.failure);
    if (buildNote.empty() || failure.empty()) return buildNote + failure;
    return buildNote + " - " + failure;
}

}  // namespace ctecka
