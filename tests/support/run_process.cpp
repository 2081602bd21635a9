/*
 * Starts a child program directly from a filtered copy of the environment list, waits for it, and
 * hands back its exit code with both output streams. The streams go to temporary files rather than
 * pipes, so a child that writes a lot cannot block while the parent waits. The files are read back
 * after the wait and then removed.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ctecka::testing {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& unset) {
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        bool keep = true;
        for (const auto& name : unset) {
            // The "=" keeps a name from matching a longer one: unsetting LANG leaves LANGUAGE=cs
            // in place.
            if (entry.starts_with(name + "=")) keep = false;
        }
        if (keep) environment.push_back(*variable);
    }
    environment.push_back(nullptr);

    const auto dir      = std::filesystem::temp_directory_path();
    std::string outPath = (dir / "ctecka-out-XXXXXX").string();
    std::string errPath = (dir / "ctecka-err-XXXXXX").string();
    const int outFd     = mkstemp(outPath.data());
    const int errFd     = mkstemp(errPath.data());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. If the start
    // fails, exitCode keeps its -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    // Opening by path reads from the first byte, whatever offset the child's writes left on the
    // descriptors.
    result.standardOutput = ReadWholeFile(outPath);
    result.standardError  = ReadWholeFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace ctecka::testing
