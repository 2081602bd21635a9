/*
 * Passes the wait, in milliseconds, to the active host's Sleep.
 */
#include "runtime/pause.h"

#include "runtime/host.h"

namespace ctecka {

void Pause(std::uint16_t milliseconds) {
    ActiveHost().Sleep(milliseconds);
}

}  // namespace ctecka
