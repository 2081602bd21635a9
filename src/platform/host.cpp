#include "platform/host.h"

#include <cassert>

namespace ctecka {
namespace {
Host* activeHost = nullptr;
}

Host& ActiveHost() {
    assert(activeHost != nullptr && "SetActiveHost must run before the core");
    return *activeHost;
}

void SetActiveHost(Host* host) {
    activeHost = host;
}

}  // namespace ctecka
