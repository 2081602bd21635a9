// A whole headless run of the reader as its own process, from its start to the screenshot
// written, and its peak memory, each beside a program that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/bench_book.h"

extern char** environ;

namespace ctecka::bench {
namespace {

struct ChildRun {
    int exitCode = -1;
};

ChildRun RunChild(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ChildRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void MeasureChild(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        const ChildRun run = RunChild(argv);
        if (run.exitCode != 0) {
            state.SkipWithError(("exit code " + std::to_string(run.exitCode)).c_str());
            break;
        }
    }
}

// The peak resident memory of a child, as GNU time reports it. The child's own figure from wait4
// would not do: a process started from this one begins its life in a copy of this one's much
// larger memory, and its peak counts that. time starts its child from its own small memory.
void MeasurePeakMemory(benchmark::State& state, const std::vector<std::string>& argv) {
    const std::string report       = (TheBenchBook().root / "peak.txt").string();
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), argv.begin(), argv.end());
    long peak = 0;
    for (auto _ : state) {
        if (RunChild(timed).exitCode != 0) {
            state.SkipWithError("the timed run failed");
            break;
        }
        std::ifstream in(report);
        long kb = 0;
        in >> kb;
        peak = std::max(peak, kb);
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

// The demo book once it is there, the benchmark book until then.
std::string StartPageBook() {
    const std::filesystem::path demo = DemoBookRoot();
    return demo.empty() ? TheBenchBook().root.string() : demo.string();
}

void BM_HeadlessRun(benchmark::State& state) {
    const std::string screenshot = (TheBenchBook().root / "shot.png").string();
    std::filesystem::remove(screenshot);
    MeasureChild(state, {CTECKA_BINARY, "--headless", "--screenshot", screenshot, StartPageBook()});
    if (!std::filesystem::exists(screenshot)) state.SkipWithError("no screenshot was written");
    state.SetLabel(StartPageBook());
}

void BM_HeadlessRunLowerBound(benchmark::State& state) {
    MeasureChild(state, {"/bin/true"});
}

void BM_HeadlessRunMemory(benchmark::State& state) {
    const std::string screenshot = (TheBenchBook().root / "shot.png").string();
    MeasurePeakMemory(state,
                      {CTECKA_BINARY, "--headless", "--screenshot", screenshot, StartPageBook()});
}

void BM_HeadlessRunMemoryLowerBound(benchmark::State& state) {
    MeasurePeakMemory(state, {"/bin/true"});
}

}  // namespace

BENCHMARK(BM_HeadlessRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunLowerBound)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunMemory)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunMemoryLowerBound)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
