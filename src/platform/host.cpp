/*
 * Holds the one pointer through which the core reaches its host, and the default text output,
 * which is flushed at each call.
 */
#include "platform/host.h"

#include <cassert>
#include <cstdio>

namespace ctecka {
namespace {
Host* activeHost = nullptr;
}

Host& ActiveHost() {
    assert(activeHost != nullptr && "SetActiveHost must run before the core");
    return *activeHost;
}

void Host::WriteConsoleText(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

void Host::WriteStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Not owned: the host must outlive its use here.
void SetActiveHost(Host* host) {
    activeHost = host;
}

}  // namespace ctecka
