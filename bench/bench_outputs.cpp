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

#include <chrono>
#include <filesystem>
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
    explicit Library(int symbols) : m_folder("markweave-bench-outputs") {
        const std::string points = (m_folder.Path() / "points.sym").string();
        m_lib = (m_folder.Path() / "big.lib").string();
        mwtest::WriteSubgraphFile(points, mwtest::GenerateSubgraphFile(false, symbols, 4, 5));
        std::string err;
        if (Run({"convert", "--quiet", "--out", m_lib, "--points", points}, err) != 0)
            throw std::runtime_error("cannot make the library: " + err);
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

}  // namespace

BENCHMARK(BM_RenderSvg)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSld)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSvgOver)->Arg(2560)->Arg(10240)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
