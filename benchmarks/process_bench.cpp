// A whole headless run of the reader as its own process, from its start to the screenshot
// written, and its peak memory, each beside a program that does nothing; and the peak memory
// of the book tools on a page of 20 MB, beside the reader's on the same page.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/bench_book.h"
#include "support/archive_fixture.h"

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
// The child is to end with `exitCode`.
void MeasurePeakMemory(benchmark::State& state, const std::vector<std::string>& argv,
                       int exitCode = 0) {
    const std::string report       = (TheBenchBook().root / "peak.txt").string();
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), argv.begin(), argv.end());
    long peak = 0;
    for (auto _ : state) {
        if (RunChild(timed).exitCode != exitCode) {
            state.SkipWithError("the timed run failed");
            break;
        }
        // Its last line: before it, time notes an exit code other than 0.
        std::ifstream in(report);
        long kb = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) kb = std::atol(line.c_str());
        }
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

// A book whose start page is 20 MB of text in lines with line ends and line breaks, and a link
// at its end that leads nowhere: a page that check reports little of, since the findings it
// reports take memory as its output does. Made on first use, inside the bench book's folder.
const std::filesystem::path& LargePageBook() {
    static const std::filesystem::path book = [] {
        namespace fs        = std::filesystem;
        const fs::path root = TheBenchBook().root;
        const fs::path made = root / "large-page-book";
        fs::create_directories(made);
        for (const char* file : {"FONT.PAL", "GRAFIKA.PAL", "FONTY.OBR"}) {
            fs::copy_file(root / file, made / file, fs::copy_options::overwrite_existing);
        }
        const std::string lines =
            "Byl jednou jeden kr\xA0l, kter\xEC m\xD8l t\xFDi syny.#e\r\n"
            "Nejmlad\xE7\xA1 z nich, Honza, r\xA0"
            "d chodil do lesa.#e\r\n";
        std::ofstream page(made / "MENU.BRT", std::ios::binary);
        for (std::size_t written = 0; written < 20'000'000; written += lines.size()) page << lines;
        page << "#t1konec#";
        return made;
    }();
    return book;
}

// 0: the reader, headless; 1: check; 2: text; 3: export. The page's link leads nowhere and its
// text runs off the screen: check and export end with 1.
void BM_LargePageMemory(benchmark::State& state) {
    const std::string book = LargePageBook().string();
    const std::string site = (TheBenchBook().root / "large-page-site").string();
    switch (state.range(0)) {
        case 0:
            MeasurePeakMemory(state, {CTECKA_BINARY, "--headless", book});
            break;
        case 1:
            MeasurePeakMemory(state, {CTECKA_KIT_BINARY, "check", book}, 1);
            break;
        case 2:
            MeasurePeakMemory(state, {CTECKA_KIT_BINARY, "text", "--book", book, "MENU.BRT"});
            break;
        default:
            MeasurePeakMemory(state, {CTECKA_KIT_BINARY, "export", book, site}, 1);
            break;
    }
}

// A ZIP holding a gigabyte of zeros in a megabyte, in the bench book's folder. The runs end
// at the default limit of one file with exit code 66; the peak memory is what the unpacking
// took up to there.
const std::string& ZipBomb() {
    static const std::string bomb = [] {
        const std::filesystem::path path = TheBenchBook().root / "bomb.zip";
        ctecka::testing::WriteBytes(path, ctecka::testing::ZeroBombZip("KNIHA/NULY", 1ULL << 30));
        return path.string();
    }();
    return bomb;
}

// 0: the reader, headless; 1: check.
void BM_ZipBombMemory(benchmark::State& state) {
    if (state.range(0) == 0) {
        MeasurePeakMemory(state, {CTECKA_BINARY, "--headless", ZipBomb()}, 66);
    } else {
        MeasurePeakMemory(state, {CTECKA_KIT_BINARY, "check", ZipBomb()}, 66);
    }
}

}  // namespace

BENCHMARK(BM_ZipBombMemory)
    ->DenseRange(0, 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunLowerBound)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunMemory)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunMemoryLowerBound)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePageMemory)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
