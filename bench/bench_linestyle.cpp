// Line-style conversion over a generated file of 32766 styles with three
// sub-styles each (98298 symbols): a segment, a four-point area, a circle and
// an arc per sub-style. Measured: the reader's verdict alone, the whole-file
// conversion with its index file, and the conversion followed by the save.
#include "Markweave.h"
#include "linestyle/LineStyleTransform.h"
#include "support/LineStyleWriter.h"
#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace mwtest;

namespace {

// The reader counts styles and hands out their numbers as int16_t, so this value must not go above
// 32767.
constexpr int kStyles = 32766;
constexpr int kSubsPerStyle = 3;

// Nothing here is random, so each run is timed over the same input.
LineStyleFile Generate() {
    LineStyleFile f;
    f.styles.resize(kStyles);
    for (int s = 0; s < kStyles; ++s) {
        for (int j = 0; j < kSubsPerStyle; ++j) {
            // Runs from 0 to 0.099 and shifts a few coordinates, so that neighbouring sub-styles
            // differ: style 150, sub-style 2 gives 152 % 100 = 52, so 0.052.
            const float d = static_cast<float>((s + j) % 100) / 1000.0f;
            LsBlob b;
            // The last number of each element is the place in b.floats where its figures begin:
            // segment 0, area 4, circle 12 (4 + 8), arc 15 (12 + 3), 20 floats in all. Resizing
            // one element means moving the starts of those after it.
            b.elems = {LsElem{0, 3, 0, 0}, LsElem{LsType(LS_AREA, true), 5, 4, 4}, LsElem{LsType(LS_CIRCLE), 2, 0, 12},
                       LsElem{LsType(LS_ARC, true), 7, 0, 15}};
            b.floats = {0.0f,         5000.0f,        1.0f + d,       5000.25f,        // segment
                        0.1f,         4999.9f,        0.5f,           4999.9f + d,     // area
                        0.5f,         5000.1f,        0.1f,           5000.1f,         //
                        0.3f + d,     5000.0f,        0.05f,                           // circle
                        0.7f,         5000.2f,        0.1f,           0.0f,   180.0f}; // arc
            f.styles[s].subs.push_back(LsSub{b, {}, {}});
        }
    }
    return f;
}

// The file lives in a folder of this process's own (runs at the same time
// neither share nor remove each other's files).
struct Fixture {
    BenchFolder tmp{"markweave-bench-linestyle"};
    fs::path dir;
    std::string lines;
    std::vector<uint8_t> bytes;

    Fixture() {
        dir = tmp.Path();
        lines = (dir / "lines.lsf").string();
        bytes = Generate().Encode();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a converter opens it.
        std::ofstream(lines, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    std::string File(const char* name) const { return (dir / name).string(); }
};

const Fixture& Shared() {
    // Built on the first call, which both benchmarks make ahead of their timing loop, so that
    // generating and writing the file is not measured.
    static const Fixture f;
    return f;
}

std::vector<char> CPath(const std::string& s) {
    std::vector<char> v(s.begin(), s.end());
    v.push_back('\0');
    return v;
}

void BM_LineStyleReadAll(benchmark::State& state) {
    const Fixture& fx = Shared();
    const ByteReader file(fx.bytes.data(), fx.bytes.size());
    LineSubStyle s;
    for (auto _ : state) {
        int64_t ok = 0;
        const int16_t count = ReadLineSlotCount(file);
        // The per-style verdict is ignored; each sub-style the walk reports is loaded into the one
        // reused object, and the comparison adds 1 for a readable one.
        WalkLineStyles(
            file, count, [](int16_t, LineStyleReason, const LINESTYLEENTRY&) {},
            [&](int16_t style, int16_t sub) { ok += LoadLineSubStyle(file, count, style, sub, s) == LineStyleReason::None; });
        benchmark::DoNotOptimize(ok);
    }
    state.counters["sub_styles"] = kStyles * kSubsPerStyle;
    state.counters["file_MB"] = static_cast<double>(fx.bytes.size()) / 1e6;
}
BENCHMARK(BM_LineStyleReadAll)->Unit(benchmark::kMillisecond);

void BM_LineStyleConvertFile(benchmark::State& state) {
    const Fixture& fx = Shared();
    std::vector<char> lib = CPath(fx.File("out.lib")), idx = CPath(fx.File("out.idx")), lines = CPath(fx.lines);
    const bool save = state.range(0) != 0;
    for (auto _ : state) {
        // Construction and destruction fall inside the loop, so their cost is part of the measured
        // time.
        CMarkweave c(lib.data());
        c.CreateIndexOfSym(idx.data());
        benchmark::DoNotOptimize(c.ConvertLineSty(lines.data()));
        if (save) c.SaveLibFile();
    }
    // The library multiplies this per-iteration figure by the iterations and divides by the time:
    // 10 iterations in 2 seconds would give 98298 * 10 / 2 = 491490.
    state.counters["symbols_per_s"] =
        benchmark::Counter(static_cast<double>(kStyles) * kSubsPerStyle, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LineStyleConvertFile)->ArgName("save")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
