/*
 * Passes waits on to the active host, which must be set.
 */
#include "platform/pause.h"

#include "platform/host.h"

namespace ctecka {

void Pause(std::uint16_t milliseconds) {
    ActiveHost().Sleep(milliseconds);
}

}  // namespace ctecka
