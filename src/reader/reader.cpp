#include "reader/reader.h"

#include <optional>
#include <string_view>
#include <utility>

#include "display/font.h"
#include "display/screen.h"
#include "pages/page.h"
#include "reader/live_redraw.h"
#include "reader/startup.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/book_layout.h"
#include "runtime/console.h"
#include "runtime/exit.h"
#include "runtime/host.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka {
namespace {

constexpr std::uint8_t kEsc = 27;

// Shows a page the key loop was led to and makes it the newest in the history: pages after the
// one shown are dropped, as a link followed after going back leaves them behind.
void ShowNewPage(const BoundedString& name) {
    PageHistory& history = machine.History;
    // In a book being edited, a page that cannot be drawn yet leaves the one shown, and the
    // history, as they were; the start page is shown as ever.
    const bool edited = wiring.live.active && !history.pages.empty();
    if (edited && !ShowFollowedEditedPage(name)) return;
    if (!history.pages.empty()) history.pages.resize(history.shown + 1);
    if (history.pages.empty() || !(history.pages.back() == name)) {
        history.pages.push_back(name);
        if (history.pages.size() > kHistoryLength) history.pages.pop_front();
    }
    history.shown = history.pages.size() - 1;
    if (!edited) ShowPage(name);
}

void StepThroughHistory(int step) {
    PageHistory& history = machine.History;
    if (step < 0 && history.shown == 0) return;
    if (step > 0 && history.shown + 1 >= history.pages.size()) return;
    const std::size_t to = step < 0 ? history.shown - 1 : history.shown + 1;
    if (wiring.live.active) {
        if (ShowFollowedEditedPage(history.pages[to])) history.shown = to;
        return;
    }
    history.shown = to;
    ShowPage(history.pages[history.shown]);
}

// Acts on what a host asked for: each shown as a link to that page would show it.
void ActOnPageRequest() {
    const PageRequest request = std::move(machine.PageRequests.front());
    machine.PageRequests.pop_front();
    switch (request.kind) {
        case PageRequestKind::Link:
            ShowNewPage(Join(book::kPagePrefix, request.target));
            break;
        case PageRequestKind::Back:
            StepThroughHistory(-1);
            break;
        case PageRequestKind::Forward:
            StepThroughHistory(+1);
            break;
        case PageRequestKind::Redraw:
            if (wiring.live.active) {
                RedrawEditedPage(machine.History.pages[machine.History.shown]);
            } else {
                ShowPage(machine.History.pages[machine.History.shown]);
            }
            break;
    }
}

void FollowLinks() {
    for (;;) {
        const std::optional<std::uint8_t> key = GetKeyOrPageRequest();
        if (!key) {
            ActOnPageRequest();
            continue;
        }
        if (*key == kEsc) return;
        // A scan code of 48-57 after a 0 is taken as that digit, exactly as a digit key.
        if (*key >= '0' && *key <= '9') {
            const LinkSlot& slot = machine.LinkTable[*key - '0'];
            if (slot.defined != 0) ShowNewPage(Join(book::kPagePrefix, slot.target));
        }
    }
}

}  // namespace

void RunReader() {
    ConsoleWriteLine(kTitleLine);
    StartUp();
    ShowNewPage(BoundedString(book::kStartPage));
    FollowLinks();
    EnterTextMode();
    ExitProgram(0);
}

int RunReaderToExitCode() {
    int code = 0;
    try {
        RunReader();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    // A window closed in the middle of the run ends it at the next file operation; it is left
    // as Esc leaves it, in text mode.
    if (machine.CloseNoted.noted.load() && machine.CurrentVideoMode == VideoMode::Graphics) {
        EnterTextMode();
    }
    machine.SharedStream.Abandon();
    ActiveHost().EndRun(code);
    return code;
}

}  // namespace ctecka
