// Failure at every call: a whole migration (points, patterns, line styles, an
// index file and a library id) is run once to count the calls at a set of
// failure points (old-file reads, index file writes, the library's
// temporary file write, flush and rename, allocations), then once more for
// every N with the N-th call failing. Each time the failure must be
// reported (exit 1 from the tool; an exception or a failed result from the
// exported class), nothing may crash or leak (LeakSanitizer in the
// sanitizer build), the earlier library and index file stay exactly as they
// were, no temporary file stays behind, and the index file the exported
// class wrote holds whole lines only.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "platform/Faults.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"
#include "tools/markweave/Cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

// An output stream into room reserved when it is made, so that what the tool
// writes costs no allocation of the test's; past the room it stops.
class ReservedStream : public std::ostream {
public:
    ReservedStream() : std::ostream(&m_buf) {}

private:
    struct Buffer : std::streambuf {
        Buffer() : room(1 << 16, '\0') { setp(room.data(), room.data() + room.size()); }
        std::string room;
    } m_buf;
};

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(PathOf(folder))) out.insert(e.path().filename().string());
    return out;
}

// Every line is an index line ended by its line end, or the trailer (the
// last text, with no line end of its own).
bool WholeLinesOnly(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("LibID: ", 0) == 0 && in.peek() == EOF) continue;
        if (line.empty() || line.back() != '\r') return false;
        line.pop_back();
        int fields = 0;
        bool inField = false;
        for (char ch : line) {
            if (ch == ' ') {
                inField = false;
            } else if ((ch >= '0' && ch <= '9') || ch == '-') {
                if (!inField) ++fields;
                inField = true;
            } else {
                return false;
            }
        }
        if (fields != 3 && fields != 4) return false;  // line styles have four
    }
    return true;
}

struct FaultCase {
    const char* name;
    unsigned sites;
};

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1), Area(2, 1)}));
        WriteSubgraphFile(dir.File("q.pat"), SgFileOf(true, {Area(0.5f, 0.5f)}));
        LineStyleFile f = SegmentStyles(1, 2);
        f.Write(dir.File("l.lin"));
        // The earlier library and index file, of another migration.
        const CliResult r = RunCli({"convert", "--out", lib, "--index", idx, "--lib-id", "9", "--points",
                                    dir.File("p.sym"), "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
        earlierLib = ReadBytes(lib);
        earlierIdx = ReadBytes(idx);
        names = Names(dir.Path());
    }

    // The tool's whole migration, with the N-th call at the sites failing
    // (0: none); its exit code, and whether the failure happened. Only the
    // tool's own run is counted, not what this test needs to call it.
    int Tool(uint64_t failAt, bool* pFired = nullptr, uint64_t* pCalls = nullptr) {
        const std::vector<std::string> args = {"markweave", "convert", "--force", "--out", lib, "--index", idx,
                                               "--lib-id", "4", "--points", dir.File("p.sym"), "--patterns",
                                               dir.File("q.pat"), "--lines", dir.File("l.lin"), "--quiet"};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        // Streams into room had before the run: their growth is not the tool's.
        ReservedStream out, err;
        mwfault::Arm(GetParam().sites, failAt);
        const int code = RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, err);
        const uint64_t calls = mwfault::Disarm();
        if (pFired) *pFired = mwfault::Fired();
        if (pCalls) *pCalls = calls;
        return code;
    }

    // The exported class's whole migration, stopping where a step reports a
    // failure as a host would; true when every step succeeded.
    bool Exported(const std::string& idxPath, uint64_t failAt, bool* pFired = nullptr, uint64_t* pCalls = nullptr) {
        CStr l(lib), i(idxPath), p(dir.File("p.sym")), q(dir.File("q.pat")), s(dir.File("l.lin"));
        struct Armed {
            Armed(unsigned sites, uint64_t n, bool* f, uint64_t* c) : fired(f), calls(c) { mwfault::Arm(sites, n); }
            ~Armed() {
                const uint64_t n = mwfault::Disarm();
                if (calls) *calls = n;
                if (fired) *fired = mwfault::Fired();
            }
            bool* fired;
            uint64_t* calls;
        } armed(GetParam().sites, failAt, pFired, pCalls);
        CMarkweave conv(l);
        if (conv.CreateIndexOfSym(i) != 1) return false;
        if (conv.Markweave(p) != 1 || conv.ConvertPattern(q) != 1 || conv.ConvertLineSty(s) != 1) return false;
        conv.SaveNewLibID(4);
        conv.SaveLibFile();
        return MarkweaveGetSaveResult(&conv) == 1;
    }

    TempDir dir;
    const std::string lib = dir.File("old.lib"), idx = dir.File("old.idx");
    std::vector<uint8_t> earlierLib, earlierIdx;
    std::set<std::string> names;
};

TEST_P(FaultInjectionTest, TheToolReportsEveryFailureAndKeepsTheEarlierFiles) {
    uint64_t calls = 0;
    ASSERT_EQ(Tool(0, nullptr, &calls), 0);
    ASSERT_GT(calls, 0u);
    const std::vector<uint8_t> newLib = ReadBytes(lib), newIdx = ReadBytes(idx);
    WriteBytes(lib, earlierLib);
    WriteBytes(idx, earlierIdx);
    for (uint64_t n = 1; n <= calls; ++n) {
        bool fired = false;
        const int code = Tool(n, &fired);
        ASSERT_TRUE(fired) << "call " << n << " of " << calls;
        ASSERT_EQ(code, 1) << "call " << n << " of " << calls;
        ASSERT_EQ(ReadBytes(lib), earlierLib) << "call " << n;
        ASSERT_EQ(ReadBytes(idx), earlierIdx) << "call " << n;
        ASSERT_EQ(Names(dir.Path()), names) << "call " << n;
    }
    ASSERT_EQ(Tool(0), 0) << "and without a failure it all works";
    EXPECT_EQ(ReadBytes(lib), newLib);
    EXPECT_EQ(ReadBytes(idx), newIdx);
}

TEST_P(FaultInjectionTest, TheExportedClassReportsEveryFailureAndWritesWholeLines) {
    const std::string fresh = dir.File("fresh.idx");
    uint64_t calls = 0;
    ASSERT_TRUE(Exported(fresh, 0, nullptr, &calls));
    ASSERT_GT(calls, 0u);
    names.insert("fresh.idx");
    for (uint64_t n = 1; n <= calls; ++n) {
        WriteBytes(lib, earlierLib);
        bool reported = false, fired = false;
        try {
            reported = !Exported(fresh, n, &fired);
        } catch (const std::exception&) {
            reported = true;
        }
        ASSERT_TRUE(fired) << "call " << n << " of " << calls;
        ASSERT_TRUE(reported) << "call " << n << " of " << calls;
        ASSERT_EQ(ReadBytes(lib), earlierLib) << "call " << n;
        ASSERT_TRUE(WholeLinesOnly(ReadText(fresh))) << "call " << n << ":\n" << ReadText(fresh);
        std::set<std::string> now = Names(dir.Path());
        now.insert("fresh.idx");  // there or not, as far as the failure came
        ASSERT_EQ(now, names) << "call " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, FaultInjectionTest,
    ::testing::Values(FaultCase{"Reads", mwfault::kRead}, FaultCase{"Writes", mwfault::kWrite},
                      FaultCase{"FlushesAndRenames", mwfault::kFlush | mwfault::kRename},
                      FaultCase{"Allocations", mwfault::kAlloc}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// Faults are armed for every thread of a run. With workers, the library
// writes its blocks on a thread of its own while the conversions run: the
// writes counted are then the same as with one worker, and the failure of
// each, whichever thread makes it, fails the run and keeps the earlier files.
TEST(FaultThreadsTest, AWriteOfTheLibrarysWriterThreadFailsTheRunAsAnyOther) {
    TempDir dir;
    const std::string lib = dir.File("old.lib"), idx = dir.File("old.idx");
    WriteSubgraphFile(dir.File("p.sym"), GenerateSubgraphFile(false, 400, 60, 11));
    WriteSubgraphFile(dir.File("q.pat"), GenerateSubgraphFile(true, 300, 60, 12));
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--patterns", dir.File("q.pat"), "--quiet"}).code, 0);
    const std::vector<uint8_t> earlierLib = ReadBytes(lib), earlierIdx = ReadBytes(idx);
    const std::set<std::string> names = Names(dir.Path());
    const auto run = [&](const char* jobs, uint64_t failAt, bool* fired) {
        const std::vector<std::string> args = {"markweave", "convert", "--force", "--quiet", "--jobs", jobs,
                                               "--out", lib, "--index", idx, "--points", dir.File("p.sym"),
                                               "--patterns", dir.File("q.pat")};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        mwfault::Arm(mwfault::kWrite, failAt);
        const int code = RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, err);
        const uint64_t calls = mwfault::Disarm();
        if (fired) *fired = mwfault::Fired();
        return std::make_pair(code, calls);
    };
    const auto one = run("1", 0, nullptr);
    ASSERT_EQ(one.first, 0);
    ASSERT_GT(ReadBytes(lib).size(), size_t{2} << 20) << "a library of several blocks";
    const auto two = run("2", 0, nullptr);
    ASSERT_EQ(two.first, 0);
    EXPECT_EQ(two.second, one.second) << "the writes of the library's writer thread are counted";
    for (uint64_t n = 1; n <= two.second; ++n) {
        WriteBytes(lib, earlierLib);
        WriteBytes(idx, earlierIdx);
        bool fired = false;
        EXPECT_EQ(run("2", n, &fired).first, 1) << "write " << n << " of " << two.second;
        EXPECT_TRUE(fired) << "write " << n;
        EXPECT_EQ(ReadBytes(lib), earlierLib) << "write " << n;
        EXPECT_EQ(ReadBytes(idx), earlierIdx) << "write " << n;
        EXPECT_EQ(Names(dir.Path()), names) << "write " << n;
    }
}

}  // namespace
