#include "runtime/host.h"

#include <cassert>

#include "runtime/machine.h"

namespace ctecka {

Host& ActiveHost() {
    assert(machine.ActiveHost != nullptr && "the machine needs a host before the core runs");
    return *machine.ActiveHost;
}

}  // namespace ctecka
