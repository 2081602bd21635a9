#pragma once

#include <cstdint>
#include <optional>

#include "runtime/key_queue.h"

namespace ctecka {

// Waits for and returns the next byte of the keyboard: the oldest in the machine's key queue,
// asking the host to wait for keys while it is empty.
std::uint8_t GetKey();
// As GetKey, but returns nothing, taking no key, as soon as a host has asked the key loop for
// a page (runtime/navigation.h); a request already pending comes before any queued key.
std::optional<std::uint8_t> GetKeyOrPageRequest();

// If a break has been noted: drops the queued keys, writes "^C" and a line end, ends with 255.
void ActOnNotedBreak();

// Called by every file operation, as DOS looks for Ctrl-Break at its calls: lets the host look
// at its events (at most every HostPollInterval), then acts on a noted break, and on a noted
// close by ending the run with exit code 0 (the entry then leaves it in text mode, as Esc does).
// During a redraw of a book being edited (wiring.live.redrawing), a newer redraw asked for
// meanwhile makes it throw RedrawSuperseded: the latest edit is drawn first.
void AtFileOperation();

// Ends a redraw of a book being edited that a newer one replaces (RedrawEditedPage).
struct RedrawSuperseded {};

// Lets the host look at its events as AtFileOperation does, and tells whether a break or a
// close is noted, without acting on it: for work the run waits on that must stop then but
// cannot end the run itself (a dropped book being unpacked).
bool HostAsksToStop();

}  // namespace ctecka
