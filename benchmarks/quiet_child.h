#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ctecka::bench {

// Starts argv[0] (a full path) with argv, its standard streams on /dev/null, in this process's
// environment: the child's pid, or -1 when it cannot be started.
pid_t SpawnQuietly(const std::vector<std::string>& argv);

}  // namespace ctecka::bench
