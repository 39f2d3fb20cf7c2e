// Two converters on two threads, each with its own files and observer: each
// writes exactly what it writes alone. What they share (the old-file handle
// table, the state kept beside each converter) must be safe to share; the
// ThreadSanitizer build runs this too.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace mwtest;

namespace {

// The members have no lock. Each run owns its counter, its converter calls it from the thread that
// runs it, and the test reads it after joining that thread.
class Counter final : public CMarkweaveObserver {
public:
    void OnRecord(const MW_RECORD_EVENT& e) override {
        if (e.outcome == MW_COMMITTED) ++committed;
    }
    void OnSave(const MW_SAVE_EVENT& e) override { saved = e.lResult; }
    int committed = 0;
    // Stays -1 if no save is reported, which the tests for 1 then catch.
    long saved = -1;
};

struct Migration {
    std::string lib, idx;
    Counter counter;
};

// The observer is attached before the first conversion, or records would go uncounted. Return
// values are not looked at here: the caller judges a run by its counter and by the bytes of its
// two files. The converter is destroyed on return, before those files are read.
void Migrate(const std::string& points, const std::string& patterns, const std::string& lines, Migration& run) {
    CStr lib(run.lib), idx(run.idx), p(points), q(patterns), l(lines);
    CMarkweave conv(lib);
    MarkweaveSetObserver(&conv, &run.counter);
    conv.CreateIndexOfSym(idx);
    for (int round = 0; round < 3; ++round) {
        conv.Markweave(p);
        conv.ConvertPattern(q);
        conv.ConvertLineSty(l);
    }
    conv.SaveNewLibID(5);
    conv.SaveLibFile();
}

TEST(ThreadsTest, TwoConvertersSideBySideWriteWhatEachWritesAlone) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), patterns = dir.File("q.pat"), lines = dir.File("l.lin");
    WriteSubgraphFile(points, GenerateSubgraphFile(false, 200, 6, 11));
    WriteSubgraphFile(patterns, GenerateSubgraphFile(true, 200, 6, 12));
    SegmentStyles(50, 2).Write(lines);

    // The reference run ends before either thread starts, so nothing can disturb it.
    Migration alone{dir.File("alone.lib"), dir.File("alone.idx"), {}};
    Migrate(points, patterns, lines, alone);
    ASSERT_EQ(alone.counter.saved, 1);

    Migration a{dir.File("a.lib"), dir.File("a.idx"), {}}, b{dir.File("b.lib"), dir.File("b.idx"), {}};
    // Both threads read the same three input files but write to separate outputs. The captured
    // runs outlive the threads, because both are joined in this scope.
    std::thread ta([&] { Migrate(points, patterns, lines, a); });
    std::thread tb([&] { Migrate(points, patterns, lines, b); });
    ta.join();
    tb.join();
    for (const Migration* r : {&a, &b}) {
        EXPECT_EQ(r->counter.committed, alone.counter.committed);
        EXPECT_EQ(r->counter.saved, 1);
        EXPECT_EQ(ReadBytes(r->lib), ReadBytes(alone.lib)) << r->lib;
        EXPECT_EQ(ReadBytes(r->idx), ReadBytes(alone.idx)) << r->idx;
    }
}

}  // namespace
