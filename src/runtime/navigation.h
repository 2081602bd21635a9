#pragma once

#include <algorithm>
#include <string_view>

#include "runtime/machine.h"

namespace ctecka {

// What a host may ask of the reader's key loop besides keys. The loop acts on the requests in
// the order they were made, before it takes the next key; the book never sees one. Each is a
// plain store into the machine, so a loaded module can post them without taking anything from
// the program. A request made while kMostPageRequests wait is dropped.

inline void PostPageRequest(Machine& target, PageRequest request) {
    if (target.PageRequests.size() < kMostPageRequests) {
        target.PageRequests.push_back(std::move(request));
    }
}

// Shows "TEXTY\" + `linkTarget` as if a link with that target had been followed.
inline void RequestPage(Machine& target, std::string_view linkTarget) {
    PostPageRequest(target, {PageRequestKind::Link, BoundedString(linkTarget)});
}

// Moves through the pages shown: -1 back, +1 forward. Nothing happens at either end.
inline void RequestHistoryStep(Machine& target, int step) {
    if (step == 0) return;
    PostPageRequest(target, {step < 0 ? PageRequestKind::Back : PageRequestKind::Forward, {}});
}

// Draws the page shown again, as a link to it would, without a step in the history.
inline void RequestRedraw(Machine& target) {
    PostPageRequest(target, {PageRequestKind::Redraw, {}});
}

inline bool PageRequestPending(const Machine& target) {
    return !target.PageRequests.empty();
}

inline bool RedrawRequested(const Machine& target) {
    return std::any_of(
        target.PageRequests.begin(), target.PageRequests.end(),
        [](const PageRequest& request) { return request.kind == PageRequestKind::Redraw; });
}

}  // namespace ctecka
