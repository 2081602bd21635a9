// A whole headless run of the reader as its own process, from its start to the screenshot
// written, and its peak memory, each beside a program that does nothing; and the peak memory
// of the book tools on a page of 20 MB, beside the reader's on the same page.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "benchmarks/bench_book.h"
#include "benchmarks/quiet_child.h"
#include "support/archive_fixture.h"

namespace ctecka::bench {
namespace {

struct ChildRun {
    int exitCode = -1;
};

ChildRun RunChild(const std::vector<std::string>& argv) {
    ChildRun run;
    const pid_t pid = SpawnQuietly(argv);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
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

// A book of 1,000 pages, as a large book is written: each page a few lines of text, a small
// picture, links to the next page, to one further on and back to the start page, every link
// written in small letters to a file named in capitals. Every page is reachable and nothing is
// broken, so check and export end with 0. Made on first use, inside the bench book's folder,
// with a key file that turns every page in the reader.
struct ThousandPages {
    std::filesystem::path book;
    std::filesystem::path site;
    std::filesystem::path keys;
};

const ThousandPages& ThousandPageBook() {
    static const ThousandPages made = [] {
        namespace fs        = std::filesystem;
        const fs::path root = TheBenchBook().root;
        ThousandPages book{root / "thousand-pages", root / "thousand-pages-site",
                           root / "thousand-pages-keys"};
        fs::create_directories(book.book / "TEXTY");
        fs::create_directories(book.book / "OBRAZKY");
        fs::copy_file(root / "FONTY.OBR", book.book / "FONTY.OBR",
                      fs::copy_options::overwrite_existing);
        // Palettes whose last lines end with their last digit, as the kit writes them.
        for (const auto& [file, count] : {std::pair{"FONT.PAL", 25}, {"GRAFIKA.PAL", 231}}) {
            std::ofstream palette(book.book / file, std::ios::binary);
            for (int i = 0; i < count; ++i) {
                palette << (i > 0 ? "\r\n" : "") << i << ' ' << 252 - i << ' ' << i % 64 * 4;
            }
        }
        constexpr int kPictures = 10;
        for (int p = 0; p < kPictures; ++p) {
            std::string picture = {0, 64, 0, 48};
            for (int i = 0; i < 64 * 48; ++i)
                picture.push_back(static_cast<char>(25 + (i + p) % 200));
            std::ofstream(book.book / "OBRAZKY" / ("OBR" + std::to_string(p) + ".OBR"),
                          std::ios::binary)
                << picture;
        }
        const auto pageName = [](int page) {
            std::string digits = std::to_string(page);
            return "STRANA" + std::string(4 - digits.size(), '0') + digits;
        };
        const std::string lines = "Byl jednou jeden kral, ktery mel tri syny.#e";
        constexpr int kPages    = 1000;
        for (int page = 0; page < kPages; ++page) {
            std::string next    = pageName((page + 1) % kPages);
            std::string further = pageName((page + 7) % kPages);
            for (std::string* name : {&next, &further}) {
                for (char& c : *name) c = static_cast<char>(std::tolower(c));
            }
            std::ofstream(book.book / "TEXTY" / pageName(page), std::ios::binary)
                << "Strana " << page << "#e" << lines << lines << lines << "#oobr"
                << page % kPictures << ".obr#240#140##t1" << next << "##t2" << further
                << "##t0..\\MENU.BRT#";
        }
        std::ofstream(book.book / "MENU.BRT", std::ios::binary) << "Obsah#e#t1strana0000#";
        std::ofstream keys(book.keys);
        for (int page = 0; page <= kPages; ++page) keys << "1 ";
        return book;
    }();
    return made;
}

// 0: check; 1: export (into the site of the run before, which it replaces).
void BM_BookWide(benchmark::State& state) {
    const ThousandPages& book = ThousandPageBook();
    if (state.range(0) == 0) {
        MeasureChild(state, {CTECKA_KIT_BINARY, "check", book.book.string()});
    } else {
        MeasureChild(state, {CTECKA_KIT_BINARY, "export", book.book.string(), book.site.string()});
    }
}

// The reader itself turning all of the book's pages, headless.
void BM_BookWideLowerBound(benchmark::State& state) {
    const ThousandPages& book = ThousandPageBook();
    MeasureChild(state, {CTECKA_BINARY, "--headless", "--keys-file", book.keys.string(),
                         book.book.string()});
}

// A source folder of `pages` pages in UTF-8, each a few lines and links to the next page, to one
// further on and back to the start page, and the book built from it (the demo book's font and
// palettes). Nothing is broken, so text, check and build end with 0. Made on first use, inside
// the bench book's folder.
struct BuiltBook {
    std::filesystem::path source;
    std::filesystem::path book;
};

const BuiltBook& BuiltPageBook(int pages) {
    static std::map<int, BuiltBook> made;
    if (const auto found = made.find(pages); found != made.end()) return found->second;
    namespace fs         = std::filesystem;
    const fs::path root  = TheBenchBook().root / ("built-" + std::to_string(pages));
    const BuiltBook book = {root / "source", root / "book"};
    fs::create_directories(book.source / "TEXTY");
    const auto pageName = [](int page) {
        std::string digits = std::to_string(page);
        return "S" + std::string(5 - digits.size(), '0') + digits;
    };
    for (int page = 0; page < pages; ++page) {
        std::ofstream(book.source / "TEXTY" / pageName(page), std::ios::binary)
            << "Strana " << page << "#e\nByl jednou jeden kr\xC3\xA1l.#e\n#t1"
            << pageName((page + 1) % pages) << "#1 dal  #t2" << pageName((page + 7) % pages)
            << "#2 skok  #t0..\\MENU.BRT#0 obsah\n";
    }
    std::ofstream(book.source / "MENU.BRT", std::ios::binary) << "Obsah#e\n#t1S00000#1 prvni\n";
    if (RunChild({CTECKA_KIT_BINARY, "build", book.source.string(), book.book.string()}).exitCode !=
        0) {
        return made[pages] = {};
    }
    return made[pages] = book;
}

// The text of one page in the middle of a book of 1,000 or 10,000 pages.
void BM_OnePageText(benchmark::State& state) {
    const BuiltBook& book = BuiltPageBook(static_cast<int>(state.range(0)));
    if (book.book.empty()) return state.SkipWithError("the book could not be built");
    MeasureChild(state, {CTECKA_KIT_BINARY, "text", "--book", book.book.string(), "TEXTY\\S00500"});
}

// A build of a 10,000-page source into the book it built before: nothing changes.
// 0: its time; 1: its peak memory.
void BM_NoChangeBuild(benchmark::State& state) {
    const BuiltBook& book = BuiltPageBook(10'000);
    if (book.book.empty()) return state.SkipWithError("the book could not be built");
    const std::vector<std::string> build = {CTECKA_KIT_BINARY, "build", book.source.string(),
                                            book.book.string()};
    if (state.range(0) == 0) {
        MeasureChild(state, build);
    } else {
        MeasurePeakMemory(state, build);
    }
}

// The same book checked whole, which the build does twice over.
void BM_NoChangeBuildLowerBound(benchmark::State& state) {
    const BuiltBook& book = BuiltPageBook(10'000);
    if (book.book.empty()) return state.SkipWithError("the book could not be built");
    MeasureChild(state, {CTECKA_KIT_BINARY, "check", book.book.string()});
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

BENCHMARK(BM_BookWide)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookWideLowerBound)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePageText)->Arg(1'000)->Arg(10'000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoChangeBuild)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoChangeBuildLowerBound)->UseRealTime()->Unit(benchmark::kMillisecond);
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
