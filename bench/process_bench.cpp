// A whole headless run of the reader as its own process: start-up, the start page, and the
// screenshot written, beside starting a program that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_book.h"

// POSIX leaves it to the program to declare this variable; it hands the child the same
// environment.
extern char** environ;

namespace ctecka::bench {
namespace {

// The exit code stays -1 when the child could not be started or did not exit by itself, so
// MeasureChild treats both as failures.
struct ChildRun {
    int exitCode        = -1;
    long peakResidentKb = 0;
};

ChildRun RunChild(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the child cannot wait for input or mix its
    // output into the benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // The argument array must end with a null pointer. The others point into argv's strings, which
    // outlive the call.
    args.push_back(nullptr);
    ChildRun run;
    pid_t pid = 0;
    // The first argument is used as a path, without a search through PATH.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, so the peak is not mixed with that of earlier
        // runs.
        wait4(pid, &status, 0, &usage);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.peakResidentKb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void MeasureChild(benchmark::State& state, const std::vector<std::string>& argv) {
    long peak = 0;
    for (auto _ : state) {
        const ChildRun run = RunChild(argv);
        if (run.exitCode != 0) {
            state.SkipWithError(("exit code " + std::to_string(run.exitCode)).c_str());
            break;
        }
        // The counter shows the largest peak of all iterations, not their average.
        peak = std::max(peak, run.peakResidentKb);
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

// The demo book once it is there, the benchmark book until then.
std::string StartPageBook() {
    const std::filesystem::path demo = CTECKA_SOURCE_DIR "/demo/book";
    if (std::filesystem::is_directory(demo)) return demo.string();
    return TheBenchBook().root.string();
}

void BM_HeadlessRun(benchmark::State& state) {
    const std::string screenshot = (TheBenchBook().root / "shot.png").string();
    // An old screenshot, perhaps from an earlier call of this function, would otherwise satisfy
    // the check after the runs.
    std::filesystem::remove(screenshot);
    MeasureChild(state, {CTECKA_BINARY, "--headless", "--screenshot", screenshot, StartPageBook()});
    if (!std::filesystem::exists(screenshot)) state.SkipWithError("no screenshot was written");
    state.SetLabel(StartPageBook());
}

void BM_HeadlessRunLowerBound(benchmark::State& state) {
    MeasureChild(state, {"/bin/true"});
}

}  // namespace

// Real time is measured because the work happens in the child, which the CPU time of this process
// does not include.
BENCHMARK(BM_HeadlessRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunLowerBound)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
