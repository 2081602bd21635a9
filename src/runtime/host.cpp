/*
 * Reads the host from `wiring` at every call, so none is cached here.
 */
#include "runtime/host.h"

#include <cassert>

#include "runtime/machine.h"

namespace ctecka {

Host& ActiveHost() {
    assert(wiring.host != nullptr && "the machine needs a host before the core runs");
    return *wiring.host;
}

}  // namespace ctecka
