// Single id lookups on a generated index of 100 000 lines, the match at the
// start, in the middle and at the end, beside one bare pass of the standard
// line reader over the same file; and the in-memory index: its load, and a
// load with 100 000 questions.
#include "GetNewSym.h"
#include "SymIndex.h"
#include "symindex/IndexLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include "BenchFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kPoints = 32767;  // point symbols 1..32767, then patterns 1..32767, then line styles
constexpr int kPatterns = 32767;

// Line n (1-based) of the generated file carries new id n.
// In a folder of this process's own (runs at the same time neither share
// nor remove each other's files).
struct Generated {
    BenchFolder tmp{"markweave-bench-lookup"};
    std::string path;
    short lastStyle = 0, lastSub = 0;

    Generated() {
        path = (tmp.Path() / "markweave-bench-lookup.idx").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        for (int n = 1; n <= kLines; ++n) {
            std::string line;
            if (n <= kPoints) {
                line = ComposeIndexLine(1, static_cast<int16_t>(n), n);
            } else if (n <= kPoints + kPatterns) {
                line = ComposeIndexLine(2, static_cast<int16_t>(n - kPoints), n);
            } else {
                const int k = n - kPoints - kPatterns - 1;  // ten sub-styles per style
                lastStyle = static_cast<short>(1 + k / 10);
                lastSub = static_cast<short>(k % 10);
                line = ComposeLineStyleIndexLine(lastStyle, lastSub, n);
            }
            std::fwrite(line.data(), 1, line.size(), f);
        }
        const std::string trailer = ComposeTrailer(7);
        std::fwrite(trailer.data(), 1, trailer.size(), f);
        std::fclose(f);
    }
};

const Generated& File() {
    static Generated g;
    return g;
}

// One bare pass of the standard line reader; the pieces read, or -1.
long BarePass(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    char buf[256];
    long pieces = 0;
    while (std::fgets(buf, sizeof buf, f) != nullptr) ++pieces;
    std::fclose(f);
    return pieces;
}

void BM_BareFgetsPass(benchmark::State& state) {
    const std::string& path = File().path;
    for (auto _ : state) {
        const long pieces = BarePass(path);
        if (pieces < 0) {
            state.SkipWithError("cannot open the generated index");
            return;
        }
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(BM_BareFgetsPass)->Unit(benchmark::kMillisecond);

CGetNewSym Lookup() {
    CGetNewSym s;
    s.SetSymCfgFile(File().path.c_str());
    return s;
}

void BM_LookupPointAtStart(benchmark::State& state) {
    CGetNewSym s = Lookup();
    for (auto _ : state) {
        int32_t id = 0;
        if (s.GetPntNew(1, 1, &id) != 1 || id != 1) state.SkipWithError("not found");
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_LookupPointAtStart)->Unit(benchmark::kMicrosecond);

void BM_LookupPatternInMiddle(benchmark::State& state) {
    CGetNewSym s = Lookup();
    const int32_t old = kLines / 2 - kPoints;  // line 50 000
    for (auto _ : state) {
        int32_t id = 0;
        if (s.GetPatternNew(2, old, &id) != 1 || id != kLines / 2) state.SkipWithError("not found");
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_LookupPatternInMiddle)->Unit(benchmark::kMillisecond);

void BM_LookupLineStyleAtEnd(benchmark::State& state) {
    CGetNewSym s = Lookup();
    const short style = File().lastStyle, sub = File().lastSub;
    for (auto _ : state) {
        int32_t id = 0;
        if (s.GetLineNew(style, sub, &id) != 1 || id != kLines) state.SkipWithError("not found");
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_LookupLineStyleAtEnd)->Unit(benchmark::kMillisecond);

// Round by round: one bare pass, then the lookup whose match is on the last
// line; the median of the rounds' ratios.
void BM_LookupAtEndAgainstBarePass(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    CGetNewSym s = Lookup();
    const short style = File().lastStyle, sub = File().lastSub;
    std::vector<double> bare, lookup, ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const long pieces = BarePass(File().path);
        const auto t1 = Clock::now();
        int32_t id = 0;
        const int found = s.GetLineNew(style, sub, &id);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(pieces);
        if (pieces < 0 || found != 1 || id != kLines) {
            state.SkipWithError("bare pass or lookup failed");
            break;
        }
        bare.push_back(std::chrono::duration<double>(t1 - t0).count());
        lookup.push_back(std::chrono::duration<double>(t2 - t1).count());
        ratios.push_back(lookup.back() / bare.back());
        state.SetIterationTime(lookup.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["lookup_ms"] = median(lookup) * 1e3;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_LookupAtEndAgainstBarePass)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_LookupOldNotFound(benchmark::State& state) {
    CGetNewSym s = Lookup();
    for (auto _ : state) {
        int32_t old = 0;
        // New ids above 32767 are never found by new-to-old lookups: a whole pass.
        if (s.GetPntOld(1, 40000, &old) != 0) state.SkipWithError("unexpectedly found");
        benchmark::DoNotOptimize(old);
    }
}
BENCHMARK(BM_LookupOldNotFound)->Unit(benchmark::kMillisecond);

void BM_LibIdUncached(benchmark::State& state) {
    for (auto _ : state) {
        CGetNewSym s = Lookup();  // a fresh object: the file is read to its last piece
        if (s.GetLibID70() != 7) state.SkipWithError("wrong library id");
    }
}
BENCHMARK(BM_LibIdUncached)->Unit(benchmark::kMillisecond);

void BM_SymIndexLoad(benchmark::State& state) {
    for (auto _ : state) {
        CSymIndex index;
        if (index.Load(File().path.c_str()) != 1) state.SkipWithError("cannot load");
        benchmark::DoNotOptimize(index.GetLibID70());
    }
}
BENCHMARK(BM_SymIndexLoad)->Unit(benchmark::kMillisecond);

// A map's worth of translation: the load and 100 000 questions of every
// form, spread over the whole file.
void BM_SymIndexLoadAnd100kQuestions(benchmark::State& state) {
    for (auto _ : state) {
        CSymIndex index;
        if (index.Load(File().path.c_str()) != 1) state.SkipWithError("cannot load");
        long found = 0;
        for (int i = 0; i < 100000; ++i) {
            int32_t id = 0;
            short style = 0, sub = 0;
            const int32_t n = 1 + (i * 7919) % 32767;
            switch (i % 5) {
            case 0: found += index.GetPntNew(1, n, &id); break;
            case 1: found += index.GetPatternNew(2, n, &id); break;
            case 2: found += index.GetPntOld(1, n, &id); break;
            case 3: found += index.GetLineNew(static_cast<short>(1 + n % 3000), static_cast<short>(n % 10), &id); break;
            default: found += index.GetLineOld(n, &style, &sub); break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SymIndexLoadAnd100kQuestions)->Unit(benchmark::kMillisecond);

}  // namespace
