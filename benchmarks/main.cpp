// Runs the benchmarks and prints one table: every figure beside its lower bound from the same
// run, the ratio, the goal and whether it is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "benchmarks/bench_book.h"
#include "hosts/headless/headless_host.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka::bench {
namespace {

struct Result {
    double seconds = 0;
    std::map<std::string, double> counters;
    std::string label;
    std::string error;
    bool measured = false;
};

// Keeps each benchmark's best repetition: the one that the other work of a shared machine
// disturbed least. Peak memory is the largest of all repetitions.
class Collector : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context& /*context*/) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            const auto& runName = run.run_name;
            Result& result =
                results[runName.function_name + (runName.args.empty() ? "" : "/" + runName.args)];
            if (run.error_occurred) result.error = run.error_message;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (!result.measured || seconds < result.seconds) result.seconds = seconds;
            result.measured = true;
            result.label    = run.report_label;
            for (const auto& [name, counter] : run.counters) {
                double& kept = result.counters[name];
                kept         = std::max(kept, counter.value);
            }
        }
    }
    std::map<std::string, Result> results;
};

enum class Measure { Time, TimePerByte, PeakMemory };
enum class Goal { None, RatioAtMost, Below };

struct Figure {
    std::string what;
    std::string measured;
    std::string bound;
    Measure measure;
    Goal goal;
    double limit;  // the ratio, or seconds, or bytes
};

const std::vector<Figure> kFigures = {
    // A page turn has a whole frame (16 ms) before anyone could see it; a page is drawn with
    // plain loops as long as it takes a small part of that.
    {"ShowPage, the demo book's start page", "BM_ShowPageDemo", "BM_ShowPageDemoLowerBound",
     Measure::Time, Goal::Below, 100e-6},
    {"ShowPage, generated typical page (Czech text, one picture)", "BM_ShowPageTypical",
     "BM_ShowPageTypicalLowerBound", Measure::Time, Goal::Below, 100e-6},
    {"ShowPage, full page (39 x 14 glyphs, two pictures)", "BM_ShowPageFull",
     "BM_ShowPageFullLowerBound", Measure::Time, Goal::Below, 1e-3},
    {"DrawPicture, 320 x 200 from a file", "BM_DrawPicturePhoto", "BM_DrawPicturePhotoLowerBound",
     Measure::Time, Goal::RatioAtMost, 2},
    {"DrawPicture, 320 x 200, name in another letter case", "BM_DrawPicturePhotoOtherCase",
     "BM_DrawPicturePhotoLowerBound", Measure::Time, Goal::None, 0},
    {"DrawPicture, 320 x 200, Czech name renamed into UTF-8", "BM_DrawPicturePhotoCzechName",
     "BM_DrawPicturePhotoLowerBound", Measure::Time, Goal::None, 0},
    {"DrawPicture, header 65535 x 65535, 4-byte file", "BM_DrawPictureHugeHeader",
     "BM_DrawPictureHugeHeaderLowerBound", Measure::Time, Goal::Below, 50e-3},
    {"LoadFontAtlas", "BM_LoadFontAtlas", "BM_LoadFontAtlasLowerBound", Measure::Time, Goal::None,
     0},
    {"LoadPaletteRange, FONT.PAL (0-24)", "BM_LoadFontPalette", "BM_ReadFontPalette", Measure::Time,
     Goal::None, 0},
    {"LoadPaletteRange, GRAFIKA.PAL (25-255)", "BM_LoadGraphicsPalette", "BM_ReadGraphicsPalette",
     Measure::Time, Goal::None, 0},
    {"Headless run as a process, start to screenshot", "BM_HeadlessRun", "BM_HeadlessRunLowerBound",
     Measure::Time, Goal::Below, 10e-3},
    {"Headless run as a process, peak resident memory", "BM_HeadlessRunMemory",
     "BM_HeadlessRunMemoryLowerBound", Measure::PeakMemory, Goal::Below, 8.0 * 1024 * 1024},
    {"ShowPage, 1 MB page, per byte", "BM_ShowPageLarge/0", "BM_ShowPageLargeLowerBound/0",
     Measure::TimePerByte, Goal::None, 0},
    {"ShowPage, 4 MB page, per byte (bound: 1 MB page)", "BM_ShowPageLarge/1", "BM_ShowPageLarge/0",
     Measure::TimePerByte, Goal::RatioAtMost, 1.25},
    {"ShowPage, 16 MB page, per byte (bound: 1 MB page)", "BM_ShowPageLarge/2",
     "BM_ShowPageLarge/0", Measure::TimePerByte, Goal::RatioAtMost, 1.25},
    // The book tools keep of a page what they report, not its events: a page of any size takes
    // them about what it takes the reader.
    {"ctecka-kit check, 20 MB page, peak resident memory (bound: the reader)",
     "BM_LargePageMemory/1", "BM_LargePageMemory/0", Measure::PeakMemory, Goal::Below,
     32.0 * 1024 * 1024},
    {"ctecka-kit text, 20 MB page, peak resident memory (bound: the reader)",
     "BM_LargePageMemory/2", "BM_LargePageMemory/0", Measure::PeakMemory, Goal::Below,
     32.0 * 1024 * 1024},
    {"ctecka-kit export, 20 MB page, peak resident memory (bound: the reader)",
     "BM_LargePageMemory/3", "BM_LargePageMemory/0", Measure::PeakMemory, Goal::Below,
     32.0 * 1024 * 1024},
    // A book is read whole by one walk of its pages, each folder listed and each name opened
    // once, and export encodes its screens on every core while the walk goes on.
    {"ctecka-kit check, generated 1,000-page book (bound: the reader turning every page)",
     "BM_BookWide/0", "BM_BookWideLowerBound", Measure::Time, Goal::Below, 0.3},
    {"ctecka-kit export, generated 1,000-page book (bound: the reader turning every page)",
     "BM_BookWide/1", "BM_BookWideLowerBound", Measure::Time, Goal::Below, 1.0},
    // A tool on one page reads that page and the start-up files, never the rest of the book:
    // one page costs the same in a book ten times the size.
    {"ctecka-kit text, one page of a 10,000-page book (bound: of a 1,000-page book)",
     "BM_OnePageText/10000", "BM_OnePageText/1000", Measure::Time, Goal::RatioAtMost, 1.25},
    // A build that changes nothing checks the book where it is, as a check would, and writes
    // nothing; it keeps a digest of each file, not its bytes.
    {"ctecka-kit build, no change, 10,000-page source (bound: check of its book)",
     "BM_NoChangeBuild/0", "BM_NoChangeBuildLowerBound", Measure::Time, Goal::RatioAtMost, 3.0},
    {"ctecka-kit build, no change, 10,000-page source, peak resident memory (bound: a plain run)",
     "BM_NoChangeBuild/1", "BM_HeadlessRunMemory", Measure::PeakMemory, Goal::Below,
     32.0 * 1024 * 1024},
    // Unpacking counts what it writes: a gigabyte of zeros in a megabyte stops at the 64 MiB
    // limit of one file in about the memory of an ordinary run.
    {"Zip bomb (1 GiB of zeros), reader, peak resident memory (bound: a plain run)",
     "BM_ZipBombMemory/0", "BM_HeadlessRunMemory", Measure::PeakMemory, Goal::Below,
     16.0 * 1024 * 1024},
    {"Zip bomb (1 GiB of zeros), ctecka-kit check, peak resident memory (bound: a plain run)",
     "BM_ZipBombMemory/1", "BM_HeadlessRunMemory", Measure::PeakMemory, Goal::Below,
     32.0 * 1024 * 1024},
    {"Window frame: convert and present at 960 x 720", "BM_PresentFrame/0",
     "BM_PresentFrameLowerBound", Measure::Time, Goal::Below, 1e-3},
    {"Window frame: of it, the scaling on the CPU", "BM_ScaleFrame", "BM_PresentFrameLowerBound",
     Measure::Time, Goal::None, 0},
    // The window's start-up hides inside the pauses that the book's start-up makes anyway: the
    // first frame the window shows is the start page, at most 10 ms after them.
    {"Window run: start to the start page shown, 1280 x 960 (bound: the start-up's pauses)",
     "BM_WindowFirstPage/0/1280", "BM_WindowStartLowerBound", Measure::Time, Goal::Below, 963e-3},
    {"Window run: start to the start page shown, 1600 x 1200 (bound: the start-up's pauses)",
     "BM_WindowFirstPage/0/1600", "BM_WindowStartLowerBound", Measure::Time, Goal::Below, 963e-3},
    {"Window run: peak resident memory (bound: the headless run)", "BM_WindowRunMemory/0/1600",
     "BM_HeadlessRunMemory", Measure::PeakMemory, Goal::Below, 20.0 * 1024 * 1024},
    // The same with SDL's texture in place of the window's surface: OpenGL where there is one,
    // worth it only if it were better somewhere and nowhere worse.
    {"Preview: a saved source page to the window showing it (bound: its build alone)",
     "BM_PreviewSaveShown", "BM_PreviewBuildLowerBound", Measure::Time, Goal::Below, 300e-3},
    {"Window frame through SDL's texture (bound: the window's own surface)", "BM_PresentFrame/1",
     "BM_PresentFrame/0", Measure::Time, Goal::None, 0},
    {"Window run through SDL's texture: start to the start page shown (bound: own surface)",
     "BM_WindowFirstPage/1/1600", "BM_WindowFirstPage/0/1600", Measure::Time, Goal::None, 0},
    {"Window run through SDL's texture: peak resident memory (bound: own surface)",
     "BM_WindowRunMemory/1/1600", "BM_WindowRunMemory/0/1600", Measure::PeakMemory, Goal::None, 0},
};

// `value` with `digits` decimals, followed by `unit`.
std::string Fixed(double value, int digits, const char* unit) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value << unit;
    return text.str();
}

std::string FormatSeconds(double seconds) {
    if (seconds >= 1e-3) return Fixed(seconds * 1e3, 2, " ms");
    if (seconds >= 1e-6) return Fixed(seconds * 1e6, 2, " us");
    return Fixed(seconds * 1e9, 1, " ns");
}

// The figure's value in its own unit (seconds, seconds per byte or bytes); false when missing.
bool Value(const std::map<std::string, Result>& results, const std::string& name, Measure measure,
           double& value) {
    const auto found = results.find(name);
    if (found == results.end() || !found->second.error.empty()) return false;
    const Result& result = found->second;
    switch (measure) {
        case Measure::Time:
            value = result.seconds;
            return true;
        case Measure::TimePerByte: {
            const auto bytes = result.counters.find("bytes");
            if (bytes == result.counters.end() || bytes->second <= 0) return false;
            value = result.seconds / bytes->second;
            return true;
        }
        case Measure::PeakMemory: {
            const auto kb = result.counters.find("peak_rss_kb");
            if (kb == result.counters.end()) return false;
            value = kb->second * 1024;
            return true;
        }
    }
    return false;
}

std::string FormatValue(double value, Measure measure) {
    switch (measure) {
        case Measure::Time:
            return FormatSeconds(value);
        case Measure::TimePerByte:
            return Fixed(value * 1e9, 2, " ns/B");
        case Measure::PeakMemory:
            return Fixed(value / (1024 * 1024), 1, " MiB");
    }
    return "";
}

std::string FormatGoal(const Figure& figure) {
    switch (figure.goal) {
        case Goal::None:
            return "-";
        case Goal::RatioAtMost:
            return "<= " + Fixed(figure.limit, 2, "x");
        case Goal::Below:
            return "< " + (figure.measure == Measure::PeakMemory
                               ? FormatValue(figure.limit, figure.measure)
                               : FormatSeconds(figure.limit));
    }
    return "";
}

const char* Met(const Figure& figure, bool haveMeasured, double measured, bool haveBound,
                double bound) {
    if (!haveMeasured) return "no";
    switch (figure.goal) {
        case Goal::None:
            return "-";
        case Goal::RatioAtMost:
            return haveBound && measured <= figure.limit * bound ? "yes" : "no";
        case Goal::Below:
            return measured < figure.limit ? "yes" : "no";
    }
    return "-";
}

std::string Missing(const std::map<std::string, Result>& results, const std::string& name) {
    const auto found = results.find(name);
    if (found == results.end()) return "not run";
    return found->second.error.empty() ? "missing" : "failed: " + found->second.error;
}

std::string MachineLine() {
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("model name")) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return "Machine: " + cpu + ", " + std::to_string(std::thread::hardware_concurrency()) +
           " CPUs (nproc); " + date;
}

void PrintTable(const std::map<std::string, Result>& results) {
    std::printf("%s\n\n", MachineLine().c_str());
    std::printf("| Figure | Measured | Lower bound | Ratio | Goal | Met |\n");
    std::printf("|---|---:|---:|---:|---|---|\n");
    int missed = 0;
    for (const Figure& figure : kFigures) {
        double measured = 0, bound = 0;
        const bool haveMeasured = Value(results, figure.measured, figure.measure, measured);
        const bool haveBound    = Value(results, figure.bound, figure.measure, bound);
        const std::string ratio =
            haveMeasured && haveBound && bound > 0 ? Fixed(measured / bound, 2, "x") : "-";
        const char* met = Met(figure, haveMeasured, measured, haveBound, bound);
        missed += std::string_view(met) == "no" ? 1 : 0;
        std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.what.c_str(),
                    haveMeasured ? FormatValue(measured, figure.measure).c_str()
                                 : Missing(results, figure.measured).c_str(),
                    haveBound ? FormatValue(bound, figure.measure).c_str()
                              : Missing(results, figure.bound).c_str(),
                    ratio.c_str(), FormatGoal(figure).c_str(), met);
    }
    for (const char* labelled :
         {"BM_HeadlessRun", "BM_PresentFrame/0", "BM_PresentFrame/1", "BM_WindowFirstPage/0/1280",
          "BM_WindowFirstPage/0/1600", "BM_WindowFirstPage/1/1600"}) {
        const auto found = results.find(labelled);
        if (found != results.end() && !found->second.label.empty()) {
            std::printf("\n%s: %s", labelled, found->second.label.c_str());
        }
    }
    std::printf("\n\n%d of %zu figures miss their goal.\n", missed, kFigures.size());
}

// Whether a benchmark failed: its figure is then no measurement at all.
bool AnyFailed(const std::map<std::string, Result>& results) {
    bool failed = false;
    for (const auto& [name, result] : results) {
        if (result.error.empty()) continue;
        std::fprintf(stderr, "%s failed: %s\n", name.c_str(), result.error.c_str());
        failed = true;
    }
    return failed;
}

}  // namespace
}  // namespace ctecka::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The core asks the host only when it ends the program, which no benchmark should make it do.
    ctecka::HeadlessHost host(ctecka::machine, {}, "");
    ctecka::wiring.host = &host;
    ctecka::bench::RegisterDemoBenchmarks();
    ctecka::bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    ctecka::wiring.host = nullptr;
    ctecka::bench::PrintTable(collector.results);
    benchmark::Shutdown();
    // Figures that miss their goal are the table's news; only a benchmark that failed is an error.
    return ctecka::bench::AnyFailed(collector.results) ? 1 : 0;
}
