// The migration as hosts call it: mw_migration of the C interface and
// CMarkweaveMigration. The samples migrate as `convert` migrates them; the
// swapped inputs fail as other-kind and write nothing; the plan writes
// nothing and agrees with the run; freeing without a run, a cancel (from
// the observer and from another thread), a failed input and misuse from the
// observer leave the earlier pair byte for byte; and a host's migration
// killed at random moments is repaired by the next run.
#include "MarkweaveMigration.h"
#include "markweave_c.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <signal.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gathers bare file names, one level deep, in a set, so two listings compare equal whatever order
// the directory gives them. Comparing a listing from before with one from after shows any extra or
// lost file, but says nothing of contents.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(PathOf(folder))) out.insert(e.path().filename().string());
    return out;
}

// A missing file and an empty one both give an empty vector, so a test that compares two results
// must first make sure the earlier one held something.
std::vector<uint8_t> BytesOrNone(const std::string& path) { return Exists(path) ? ReadBytes(path) : std::vector<uint8_t>{}; }

// A folder with the samples copied in.
struct Samples {
    // Must stay the first member: the initializers below call dir.File, and members are
    // initialized in the order they are declared.
    TempDir dir;
    std::string points = dir.File("points.sym"), patterns = dir.File("patterns.pat"), lines = dir.File("lines.lin");
    std::string lib = dir.File("m.lib"), idx = dir.File("m.idx"), report = dir.File("r.json");
    Samples() {
        for (const char* name : {"points.sym", "patterns.pat", "lines.lin"})
            WriteBytes(dir.File(name), ReadBytes(std::string(MW_SAMPLES_DIR) + "/" + name));
    }
    // Lib and Idx read the disk at each call, so a caller that wants the state before a run has to
    // keep a copy.
    std::vector<uint8_t> Lib() const { return BytesOrNone(lib); }
    std::vector<uint8_t> Idx() const { return BytesOrNone(idx); }
};

// A C migration of the samples' files onto the folder's outputs.
struct CMigration {
    mw_migration* m = nullptr;
    // Inputs go in as points, patterns, lines, so they have indexes 0, 1 and 2 in a plan. With
    // swapped set, only the first two paths change places; their declared kinds stay. The checks
    // are EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    explicit CMigration(const Samples& s, bool swapped = false, bool force = true) {
        EXPECT_EQ(mw_migration_create(&m), MW_DONE);
        EXPECT_EQ(mw_migration_add_input(m, MW_KIND_POINTS, (swapped ? s.patterns : s.points).c_str()), MW_DONE);
        EXPECT_EQ(mw_migration_add_input(m, MW_KIND_PATTERNS, (swapped ? s.points : s.patterns).c_str()), MW_DONE);
        EXPECT_EQ(mw_migration_add_input(m, MW_KIND_LINES, s.lines.c_str()), MW_DONE);
        EXPECT_EQ(mw_migration_set_library(m, s.lib.c_str()), MW_DONE);
        EXPECT_EQ(mw_migration_set_index(m, s.idx.c_str()), MW_DONE);
        EXPECT_EQ(mw_migration_set_lib_id(m, 7), MW_DONE);
        EXPECT_EQ(mw_migration_set_force(m, force ? 1 : 0), MW_DONE);
    }
    ~CMigration() { mw_migration_free(m); }
    // The destructor frees the handle, so a copy would free it a second time.
    CMigration(const CMigration&) = delete;
    CMigration& operator=(const CMigration&) = delete;
    // Copies the messages into strings of its own, asking only for indexes below the count, since
    // an index out of range gives a null pointer that a std::string cannot be built from.
    std::vector<std::string> Errors() const {
        int32_t n = 0;
        EXPECT_EQ(mw_migration_error_count(m, &n), MW_DONE);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i) out.push_back(mw_migration_error(m, i));
        return out;
    }
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\n";
    return out;
}

// Runs the same samples twice, in two folders and with library id 7 both times, once through the
// handle and once through the command line, then compares both outputs byte for byte.
TEST(MigrationHostTest, TheSamplesMigrateThroughTheCInterfaceAsConvertMigratesThem) {
    Samples s;
    {
        CMigration c(s);
        ASSERT_EQ(mw_migration_set_report(c.m, s.report.c_str()), MW_DONE);
        ASSERT_EQ(mw_migration_run(c.m), MW_DONE) << mw_last_error();
        EXPECT_STREQ(mw_last_error(), "");
        mw_migration_result r = {};
        ASSERT_EQ(mw_migration_result_of(c.m, &r), MW_DONE);
        EXPECT_EQ(r.saved, 1);
        EXPECT_EQ(r.index_placed, 1);
        EXPECT_EQ(r.cancelled, 0);
        // The count is held against the library as read back from disk, so the samples can change
        // without a number here to update.
        EXPECT_EQ(r.symbols, LoadLib(s.lib).size());
        EXPECT_GT(r.symbols, 0u);
    }
    // A fresh folder holds no outputs yet, so the command line needs no force option.
    Samples tool;
    const CliResult r = RunCli({"convert", "--quiet", "--out", tool.lib, "--index", tool.idx, "--lib-id", "7", "--points",
                                tool.points, "--patterns", tool.patterns, "--lines", tool.lines});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(s.Idx() == tool.Idx());
    EXPECT_TRUE(s.Lib() == tool.Lib());
    EXPECT_TRUE(Has(ReadText(s.report), "\"exit_code\": 0"));
    // The exact list of names also proves that no temporary file outlives a successful run.
    EXPECT_EQ(Names(s.dir.Path()), (std::set<std::string>{"points.sym", "patterns.pat", "lines.lin", "m.lib", "m.idx",
                                                           "r.json"}));
}

// Declared ahead of its definition because the plan test uses it first. The default for onInput
// stands only here; C++ does not let the definition repeat it.
mw_migration_observer ObserverOf(void* context, int(MARKWEAVE_CALL* onRecord)(void*, const mw_record_event*),
                                 int(MARKWEAVE_CALL* onInput)(void*, const mw_migration_input_event*) = nullptr);

// The least and greatest new id committed, by input kind (one input each).
struct IdRanges {
    std::map<int, std::pair<int32_t, int32_t>> byKind;
};

// The first committed id of a kind sets both ends of its range, so no special starting value is
// needed: ids 4, 2, 6 give (4,4), then (2,4), then (2,6). Returning 0 lets the run go on.
int MARKWEAVE_CALL CollectIds(void* context, const mw_record_event* e) {
    if (e->outcome != MW_RECORD_COMMITTED) return 0;
    auto& ranges = static_cast<IdRanges*>(context)->byKind;
    const auto [it, first] = ranges.try_emplace(e->kind, e->new_id, e->new_id);
    if (!first) {
        it->second.first = std::min(it->second.first, e->new_id);
        it->second.second = std::max(it->second.second, e->new_id);
    }
    return 0;
}

// Plans, runs and plans again on one handle. The per-input figures of the first plan are kept and
// then compared with what the observer sees during the run.
TEST(MigrationHostTest, ThePlanWritesNothingAndAgreesWithTheRun) {
    Samples s;
    CMigration c(s);
    const std::set<std::string> before = Names(s.dir.Path());
    // The report path is set before planning, so the name check after the plan covers the report
    // as well as the library and the index.
    ASSERT_EQ(mw_migration_set_report(c.m, s.report.c_str()), MW_DONE);
    ASSERT_EQ(mw_migration_plan(c.m), MW_DONE) << mw_last_error();
    EXPECT_EQ(Names(s.dir.Path()), before);
    int32_t n = 0;
    ASSERT_EQ(mw_migration_plan_input_count(c.m, &n), MW_DONE);
    ASSERT_EQ(n, 3);
    uint64_t planned = 0, converts = 0;
    ASSERT_EQ(mw_migration_plan_symbols(c.m, &planned), MW_DONE);
    std::vector<mw_plan_input> inputs;
    for (int32_t i = 0; i < n; ++i) {
        mw_plan_input p = {};
        ASSERT_EQ(mw_migration_plan_input(c.m, i, &p), MW_DONE);
        EXPECT_EQ(p.reached, 1);
        EXPECT_EQ(p.verdict, MW_FILE_VERDICT_SOUND) << p.path;
        EXPECT_STREQ(p.verdict_name, "sound");
        EXPECT_STREQ(p.error, "");
        // The counts per skip reason must add up to the input's total, so each skipped record is
        // counted under one reason only.
        uint64_t bySkip = 0;
        for (int32_t k = 0; k < p.skip_reasons; ++k) bySkip += p.skip_counts[k];
        EXPECT_EQ(bySkip, p.skipped) << p.path;
        EXPECT_EQ(p.takes_ids, p.converts > 0 ? 1 : 0) << p.path;
        converts += p.converts;
        inputs.push_back(p);
    }
    EXPECT_EQ(converts, planned);
    mw_plan_input none = {};
    // Three inputs have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(mw_migration_plan_input(c.m, 3, &none), MW_E_ARGUMENT);
    EXPECT_TRUE(Has(mw_last_error(), "no input 3"));

    // The run gives each input the ids the plan said.
    IdRanges seen;
    const mw_migration_observer o = ObserverOf(&seen, &CollectIds);
    ASSERT_EQ(mw_migration_set_observer(c.m, &o), MW_DONE);
    ASSERT_EQ(mw_migration_run(c.m), MW_DONE) << mw_last_error();
    // A null observer is accepted. It ends the use of seen before the handle is planned again.
    ASSERT_EQ(mw_migration_set_observer(c.m, nullptr), MW_DONE);
    mw_migration_result r = {};
    ASSERT_EQ(mw_migration_result_of(c.m, &r), MW_DONE);
    EXPECT_EQ(r.symbols, planned);
    for (const mw_plan_input& p : inputs) {
        // If no record of a kind was committed, operator[] adds the pair (0, 0), and the plan's
        // last id must then be 0 too.
        const auto& [low, high] = seen.byKind[p.kind];
        EXPECT_EQ(p.last_id, high) << p.path;
        // (A line style's first sub-style may take id 0: below the range's
        // first id when that is told as the least id above 0.)
        if (p.kind != MW_KIND_LINES || low > 0) {
            EXPECT_EQ(p.first_id, low) << p.path;
        }
    }

    // Now the outputs exist: planned again, they are hazards.
    ASSERT_EQ(mw_migration_plan(c.m), MW_DONE);
    int32_t hazards = 0;
    ASSERT_EQ(mw_migration_plan_hazard_count(c.m, &hazards), MW_DONE);
    std::string all;
    // The std::string around the newline is needed: the hazard is a C string, and two C strings
    // cannot be added.
    for (int32_t i = 0; i < hazards; ++i) all += mw_migration_plan_hazard(c.m, i) + std::string("\n");
    EXPECT_TRUE(Has(all, s.lib + " exists and is replaced")) << all;
    EXPECT_TRUE(Has(all, s.idx + " exists and is replaced")) << all;
    // An index equal to the count gives null, which a host can use as the end of the list.
    EXPECT_EQ(mw_migration_plan_hazard(c.m, hazards), nullptr);
}

// The plan reports the mismatch as MW_NONE, not as an argument error, and its inputs can still be
// read for their verdicts. Input 0 is the patterns file given as points, hence the file name
// expected in the error.
TEST(MigrationHostTest, SwappedInputsFailAsOtherKindAndWriteNothing) {
    Samples s;
    const std::set<std::string> before = Names(s.dir.Path());
    CMigration c(s, true);
    ASSERT_EQ(mw_migration_plan(c.m), MW_NONE);
    mw_plan_input p = {};
    ASSERT_EQ(mw_migration_plan_input(c.m, 0, &p), MW_DONE);
    EXPECT_EQ(p.verdict, MW_FILE_VERDICT_OTHER_KIND);
    EXPECT_STREQ(p.verdict_name, "other-kind");
    EXPECT_EQ(p.refused, 1);
    EXPECT_EQ(mw_migration_run(c.m), MW_NONE);
    EXPECT_TRUE(Has(mw_last_error(), "patterns.pat")) << mw_last_error();
    EXPECT_TRUE(Has(Joined(c.Errors()), "other-kind") || Has(Joined(c.Errors()), "not a point-symbol file"))
        << Joined(c.Errors());
    EXPECT_EQ(Names(s.dir.Path()), before);

    // The same through the C++ class.
    CMarkweaveMigration cpp;
    // Neither force nor a library id is set here: no outputs exist, and both Plan and Run are
    // expected to answer 1.
    cpp.AddInput(MW_INPUT_POINTS, s.patterns.c_str());
    cpp.AddInput(MW_INPUT_PATTERNS, s.points.c_str());
    cpp.SetLibrary(s.lib.c_str());
    cpp.SetIndex(s.idx.c_str());
    EXPECT_EQ(cpp.Plan(), 1);
    MW_PLAN_INPUT q = {};
    ASSERT_TRUE(cpp.PlanInput(0, &q));
    EXPECT_EQ(q.verdict, MW_VERDICT_OTHER_KIND);
    EXPECT_EQ(cpp.Run(), 1);
    EXPECT_FALSE(cpp.Saved());
    EXPECT_EQ(Names(s.dir.Path()), before);
}

// What a run over an earlier pair does to it, when it does not succeed.
struct KeepCase {
    // Becomes the last part of the test's name, so it has to be unique and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // Runs (or does not run) the migration; the code it should give.
    int (*act)(mw_migration* m, const Samples& s);
    int expect;
};

// The samples must yield at least this many records; with fewer, the run would end normally and
// the case would not get its MW_NONE.
constexpr int kStopAt = 5;

// Counts calls through the context: calls 1 to 4 return 0 and the fifth returns 1, which asks the
// run to stop. The comparison is >=, so a further call would still say stop.
int MARKWEAVE_CALL StopAtRecord(void* context, const mw_record_event*) {
    return ++*static_cast<int*>(context) >= kStopAt ? 1 : 0;
}
int MARKWEAVE_CALL StopAtInput(void*, const mw_migration_input_event*) { return 1; }
// Returns 0 on purpose, so that the cancel alone, and not the callback's answer, stops the run.
int MARKWEAVE_CALL CancelInRecord(void* context, const mw_record_event*) {
    mw_migration_cancel(static_cast<mw_migration*>(context));
    return 0;
}

// The observer's misuse: every other call is busy; a free is carried out
// when the run returns.
int MARKWEAVE_CALL MisuseInRecord(void* context, const mw_record_event*) {
    // The handle comes in as the observer's own context. The error text is read straight after the
    // plan call, before the next refused call can replace it. Nothing may touch m after the free
    // below.
    auto* m = static_cast<mw_migration*>(context);
    EXPECT_EQ(mw_migration_plan(m), MW_E_BUSY);
    EXPECT_TRUE(Has(mw_last_error(), "in use by the call whose observer made this call")) << mw_last_error();
    EXPECT_EQ(mw_migration_run(m), MW_E_BUSY);
    EXPECT_EQ(mw_migration_set_force(m, 0), MW_E_BUSY);
    mw_migration_free(m);
    return 0;
}

// The run held at its first record until another thread has cancelled it.
struct Gate {
    // Atomic because the running thread and the cancelling thread each write one flag and read the
    // other. The object is shared by the whole program, so both flags must be cleared before each
    // use.
    std::atomic<bool> started{false}, cancelled{false};
} gate;

// Raises started, then waits. Once cancelled is true, any later record passes straight through.
// The handshake needs at least one record event, as the other thread waits for started.
int MARKWEAVE_CALL HoldUntilCancelled(void* context, const mw_record_event*) {
    auto* g = static_cast<Gate*>(context);
    g->started = true;
    while (!g->cancelled) std::this_thread::yield();
    return 0;
}

// The struct starts zeroed, so a callback that is not given stays null. The size must be filled
// in: a struct whose size is too small is refused with MW_E_ARGUMENT.
mw_migration_observer ObserverOf(void* context, int(MARKWEAVE_CALL* onRecord)(void*, const mw_record_event*),
                                 int(MARKWEAVE_CALL* onInput)(void*, const mw_migration_input_event*)) {
    mw_migration_observer o = {};
    o.size = sizeof o;
    o.context = context;
    o.on_record = onRecord;
    o.on_input = onInput;
    return o;
}

// Each act gets a handle already set up by CMigration, with force on and all three samples added.
// The lambdas are stored as plain function pointers, so they cannot capture; state travels through
// the observer's context, a static or the gate.
const KeepCase kKeepCases[] = {
    {"OpenThenFree", [](mw_migration*, const Samples&) { return MW_DONE; }, MW_DONE},
    {"PlanThenFree", [](mw_migration* m, const Samples&) { return mw_migration_plan(m); }, MW_DONE},
    {"OnRecordStops",
     [](mw_migration* m, const Samples&) {
         static int n;
         // A static is initialized once per process, so the count is cleared here; otherwise a
         // repeated test would start at 5 and stop at its first record.
         n = 0;
         const mw_migration_observer o = ObserverOf(&n, &StopAtRecord);
         EXPECT_EQ(mw_migration_set_observer(m, &o), MW_DONE);
         return mw_migration_run(m);
     },
     MW_NONE},
    {"OnInputStops",
     [](mw_migration* m, const Samples&) {
         const mw_migration_observer o = ObserverOf(nullptr, nullptr, &StopAtInput);
         EXPECT_EQ(mw_migration_set_observer(m, &o), MW_DONE);
         return mw_migration_run(m);
     },
     MW_NONE},
    {"CancelFromTheObserver",
     [](mw_migration* m, const Samples&) {
         const mw_migration_observer o = ObserverOf(m, &CancelInRecord);
         EXPECT_EQ(mw_migration_set_observer(m, &o), MW_DONE);
         // The code is kept while the result is read, which shows that a cancelled run still
         // reports its outcome: cancelled and not saved.
         const int code = mw_migration_run(m);
         mw_migration_result r = {};
         EXPECT_EQ(mw_migration_result_of(m, &r), MW_DONE);
         EXPECT_EQ(r.cancelled, 1);
         EXPECT_EQ(r.saved, 0);
         return code;
     },
     MW_NONE},
    {"CancelFromAnotherThread",
     [](mw_migration* m, const Samples&) {
         // The observer holds the run at its first record until the other
         // thread has cancelled it.
         gate.started = false;
         // Cleared before the thread starts; a true left from an earlier use would let the run
         // pass its first record without waiting.
         gate.cancelled = false;
         mw_migration_observer o = ObserverOf(&gate, &HoldUntilCancelled);
         EXPECT_EQ(mw_migration_set_observer(m, &o), MW_DONE);
         std::thread other([m] {
             while (!gate.started) std::this_thread::yield();
             // Cancel is accepted while the run is in progress, unlike the plan, run and set_force
             // calls that an observer finds busy.
             EXPECT_EQ(mw_migration_cancel(m), MW_DONE);
             gate.cancelled = true;
         });
         const int code = mw_migration_run(m);
         // Joined before returning because the caller frees m next, and because destroying a
         // std::thread that is still joinable ends the program.
         other.join();
         return code;
     },
     MW_NONE},
    {"CancelBeforeTheRun",
     [](mw_migration* m, const Samples&) {
         // A cancel made while nothing runs is remembered, so the run that follows stops with
         // MW_NONE.
         EXPECT_EQ(mw_migration_cancel(m), MW_DONE);
         return mw_migration_run(m);
     },
     MW_NONE},
    {"AFailedInput",
     [](mw_migration* m, const Samples& s) {
         // Added as the fourth input, after three sound ones, so good inputs alone must not lead
         // to a saved pair.
         EXPECT_EQ(mw_migration_add_input(m, MW_KIND_POINTS, s.dir.File("missing.sym").c_str()), MW_DONE);
         const int code = mw_migration_run(m);
         EXPECT_TRUE(Has(mw_last_error(), "missing.sym")) << mw_last_error();
         return code;
     },
     MW_NONE},
    {"AnInputThatIsNoOldFile",
     [](mw_migration* m, const Samples& s) {
         WriteText(s.dir.File("text.sym"), std::string(4000, 'x'));
         EXPECT_EQ(mw_migration_add_input(m, MW_KIND_POINTS, s.dir.File("text.sym").c_str()), MW_DONE);
         return mw_migration_run(m);
     },
     MW_NONE},
    {"WithoutForce",
     [](mw_migration* m, const Samples&) {
         // Takes back the force that CMigration set. The existing outputs then count as a wrong
         // argument, not as a failed migration, hence the different code.
         EXPECT_EQ(mw_migration_set_force(m, 0), MW_DONE);
         const int code = mw_migration_run(m);
         EXPECT_TRUE(Has(mw_last_error(), "exists")) << mw_last_error();
         return code;
     },
     MW_E_ARGUMENT},
};

class MigrationKeepsTest : public ::testing::TestWithParam<KeepCase> {};

// The earlier pair is made from the patterns alone, while each case is set up with all three
// samples, so an output that got replaced would differ in its bytes.
TEST_P(MigrationKeepsTest, LeavesTheEarlierPairByteForByte) {
    Samples s;
    {
        // The earlier pair: the patterns alone.
        mw_migration* m = nullptr;
        ASSERT_EQ(mw_migration_create(&m), MW_DONE);
        ASSERT_EQ(mw_migration_add_input(m, MW_KIND_PATTERNS, s.patterns.c_str()), MW_DONE);
        ASSERT_EQ(mw_migration_set_library(m, s.lib.c_str()), MW_DONE);
        ASSERT_EQ(mw_migration_set_index(m, s.idx.c_str()), MW_DONE);
        ASSERT_EQ(mw_migration_run(m), MW_DONE) << mw_last_error();
        mw_migration_free(m);
    }
    const std::vector<uint8_t> lib = s.Lib(), idx = s.Idx();
    // Without these two checks, a pair that was missing both before and after would compare as
    // equal.
    ASSERT_FALSE(lib.empty());
    ASSERT_FALSE(idx.empty());
    const std::set<std::string> before = Names(s.dir.Path());

    // On the heap so that the handle can be freed before the files are compared, while the folder
    // in s still exists. What freeing does to the files is thereby tested too.
    auto* c = new CMigration(s);
    const KeepCase& k = GetParam();
    EXPECT_EQ(k.act(c->m, s), k.expect) << mw_last_error();
    delete c;
    EXPECT_TRUE(s.Lib() == lib) << k.name;
    EXPECT_TRUE(s.Idx() == idx) << k.name;
    std::set<std::string> after = Names(s.dir.Path());
    // One case writes this file itself as its bad input; for the others the erase does nothing.
    after.erase("text.sym");
    EXPECT_EQ(after, before) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrationKeepsTest, ::testing::ValuesIn(kKeepCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MigrationHostTest, AFreeFromTheObserverStopsTheRunAndKeepsTheEarlierPair) {
    Samples s;
    // A bare handle instead of CMigration, whose destructor would free it again after the observer
    // already has. The folder holds no outputs, so a stopped run shows as both files still
    // missing.
    mw_migration* m = nullptr;
    ASSERT_EQ(mw_migration_create(&m), MW_DONE);
    ASSERT_EQ(mw_migration_add_input(m, MW_KIND_POINTS, s.points.c_str()), MW_DONE);
    ASSERT_EQ(mw_migration_set_library(m, s.lib.c_str()), MW_DONE);
    ASSERT_EQ(mw_migration_set_index(m, s.idx.c_str()), MW_DONE);
    const mw_migration_observer o = ObserverOf(m, &MisuseInRecord);
    ASSERT_EQ(mw_migration_set_observer(m, &o), MW_DONE);
    EXPECT_EQ(mw_migration_run(m), MW_NONE);  // the handle is gone now
    EXPECT_FALSE(Exists(s.lib));
    EXPECT_FALSE(Exists(s.idx));
    EXPECT_EQ(Names(s.dir.Path()), (std::set<std::string>{"points.sym", "patterns.pat", "lines.lin"}));
}

TEST(MigrationHostTest, ArgumentsAreRefusedWithTheirReason) {
    mw_migration* m = nullptr;
    EXPECT_EQ(mw_migration_create(nullptr), MW_E_ARGUMENT);
    ASSERT_EQ(mw_migration_create(&m), MW_DONE);
    EXPECT_EQ(mw_migration_add_input(m, 4, "a.sym"), MW_E_ARGUMENT);
    EXPECT_TRUE(Has(mw_last_error(), "input kind 4")) << mw_last_error();
    EXPECT_EQ(mw_migration_add_input(m, MW_KIND_POINTS, nullptr), MW_E_ARGUMENT);
    EXPECT_EQ(mw_migration_set_library(m, nullptr), MW_E_ARGUMENT);
    // The index path may be null, whereas the library path just above may not.
    EXPECT_EQ(mw_migration_set_index(m, nullptr), MW_DONE);
    mw_migration_observer small = {};
    small.size = 4;
    EXPECT_EQ(mw_migration_set_observer(m, &small), MW_E_ARGUMENT);
    // No library: refused before anything is looked at.
    EXPECT_EQ(mw_migration_run(m), MW_E_ARGUMENT);
    EXPECT_STRNE(mw_last_error(), "");
    EXPECT_EQ(mw_migration_run(nullptr), MW_E_ARGUMENT);
    EXPECT_EQ(mw_migration_cancel(nullptr), MW_E_ARGUMENT);
    EXPECT_EQ(mw_migration_error(m, 99), nullptr);
    mw_migration_free(m);
    // Freeing null is allowed, as CMigration's destructor needs when creation failed.
    mw_migration_free(nullptr);
}

// The C++ class: its observer hears the inputs and records, and an exception
// it throws stops the run, keeps the earlier files, and reaches the host.
TEST(MigrationHostTest, TheCppClassMigratesAndItsObserversExceptionKeepsTheFiles) {
    Samples s;
    struct Counting : CMarkweaveMigrationObserver {
        // With throwAt at -1 the observer does not throw, since records is raised before the
        // comparison and so starts at 1.
        int inputs = 0, records = 0, throwAt = -1;
        bool OnInput(const MW_MIGRATION_INPUT_EVENT& e) override {
            ++inputs;
            EXPECT_EQ(e.verdict, MW_VERDICT_SOUND) << e.pszPath;
            // True means go on here, the reverse of the C callbacks, where 0 goes on.
            return true;
        }
        bool OnRecord(const MW_RECORD_EVENT&) override {
            if (++records == throwAt) throw std::runtime_error("the host's own failure");
            return true;
        }
    } counting;
    CMarkweaveMigration m;
    m.AddInput(MW_INPUT_POINTS, s.points.c_str());
    m.AddInput(MW_INPUT_PATTERNS, s.patterns.c_str());
    m.AddInput(MW_INPUT_LINES, s.lines.c_str());
    m.SetLibrary(s.lib.c_str());
    m.SetIndex(s.idx.c_str());
    m.SetObserver(&counting);
    // The message is asked for only if there is one, because an index out of range may have no
    // text to print.
    ASSERT_EQ(m.Run(), 0) << (m.ErrorCount() > 0 ? m.Error(0) : "");
    EXPECT_EQ(counting.inputs, 3);
    EXPECT_GT(counting.records, 0);
    EXPECT_TRUE(m.Saved());
    EXPECT_EQ(m.Symbols(), LoadLib(s.lib).size());
    const std::vector<uint8_t> lib = s.Lib(), idx = s.Idx();

    // Counting starts again so that the throw comes at the third record of the second run.
    counting.records = 0;
    counting.throwAt = 3;
    // The first run left both outputs in place, and without force the second would be refused
    // before any record reached the observer.
    m.SetForce(true);
    m.ClearLibID();
    // The inputs are the same as before, so the changed library id is what could tell a second
    // pair from the first.
    m.SetLibID(9);
    EXPECT_THROW(m.Run(), std::runtime_error);
    EXPECT_TRUE(m.Cancelled());
    EXPECT_TRUE(s.Lib() == lib);
    EXPECT_TRUE(s.Idx() == idx);
}

#if !defined(_WIN32)

// A C host's migration in a child process, killed at random moments: the
// pair is then the earlier or the new one once a run has looked at it (a
// failing run recovers too), and the next run succeeds with the new pair.
TEST(MigrationHostTest, AKillAtRandomMomentsIsRepairedByTheNextRun) {
    Samples s;
    // Gives two known pairs: all three inputs for the new one, the patterns alone for the earlier
    // one. It makes no test checks of its own because it also runs in the forked child, where a
    // recorded failure would not reach the parent; the code is returned instead.
    const auto migrate = [&](bool full) {
        mw_migration* m = nullptr;
        mw_migration_create(&m);
        if (full) {
            mw_migration_add_input(m, MW_KIND_POINTS, s.points.c_str());
            mw_migration_add_input(m, MW_KIND_LINES, s.lines.c_str());
        }
        mw_migration_add_input(m, MW_KIND_PATTERNS, s.patterns.c_str());
        mw_migration_set_library(m, s.lib.c_str());
        mw_migration_set_index(m, s.idx.c_str());
        mw_migration_set_force(m, 1);
        const int code = mw_migration_run(m);
        mw_migration_free(m);
        return code;
    };
    // A negative delay means the child is left to finish. The wait status is returned undecoded: 0
    // for a successful run, or a signal if the kill came in time.
    const auto inChild = [&](int killAfterMicros) {
        const pid_t pid = ::fork();
        // _exit ends the child at once, without exit handlers and without flushing output buffers
        // copied from the parent, and keeps it from going on with the test.
        if (pid == 0) ::_exit(migrate(true) == MW_DONE ? 0 : 1);
        if (killAfterMicros >= 0) {
            ::usleep(static_cast<useconds_t>(killAfterMicros));
            ::kill(pid, SIGKILL);
        }
        // Waiting also makes sure the child no longer writes when the files are read. Until then
        // its process id stays taken, so a kill that comes late cannot hit another process.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    ASSERT_EQ(migrate(true), MW_DONE) << mw_last_error();
    const std::vector<uint8_t> laterLib = s.Lib(), laterIdx = s.Idx();
    // The smaller migration runs second, so the folder holds the earlier pair when the timed run
    // below starts.
    ASSERT_EQ(migrate(false), MW_DONE) << mw_last_error();
    const std::vector<uint8_t> earlierLib = s.Lib(), earlierIdx = s.Idx();
    const std::set<std::string> names = Names(s.dir.Path());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(inChild(-1), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(24);
    // Reaches a tenth past the measured time: if a whole run took 20000 us, the delays range from
    // 0 to 22000. Kills can thus fall at the very end of a run, or after it.
    std::uniform_int_distribution<int> moment(0, static_cast<int>(whole.count() * 11 / 10));
    int killed = 0;
    for (int i = 0; i < 40; ++i) {
        // Each round ends with the new pair in place, so the earlier one is put back before the
        // next kill.
        WriteBytes(s.lib, earlierLib);
        WriteBytes(s.idx, earlierIdx);
        const int at = moment(random);
        const int status = inChild(at);
        // A child that finished before its kill exits normally and is not counted.
        if (WIFSIGNALED(status)) ++killed;
        const std::string what = "killed after " + std::to_string(at) + " us";
        // A run that fails on a missing input still finishes or undoes what
        // the killed run left.
        {
            mw_migration* m = nullptr;
            ASSERT_EQ(mw_migration_create(&m), MW_DONE);
            mw_migration_add_input(m, MW_KIND_POINTS, s.dir.File("missing.sym").c_str());
            mw_migration_set_library(m, s.lib.c_str());
            mw_migration_set_index(m, s.idx.c_str());
            mw_migration_set_force(m, 1);
            EXPECT_EQ(mw_migration_run(m), MW_NONE) << what;
            mw_migration_free(m);
        }
        // Both files must come from the same side; an earlier library beside a new index matches
        // neither test.
        const bool isEarlier = s.Lib() == earlierLib && s.Idx() == earlierIdx;
        const bool isLater = s.Lib() == laterLib && s.Idx() == laterIdx;
        EXPECT_TRUE(isEarlier || isLater) << what << ": the pair is neither the earlier nor the new one";
        ASSERT_EQ(migrate(true), MW_DONE) << what << ": " << mw_last_error();
        EXPECT_TRUE(s.Lib() == laterLib && s.Idx() == laterIdx) << what;
        // Nothing that the killed run left in the folder may remain after the repair.
        EXPECT_EQ(Names(s.dir.Path()), names) << what;
    }
    // If every child had finished before its kill, the loop would have tested no interruption at
    // all.
    EXPECT_GT(killed, 0);
}

#endif

}  // namespace
