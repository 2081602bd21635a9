#pragma once

#include <cstdint>

#include "runtime/key_queue.h"

namespace ctecka {

// Waits for and returns the next byte of the keyboard: the oldest in the machine's key queue,
// asking the host to wait for keys while it is empty.
std::uint8_t GetKey();

// If a break has been noted: drops the queued keys, writes "^C" and a line end, ends with 255.
void ActOnNotedBreak();

}  // namespace ctecka
