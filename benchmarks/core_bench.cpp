// The reader's own procedures, each beside the least work that it could possibly do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "benchmarks/bench_book.h"
#include "display/font.h"
#include "pages/page.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka::bench {
namespace {

void ShowBenchPage(benchmark::State& state, const BenchPage& page) {
    for (auto _ : state) {
        ShowPage(page.name);
        benchmark::DoNotOptimize(machine.FrameWindow.data());
    }
    state.counters["bytes"] = static_cast<double>(page.bytes);
}

void ShowBenchPageLowerBound(benchmark::State& state, const BenchPage& page) {
    for (auto _ : state) {
        ShowPageLowerBound(page);
        benchmark::DoNotOptimize(machine.FrameWindow.data());
    }
    state.counters["bytes"] = static_cast<double>(page.bytes);
}

void BM_ShowPageTypical(benchmark::State& state) {
    ShowBenchPage(state, TheBenchBook().typical);
}
void BM_ShowPageTypicalLowerBound(benchmark::State& state) {
    ShowBenchPageLowerBound(state, TheBenchBook().typical);
}
// The start page of the demo book, with its own font and pictures; registered only when the
// project has a demo book.
void BM_ShowPageDemo(benchmark::State& state) {
    ShowBenchPage(state, *DemoStartPage());
}
void BM_ShowPageDemoLowerBound(benchmark::State& state) {
    ShowBenchPageLowerBound(state, *DemoStartPage());
}

void BM_ShowPageFull(benchmark::State& state) {
    ShowBenchPage(state, TheBenchBook().full);
}
void BM_ShowPageFullLowerBound(benchmark::State& state) {
    ShowBenchPageLowerBound(state, TheBenchBook().full);
}
void BM_ShowPageLarge(benchmark::State& state) {
    ShowBenchPage(state, TheBenchBook().largePages[state.range(0)]);
}
void BM_ShowPageLargeLowerBound(benchmark::State& state) {
    ShowBenchPageLowerBound(state, TheBenchBook().largePages[state.range(0)]);
}

void DrawBenchPicture(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        DrawPicture(name, 0, 0);
        benchmark::DoNotOptimize(machine.FrameWindow.data());
    }
}

void BM_DrawPicturePhoto(benchmark::State& state) {
    DrawBenchPicture(state, TheBenchBook().photo);
}

// The same picture by a name whose letter case differs from the file's: its folders are searched.
void BM_DrawPicturePhotoOtherCase(benchmark::State& state) {
    DrawBenchPicture(state, TheBenchBook().photoOtherCase);
}

// The same picture by a Czech name that a copy renamed into UTF-8: its folder is searched in
// every rendering.
void BM_DrawPicturePhotoCzechName(benchmark::State& state) {
    DrawBenchPicture(state, TheBenchBook().photoCzechName);
}

// Reading the picture file and copying its pixels into the picture memory as they are.
void BM_DrawPicturePhotoLowerBound(benchmark::State& state) {
    TheBenchBook();
    for (auto _ : state) {
        const std::size_t size = ReadWholeBookFile("OBRAZKY/foto");
        std::memcpy(machine.FrameWindow.data(), LastReadBytes() + 4, size - 4);
        benchmark::DoNotOptimize(machine.FrameWindow.data());
    }
}

void BM_DrawPictureHugeHeader(benchmark::State& state) {
    DrawBenchPicture(state, TheBenchBook().hugeHeader);
}

// Reading the four bytes and filling the whole picture memory once.
void BM_DrawPictureHugeHeaderLowerBound(benchmark::State& state) {
    TheBenchBook();
    for (auto _ : state) {
        ReadWholeBookFile("OBRAZKY/obr");
        std::memset(machine.FrameWindow.data(), 26, machine.FrameWindow.size());
        benchmark::DoNotOptimize(machine.FrameWindow.data());
    }
}

void BM_LoadFontAtlas(benchmark::State& state) {
    TheBenchBook();
    TextStream stream;
    for (auto _ : state) {
        stream.Open("FONTY.OBR");
        LoadFontAtlas(stream);
        stream.Close();
        benchmark::DoNotOptimize(machine.FontAtlas.data());
    }
}

// Reading the font file and copying its bytes into the atlas, column by column as it is laid out.
void BM_LoadFontAtlasLowerBound(benchmark::State& state) {
    TheBenchBook();
    for (auto _ : state) {
        ReadWholeBookFile("FONTY.OBR");
        const std::uint8_t* body = LastReadBytes() + 4;
        for (std::size_t r = 0; r < kAtlasRows; ++r) {
            for (std::size_t c = 0; c < kAtlasColumns; ++c)
                machine.FontAtlas[c][r] = body[r * kAtlasColumns + c];
        }
        benchmark::DoNotOptimize(machine.FontAtlas.data());
    }
}

void LoadBenchPalette(benchmark::State& state, const char* name, int first, int last) {
    TheBenchBook();
    TextStream stream;
    for (auto _ : state) {
        machine.Palette        = {};
        machine.PaletteReading = {};
        stream.Open(name);
        LoadPaletteRange(stream, first, last);
        stream.Close();
        benchmark::DoNotOptimize(machine.Palette.data());
    }
}

void BM_LoadFontPalette(benchmark::State& state) {
    LoadBenchPalette(state, "FONT.PAL", 0, 24);
}
void BM_LoadGraphicsPalette(benchmark::State& state) {
    LoadBenchPalette(state, "GRAFIKA.PAL", 25, 255);
}

// Reading the palette file once.
void BM_ReadFontPalette(benchmark::State& state) {
    TheBenchBook();
    for (auto _ : state) benchmark::DoNotOptimize(ReadWholeBookFile("FONT.PAL"));
}
void BM_ReadGraphicsPalette(benchmark::State& state) {
    TheBenchBook();
    for (auto _ : state) benchmark::DoNotOptimize(ReadWholeBookFile("GRAFIKA.PAL"));
}

}  // namespace

void RegisterDemoBenchmarks() {
    if (DemoBookRoot().empty()) return;
    benchmark::RegisterBenchmark("BM_ShowPageDemo", BM_ShowPageDemo)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ShowPageDemoLowerBound", BM_ShowPageDemoLowerBound)
        ->UseRealTime();
}

BENCHMARK(BM_ShowPageTypical)->UseRealTime();
BENCHMARK(BM_ShowPageTypicalLowerBound)->UseRealTime();
BENCHMARK(BM_ShowPageFull)->UseRealTime();
BENCHMARK(BM_ShowPageFullLowerBound)->UseRealTime();
BENCHMARK(BM_DrawPicturePhoto)->UseRealTime();
BENCHMARK(BM_DrawPicturePhotoLowerBound)->UseRealTime();
BENCHMARK(BM_DrawPicturePhotoOtherCase)->UseRealTime();
BENCHMARK(BM_DrawPicturePhotoCzechName)->UseRealTime();
BENCHMARK(BM_DrawPictureHugeHeader)->UseRealTime();
BENCHMARK(BM_DrawPictureHugeHeaderLowerBound)->UseRealTime();
BENCHMARK(BM_LoadFontAtlas)->UseRealTime();
BENCHMARK(BM_LoadFontAtlasLowerBound)->UseRealTime();
BENCHMARK(BM_LoadFontPalette)->UseRealTime();
BENCHMARK(BM_ReadFontPalette)->UseRealTime();
BENCHMARK(BM_LoadGraphicsPalette)->UseRealTime();
BENCHMARK(BM_ReadGraphicsPalette)->UseRealTime();
BENCHMARK(BM_ShowPageLarge)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPageLargeLowerBound)
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace ctecka::bench
