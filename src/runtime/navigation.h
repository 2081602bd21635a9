#pragma once

#include <string_view>

#include "runtime/machine.h"

namespace ctecka {

// What a host may ask of the reader's key loop besides keys. The loop acts on a request before
// it takes the next key; the book never sees one. Each is a plain store into the machine, so a
// loaded module can post them without taking anything from the program.

// Shows "TEXTY\" + `linkTarget` as if a link with that target had been followed.
inline void RequestPage(Machine& target, std::string_view linkTarget) {
    target.PendingPage = {PageRequestKind::Link, BoundedString(linkTarget)};
}

// Moves through the pages shown: -1 back, +1 forward. Nothing happens at either end.
inline void RequestHistoryStep(Machine& target, int step) {
    if (step == 0) return;
    target.PendingPage = {step < 0 ? PageRequestKind::Back : PageRequestKind::Forward, {}};
}

// Draws the page shown again, as a link to it would, without a step in the history.
inline void RequestRedraw(Machine& target) {
    target.PendingPage = {PageRequestKind::Redraw, {}};
}

inline bool PageRequestPending(const Machine& target) {
    return target.PendingPage.kind != PageRequestKind::None;
}

}  // namespace ctecka
