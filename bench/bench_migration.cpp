// The maximal migration through the exported classes, beside the I/O floor
// for the same bytes, in the same process and run.
//
// Inputs, generated once: a point-symbol and a pattern file of 32766 records
// of 20 elements each, and a line-style file of 32766 styles with 98063
// sub-styles. One round of BM_MigrationAgainstFloor is first the floor --
// reading the three inputs once and writing files of the library's and the
// index file's sizes once, each flushed to disk, in 1 MiB buffers -- and then
// the migration: construct, CreateIndexOfSym, Markweave, ConvertPattern,
// ConvertLineSty, SaveNewLibID, SaveLibFile, destroy. It reports both times
// and the median of the rounds' ratios, the library's size and the peak
// resident memory of the migration (where /proc tells it).
//
// With MARKWEAVE_BENCH_KEEP=<folder> the inputs and the outputs of the last
// round are written to and kept in that folder (to compare outputs between
// builds, or to run the tool on the same files). With MARKWEAVE_BENCH_HALF=1
// as well, the inputs hold half the records, styles and sub-styles: a
// library of half the symbols, to see how the tool's outputs grow with it.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "linestyle/LineStyleReader.h"
#include "platform/AtomicFile.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "BenchFolder.h"
#include "Floor.h"
#include "tools/markweave/Cli.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kElements = 20;

bool Half() {
    const char* h = std::getenv("MARKWEAVE_BENCH_HALF");
    return h != nullptr && *h == '1';
}
const int kRecords = Half() ? 16383 : 32766;
const int kStyles = Half() ? 16383 : 32766;
const int kSubStyles = Half() ? 49031 : 98063;

// 32766 styles of three sub-styles each, the last ones two, 98063 in all;
// each sub-style a segment, a four-point area, a circle and an arc.
mwtest::LineStyleFile GenerateLineStyles() {
    using mwtest::LsElem;
    mwtest::LineStyleFile f;
    f.styles.resize(kStyles);
    const int twos = 3 * kStyles - kSubStyles;  // styles with only two sub-styles
    for (int s = 0; s < kStyles; ++s) {
        const int subs = s >= kStyles - twos ? 2 : 3;
        for (int j = 0; j < subs; ++j) {
            const float d = static_cast<float>((s + j) % 100) / 1000.0f;
            mwtest::LsBlob b;
            b.elems = {LsElem{0, 3, 0, 0}, LsElem{mwtest::LsType(LS_AREA, true), 5, 4, 4},
                       LsElem{mwtest::LsType(LS_CIRCLE), 2, 0, 12}, LsElem{mwtest::LsType(LS_ARC, true), 7, 0, 15}};
            b.floats = {0.0f,     5000.0f, 1.0f + d, 5000.25f,           // segment
                        0.1f,     4999.9f, 0.5f,     4999.9f + d,        // area
                        0.5f,     5000.1f, 0.1f,     5000.1f,            //
                        0.3f + d, 5000.0f, 0.05f,                        // circle
                        0.7f,     5000.2f, 0.1f,     0.0f,     180.0f};  // arc
            f.styles[static_cast<size_t>(s)].subs.push_back(mwtest::LsSub{b, {}, {}});
        }
    }
    return f;
}

struct Inputs {
    std::unique_ptr<BenchFolder> tmp;  // none when the files are kept
    fs::path dir;
    bool keep = false;
    std::string points, patterns, lines;

    Inputs() {
        if (const char* k = std::getenv("MARKWEAVE_BENCH_KEEP"); k != nullptr && *k != '\0') {
            dir = k;
            keep = true;
        } else {
            // A folder of this process's own: runs at the same time neither
            // share nor remove each other's files.
            tmp = std::make_unique<BenchFolder>("markweave-bench-migration");
            dir = tmp->Path();
        }
        fs::create_directories(dir);
        points = (dir / "points.sym").string();
        patterns = (dir / "patterns.pat").string();
        lines = (dir / "lines.lin").string();
        mwtest::WriteSubgraphFile(points, mwtest::GenerateSubgraphFile(false, kRecords, kElements, 7));
        mwtest::WriteSubgraphFile(patterns, mwtest::GenerateSubgraphFile(true, kRecords, kElements, 11));
        GenerateLineStyles().Write(lines);
    }
    std::string File(const char* name) const { return (dir / name).string(); }
    uint64_t InputBytes() const { return fs::file_size(points) + fs::file_size(patterns) + fs::file_size(lines); }
};

const Inputs& Files() {
    static const Inputs inputs;
    return inputs;
}

std::vector<char> CPath(const std::string& s) {
    std::vector<char> v(s.begin(), s.end());
    v.push_back('\0');
    return v;
}

// The whole migration through the exported classes, with `workers` worker
// threads; false when a step fails.
bool Migrate(const std::string& lib, const std::string& idx, int workers = 1) {
    std::vector<char> l = CPath(lib), i = CPath(idx), pts = CPath(Files().points), pat = CPath(Files().patterns),
                      lin = CPath(Files().lines);
    CMarkweave c(l.data());
    MarkweaveSetWorkers(&c, workers);
    if (c.CreateIndexOfSym(i.data()) != 1) return false;
    if (c.Markweave(pts.data()) != 1 || c.ConvertPattern(pat.data()) != 1 || c.ConvertLineSty(lin.data()) != 1)
        return false;
    c.SaveNewLibID(7);
    c.SaveLibFile();
    return true;
}

// A figure of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
long ProcStatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, want.size(), want) == 0) return std::atol(line.c_str() + want.size());
    return -1;
}

// Sets the peak resident size back to the current one (Linux); false where
// that cannot be done.
bool ResetPeakMemory() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void BM_MigrationAgainstFloor(benchmark::State& state) {
    const Inputs& in = Files();
    const std::string lib = in.File("new.lib"), idx = in.File("new.idx");
    const std::string floorLib = in.File("floor.lib"), floorIdx = in.File("floor.idx");
    std::vector<uint8_t> buf(mwbench::kFloorBuffer, 0x5A);

    // One migration first for the output sizes (and the memory figures).
    const long rssBefore = ProcStatusKiB("VmRSS");
    const bool peakKnown = ResetPeakMemory();
    if (!Migrate(lib, idx)) {
        state.SkipWithError("the migration failed");
        return;
    }
    const long peak = peakKnown ? ProcStatusKiB("VmHWM") : -1;
    const uint64_t libBytes = fs::file_size(lib), idxBytes = fs::file_size(idx);

    std::vector<double> floors, migrations, ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t read =
            mwbench::ReadOnce(in.points, buf) + mwbench::ReadOnce(in.patterns, buf) + mwbench::ReadOnce(in.lines, buf);
        const bool wrote = mwbench::WriteOnce(floorLib, libBytes, buf) && mwbench::WriteOnce(floorIdx, idxBytes, buf);
        const auto t1 = std::chrono::steady_clock::now();
        const bool migrated = Migrate(lib, idx);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read);
        if (!wrote || !migrated) {
            state.SkipWithError("a write or the migration failed");
            break;
        }
        floors.push_back(Seconds(t0, t1));
        migrations.push_back(Seconds(t1, t2));
        ratios.push_back(migrations.back() / floors.back());
        state.SetIterationTime(migrations.back());
    }
    std::error_code ec;
    fs::remove(floorLib, ec);
    fs::remove(floorIdx, ec);
    state.counters["floor_ms"] = Median(floors) * 1e3;
    state.counters["migration_ms"] = Median(migrations) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["input_MB"] = static_cast<double>(in.InputBytes()) / 1e6;
    state.counters["lib_MB"] = static_cast<double>(libBytes) / 1e6;
    state.counters["index_MB"] = static_cast<double>(idxBytes) / 1e6;
    if (peak > 0) {
        state.counters["rss_before_MiB"] = static_cast<double>(rssBefore) / 1024.0;
        state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
        state.counters["peak_per_lib"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(libBytes);
    }
}
BENCHMARK(BM_MigrationAgainstFloor)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The same migration through the tool's code path: `markweave convert` run
// in this process, as the command line runs it (its temporary files, its
// buffered index lines, its commit of library and index file).
bool MigrateWithTool(const std::string& lib, const std::string& idx, int jobs) {
    const std::string j = std::to_string(jobs);
    const char* argv[] = {"markweave", "convert", "--quiet", "--force", "--jobs", j.c_str(), "--out", lib.c_str(),
                          "--index", idx.c_str(), "--lib-id", "7", "--points", Files().points.c_str(),
                          "--patterns", Files().patterns.c_str(), "--lines", Files().lines.c_str()};
    std::ostringstream out, err;
    return RunMarkweave(static_cast<int>(std::size(argv)), argv, out, err) == 0;
}

// The workers a run with "N workers" uses: the tool's default.
int ManyWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 4u));
}

// Every way of migrating, round by round beside one floor per round: the
// exported classes and the tool, each with 1 and with N workers, and the
// tool with 8. Each
// round's ratios go to standard error; the counters are the medians of the
// rounds' ratios (and the medians of the times) and each way's peak
// resident memory above the process's before it (Linux).
void BM_MigrationRounds(benchmark::State& state) {
    const Inputs& in = Files();
    const std::string floorLib = in.File("floor.lib"), floorIdx = in.File("floor.idx");
    std::vector<uint8_t> buf(mwbench::kFloorBuffer, 0x5A);
    const int many = ManyWorkers();
    struct Way {
        std::string name;
        std::function<bool(const std::string&, const std::string&)> run;
        std::vector<double> times, ratios;
        long peakKiB = -1;
    };
    std::vector<Way> ways;
    ways.push_back({"classes_1", [](const std::string& l, const std::string& i) { return Migrate(l, i, 1); }, {}, {}});
    ways.push_back(
        {"classes_N", [many](const std::string& l, const std::string& i) { return Migrate(l, i, many); }, {}, {}});
    ways.push_back({"tool_1", [](const std::string& l, const std::string& i) { return MigrateWithTool(l, i, 1); }, {}, {}});
    ways.push_back(
        {"tool_N", [many](const std::string& l, const std::string& i) { return MigrateWithTool(l, i, many); }, {}, {}});
    // More workers than the default: whether the conversion still scales
    // past it (tool_8_per_N, the rounds' median of tool_8 / tool_N).
    ways.push_back({"tool_8", [](const std::string& l, const std::string& i) { return MigrateWithTool(l, i, 8); }, {}, {}});
    const std::string lib = in.File("new.lib"), idx = in.File("new.idx");

    // Each way once first: the output sizes, the memory figures, and that
    // every way writes the same files.
    uint64_t libBytes = 0, idxBytes = 0;
    std::vector<uint8_t> firstLib, firstIdx;
    for (Way& w : ways) {
        const long before = ProcStatusKiB("VmRSS");
        const bool peakKnown = ResetPeakMemory();
        if (!w.run(lib, idx)) {
            state.SkipWithError(("the migration failed: " + w.name).c_str());
            return;
        }
        if (peakKnown) w.peakKiB = ProcStatusKiB("VmHWM") - before;
        std::ifstream l(lib, std::ios::binary), i(idx, std::ios::binary);
        std::vector<uint8_t> lb((std::istreambuf_iterator<char>(l)), {}), ib((std::istreambuf_iterator<char>(i)), {});
        if (firstLib.empty()) {
            firstLib = std::move(lb);
            firstIdx = std::move(ib);
        } else if (lb != firstLib || ib != firstIdx) {
            state.SkipWithError(("not the same library and index file: " + w.name).c_str());
            return;
        }
    }
    libBytes = firstLib.size();
    idxBytes = firstIdx.size();
    firstLib = {};
    firstIdx = {};

    std::vector<double> floors;
    int round = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t read =
            mwbench::ReadOnce(in.points, buf) + mwbench::ReadOnce(in.patterns, buf) + mwbench::ReadOnce(in.lines, buf);
        const bool wrote = mwbench::WriteOnce(floorLib, libBytes, buf) && mwbench::WriteOnce(floorIdx, idxBytes, buf);
        const double floor = Seconds(t0, std::chrono::steady_clock::now());
        benchmark::DoNotOptimize(read);
        if (!wrote) {
            state.SkipWithError("the floor's writes failed");
            break;
        }
        floors.push_back(floor);
        std::cerr << "round " << ++round << ": floor " << floor * 1e3 << " ms";
        double total = 0;
        for (Way& w : ways) {
            const auto a = std::chrono::steady_clock::now();
            if (!w.run(lib, idx)) {
                state.SkipWithError(("the migration failed: " + w.name).c_str());
                return;
            }
            const double t = Seconds(a, std::chrono::steady_clock::now());
            total += t;
            w.times.push_back(t);
            w.ratios.push_back(t / floor);
            std::cerr << ", " << w.name << " " << t / floor;
        }
        std::cerr << "\n";
        state.SetIterationTime(total);
    }
    std::error_code ec;
    fs::remove(floorLib, ec);
    fs::remove(floorIdx, ec);
    state.counters["floor_ms"] = Median(floors) * 1e3;
    state.counters["workers_N"] = many;
    state.counters["lib_MB"] = static_cast<double>(libBytes) / 1e6;
    std::vector<double> eightPerN;
    for (size_t r = 0; r < floors.size(); ++r) eightPerN.push_back(ways[4].times[r] / ways[3].times[r]);
    state.counters["tool_8_per_N"] = Median(eightPerN);
    for (const Way& w : ways) {
        state.counters[w.name + "_ms"] = Median(w.times) * 1e3;
        state.counters[w.name + "_ratio"] = Median(w.ratios);
        if (w.peakKiB > 0) state.counters[w.name + "_peak_MiB"] = static_cast<double>(w.peakKiB) / 1024.0;
    }
}
BENCHMARK(BM_MigrationRounds)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
