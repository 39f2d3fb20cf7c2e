// Commands that write one file per symbol into a folder: `render --svg` and
// `export --sld`, for libraries of N and 4 N symbols, to show that the time
// per symbol does not grow with the library (each file's atomic write used to
// list the whole folder).
//
// The libraries are made once per size by `convert` from a generated
// point-symbol file of N records of 4 elements. Every round writes into an
// empty folder of its own, which is made and removed outside the timing (the
// *Over benchmarks: with --force over the files of the round before, in a
// folder that holds them all, after a first round that is not timed); the
// time is that of the command alone, run in this process through the tool's
// own entry (RunMarkweave). The counter us_per_symbol is what to compare
// between the sizes.
#include "support/SubgraphWriter.h"
#include "BenchFolder.h"
#include "tools/markweave/Cli.h"

#include <benchmark/benchmark.h>

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Run(const std::vector<std::string>& args, std::string& err) {
    std::vector<const char*> argv = {"markweave"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, errText;
    const int code = RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, errText);
    err = errText.str();
    return code;
}

// A library of `symbols` point symbols, made once for each size.
class Library {
public:
    // An old file holds at most 32767 records: a larger library is
    // converted from several of 20000 at most.
    explicit Library(int symbols) : m_folder("markweave-bench-outputs") {
        m_lib = (m_folder.Path() / "big.lib").string();
        std::vector<std::string> args = {"convert", "--quiet", "--out", m_lib};
        for (int done = 0, n = 0; done < symbols; ++n) {
            const int part = std::min(20000, symbols - done);
            const std::string points = (m_folder.Path() / ("points" + std::to_string(n) + ".sym")).string();
            mwtest::WriteSubgraphFile(points, mwtest::GenerateSubgraphFile(false, part, 4, 5));
            args.insert(args.end(), {"--points", points});
            done += part;
        }
        std::string err;
        if (Run(args, err) != 0) throw std::runtime_error("cannot make the library: " + err);
    }
    const std::string& Path() const { return m_lib; }
    const fs::path& Folder() const { return m_folder.Path(); }

private:
    BenchFolder m_folder;
    std::string m_lib;
};

const Library& LibraryOf(int symbols) {
    static std::map<int, std::unique_ptr<Library>> made;
    std::unique_ptr<Library>& lib = made[symbols];
    if (!lib) lib = std::make_unique<Library>(symbols);
    return *lib;
}

// One timed round per iteration: `command` (its arguments after the
// library's path, the output folder last) into an empty folder.
void FilesPerSymbol(benchmark::State& state, std::vector<std::string> head, const char* folderOption,
                    int filesPerSymbol, bool over = false) {
    const int symbols = static_cast<int>(state.range(0));
    const Library& lib = LibraryOf(symbols);
    const fs::path out = lib.Folder() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    if (over) {
        head.push_back("--force");
        std::vector<std::string> first = head;
        first.insert(first.end(), {lib.Path(), folderOption, out.string()});
        std::string err;
        if (Run(first, err) != 0) state.SkipWithError(("the command failed: " + err).c_str());
    }
    double seconds = 0;
    for (auto _ : state) {
        if (!over) {
            fs::remove_all(out);
            fs::create_directory(out);
        }
        std::vector<std::string> args = head;
        args.push_back(lib.Path());
        args.push_back(folderOption);
        args.push_back(out.string());
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        const int code = Run(args, err);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0) {
            state.SkipWithError(("the command failed: " + err).c_str());
            break;
        }
        state.SetIterationTime(took);
        seconds += took;
    }
    fs::remove_all(out);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["symbols"] = symbols;
    state.counters["files"] = static_cast<double>(symbols) * filesPerSymbol;
    if (rounds > 0) state.counters["us_per_symbol"] = seconds / rounds / symbols * 1e6;
}

void BM_RenderSvg(benchmark::State& state) { FilesPerSymbol(state, {"render"}, "--svg", 1); }
void BM_ExportSld(benchmark::State& state) { FilesPerSymbol(state, {"export"}, "--sld", 2); }
void BM_RenderSvgOver(benchmark::State& state) { FilesPerSymbol(state, {"render"}, "--svg", 1, true); }

// The peak memory of one run of the tool with `args`, in MB, as GNU time
// (/usr/bin/time, Debian's package time) measures its child: the tool runs
// as a process of its own, started by that small one (a child forked from
// this process would count this process's memory too, up to its exec).
double PeakMb(const std::vector<std::string>& args, const fs::path& folder) {
#if defined(__linux__) && defined(MW_TOOL_PATH)
    const std::string report = (folder / "peak.txt").string();
    std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report, MW_TOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::ifstream in(report);
    double kb = -1;
    in >> kb;
    return kb < 0 ? -1 : kb / 1024.0;
#else
    (void)args;
    (void)folder;
    return -1;
#endif
}

// One file for the whole library: `export -o`, `render -o` (a page, or an
// index page and pages beside it) and `dump -o`, for libraries of N and 2 N
// symbols. us_per_symbol should stay, and peak_mb (a run of the tool's own
// peak memory) should not grow with N.
void OneFile(benchmark::State& state, const char* command) {
    const int symbols = static_cast<int>(state.range(0));
    const Library& lib = LibraryOf(symbols);
    const fs::path out = lib.Folder() / "one";
    fs::remove_all(out);
    fs::create_directory(out);
    std::vector<std::string> args = {command, "--force", lib.Path(), "-o", (out / "out").string()};
    if (std::string(command) != "dump") args.push_back("-q");
    double seconds = 0;
    for (auto _ : state) {
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        const int code = Run(args, err);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0) {
            state.SkipWithError(("the command failed: " + err).c_str());
            break;
        }
        state.SetIterationTime(took);
        seconds += took;
    }
    uint64_t bytes = 0;
    for (const auto& e : fs::directory_iterator(out)) bytes += e.file_size();
    state.counters["peak_mb"] = PeakMb(args, lib.Folder());
    fs::remove_all(out);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["symbols"] = symbols;
    state.counters["output_mb"] = static_cast<double>(bytes) / 1e6;
    state.counters["library_mb"] = static_cast<double>(fs::file_size(lib.Path())) / 1e6;
    if (rounds > 0) state.counters["us_per_symbol"] = seconds / rounds / symbols * 1e6;
}

void BM_ExportQgis(benchmark::State& state) { OneFile(state, "export"); }
void BM_RenderPage(benchmark::State& state) { OneFile(state, "render"); }
void BM_Dump(benchmark::State& state) { OneFile(state, "dump"); }

}  // namespace

BENCHMARK(BM_ExportQgis)->Arg(40000)->Arg(80000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPage)->Arg(40000)->Arg(80000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump)->Arg(40000)->Arg(80000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSvg)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSld)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSvgOver)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
