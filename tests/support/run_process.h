#pragma once

#include <string>
#include <vector>

namespace ctecka::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string standardOutput;
    std::string standardError;
};

// Runs a program with the arguments given, standard input closed, and collects its output.
// The environment is the test's own, less the variables named in `unset`.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& unset = {});

// The text of a whole file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace ctecka::testing
