// How fast example files load: ReadExampleFile on generated files of 10,000
// and 100,000 events in both layouts, beside merely reading the same file into
// memory, and FileTempo on a file whose only tempo event is its last line.
// The last line of output sums up the 100,000-event reads in MB/s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/example_file.h"

namespace {

namespace fs = std::filesystem;

// The enum values double as benchmark arguments: Arguments passes them as integers, the benchmarks
// cast state.range(0) back, and FileFor writes them into file names.
enum Layout { LongLayout = 0, CompactLayout = 1 };

std::string EventLine(Layout layout, int tick, int status, int key, int value)
{
    auto n = [](int v) { return std::to_string(v); };
    // Compact layout packs tick, status, key and value into one attribute; both layouts end each
    // line with CRLF.
    if (layout == CompactLayout)
        return "<N=\"" + n(tick) + "," + n(status) + "," + n(key) + "," + n(value) + "\">\r\n";
    return "  <NOTE TICKER=\"" + n(tick) + "\" STATUS=\"" + n(status) + "\" KEY=\"" + n(key) + "\" VALUE=\"" +
           n(value) + "\"/>\r\n";
}

// A drum groove of sixteenth notes; with tempoLast the only tempo event is the last line.
std::string MakeFile(Layout layout, int events, bool tempoLast)
{
    std::string text =
        layout == CompactLayout ? "<EXAMPLES NAME=\"Bench\">\r\n" : "<EXAMPLE NAME=\"Bench\">\r\n";
    for (int i = 0; i < events; ++i) {
        // Each note-on and its note-off share a tick, so events 4 and 5 both land on tick (4/2)*24
        // = 48.
        int tick = (i / 2) * 24;
        bool on = i % 2 == 0;
        // Even events are note-ons (status 153, value 100) and odd ones are note-offs (status 137,
        // value 0); keys cycle through 36 to 47.
        text += EventLine(layout, tick, on ? 153 : 137, 36 + i % 12, on ? 100 : 0);
    }
    // The tempo event is appended after every note, so FileTempo has to get through the whole file
    // before it finds it.
    if (tempoLast)
        text += layout == CompactLayout ? "<T=\"0,16,123\">\r\n"
                                        : "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"123\"/>\r\n";
    return text;
}

const fs::path& Folder()
{
    // The static lambda runs once per process, and the process id in the folder name keeps runs
    // started at the same time apart.
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("tikarem-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

std::string FileFor(Layout layout, int events, bool tempoLast = false)
{
    fs::path path =
        Folder() / (std::to_string(layout) + "-" + std::to_string(events) + (tempoLast ? "-t" : "") + ".mdi");
    // A file is generated only on its first request and reused afterwards; the name encodes
    // layout, count and tempo flag, e.g. "1-100000-t.mdi".
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary) << MakeFile(layout, events, tempoLast);
    return path.string();
}

void ReadIntoMemory(const std::string& file)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    // The buffer is sized from the file's length, so fread fills it in one call.
    std::string content(fs::file_size(file), '\0');
    std::size_t got = std::fread(content.data(), 1, content.size(), f);
    std::fclose(f);
    // DoNotOptimize keeps the compiler from dropping the read, which has no other visible effect.
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(content.data());
}

void BM_ReadExampleFile(benchmark::State& state)
{
    std::string file = FileFor(static_cast<Layout>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // A fresh set on each iteration makes every read start from empty.
        TExampleSet examples;
        ReadExampleFile(file, examples);
        benchmark::DoNotOptimize(examples.Count());
    }
    // Bytes processed lets the library report throughput alongside time.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

void BM_ReadIntoMemoryOnly(benchmark::State& state)
{
    std::string file = FileFor(static_cast<Layout>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        ReadIntoMemory(file);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

void BM_FileTempoLastLine(benchmark::State& state)
{
    std::string file = FileFor(static_cast<Layout>(state.range(0)), static_cast<int>(state.range(1)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(FileTempo(file));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

const auto Sizes = {LongLayout, CompactLayout};

void Arguments(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"layout", "events"});
    // Four argument pairs in all: each layout with 10,000 and with 100,000 events.
    for (int layout : Sizes)
        for (int events : {10000, 100000})
            bench->Args({layout, events});
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadExampleFile)->Apply(Arguments);
BENCHMARK(BM_ReadIntoMemoryOnly)->Apply(Arguments);
BENCHMARK(BM_FileTempoLastLine)->Apply(Arguments);

// The best of several timed reads of the 100,000-event file, in MB/s.
double ReadMegabytesPerSecond(Layout layout)
{
    std::string file = FileFor(layout, 100000);
    double best = 0;
    // The fastest of ten reads is kept; for example, 5,000,000 bytes read in 0.02 s gives 5 / 0.02
    // = 250 MB/s.
    for (int round = 0; round < 10; ++round) {
        auto start = std::chrono::steady_clock::now();
        TExampleSet examples;
        ReadExampleFile(file, examples);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, static_cast<double>(fs::file_size(file)) / 1e6 / took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // This runs after the benchmarks, so the 100,000-event files already exist and are reused.
    double longRate = ReadMegabytesPerSecond(LongLayout);
    double compactRate = ReadMegabytesPerSecond(CompactLayout);
    // The folder is removed only after its last use by either measurement.
    fs::remove_all(Folder());
    std::printf("read MB/s: long %.1f compact %.1f\n", longRate, compactRate);
    return 0;
}
