// Point-symbol and pattern conversion speed on generated files of 32766
// records of about 20 elements each, beside reading the same bytes once and
// decoding the records without converting them.
#include "Markweave.h"
#include "oldfile/OldFile.h"
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kRecords = 32766;
constexpr int kElements = 20;

// The inputs live in a folder of this process's own, so that runs at the
// same time neither share nor remove each other's files.
struct BenchFiles {
    BenchFolder tmp{"markweave-bench-subgraph"};
    std::filesystem::path dir;
    std::string points, patterns;
    size_t pointBytes = 0, patternBytes = 0;
    BenchFiles() {
        dir = tmp.Path();
        points = (dir / "points.sym").string();
        patterns = (dir / "patterns.pat").string();
        pointBytes = mwtest::WriteSubgraphFile(points, mwtest::GenerateSubgraphFile(false, kRecords, kElements, 7));
        patternBytes = mwtest::WriteSubgraphFile(patterns, mwtest::GenerateSubgraphFile(true, kRecords, kElements, 11));
    }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

const std::string& PathOf(bool patterns) { return patterns ? Files().patterns : Files().points; }
size_t SizeOf(bool patterns) { return patterns ? Files().patternBytes : Files().pointBytes; }

void Report(benchmark::State& state, bool patterns) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SizeOf(patterns)));
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                     benchmark::Counter::kIsRate);
}

// Open (which reads the whole file into memory with large reads) and close.
void BM_SubgraphReadBytesOnce(benchmark::State& state) {
    const bool patterns = state.range(0) != 0;
    OldFiles files;
    for (auto _ : state) {
        HFILE h = files.Open(PathOf(patterns).c_str());
        benchmark::DoNotOptimize(files.View(h).data);
        files.Close(h);
    }
    Report(state, patterns);
}

// Read the file and decode every record into its structs.
void BM_SubgraphDecodeRecords(benchmark::State& state) {
    const bool patterns = state.range(0) != 0;
    const subgraph::FileKind kind = patterns ? subgraph::FileKind::Patterns : subgraph::FileKind::Points;
    OldFiles files;
    for (auto _ : state) {
        HFILE h = files.Open(PathOf(patterns).c_str());
        const OldFileBytes v = files.View(h);
        const ByteReader file(v.data, v.size);
        int16_t n = 0;
        subgraph::ReadSlotCount(file, n);
        for (int16_t i = 1; i < n; ++i) {
            subgraph::SUBGRAPH rec;
            benchmark::DoNotOptimize(subgraph::ReadRecord(file, kind, i, rec));
        }
        files.Close(h);
    }
    Report(state, patterns);
}

// The whole conversion into a fresh target library (not saved).
void BM_SubgraphConvert(benchmark::State& state) {
    const bool patterns = state.range(0) != 0;
    std::string libPath = (Files().dir / "new.lib").string();
    std::string path = PathOf(patterns);
    for (auto _ : state) {
        CMarkweave conv(libPath.data());
        const short r = patterns ? conv.ConvertPattern(path.data()) : conv.Markweave(path.data());
        if (r != 1) state.SkipWithError("conversion failed");
    }
    Report(state, patterns);
}

BENCHMARK(BM_SubgraphReadBytesOnce)->ArgName("patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubgraphDecodeRecords)->ArgName("patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubgraphConvert)->ArgName("patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
