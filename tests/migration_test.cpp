// The migration unit (converter/Migration.h) as a host calls it: the
// samples migrate; inputs of the wrong kind are refused and nothing is
// written; the plan writes nothing and says what the run then does, from
// the same walk; existing outputs are replaced only when asked; an output
// that is an input is refused, through links too; a cancelled run, at any
// point, leaves the earlier pair byte for byte.
#include "converter/Migration.h"

#include "Markweave.h"

#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace mwtest;

namespace {

// The trailing slash lets a sample's bare file name be appended as it is, in the input lists and
// in Resolve.
const std::string kSamples = std::string(MW_SAMPLES_DIR) + "/";

// Every file in the folder (below it too) with its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const std::string& folder) {
    // Keyed by the path relative to the folder, with forward slashes, in a sorted map: two
    // snapshots compare with ==, and the names come out in order, "m.idx" before "m.lib". An empty
    // file, a folder and a link all give an empty entry, so a change from one of these to another
    // does not show.
    std::map<std::string, std::vector<uint8_t>> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(PathOf(folder))) {
        const std::string name = e.path().lexically_relative(PathOf(folder)).generic_string();
        // A link or a folder by its name alone.
        all[name] = e.is_regular_file() && !e.is_symlink() ? ReadBytes(e.path().string()) : std::vector<uint8_t>();
    }
    return all;
}

// The settings the tests start from. Both outputs lie in the test's own folder under fixed names,
// so a second run with the same folder meets the pair of the first. What is not set here, such as
// `force`, `report` and `workers`, keeps the struct's default until a test sets it.
mwmig::MigrationSettings Settings(const TempDir& dir, std::vector<mwmig::MigrationInput> inputs) {
    mwmig::MigrationSettings s;
    s.inputs = std::move(inputs);
    s.library = dir.File("m.lib");
    s.index = dir.File("m.idx");
    s.libId = 7;
    return s;
}

// Must stay below kSamples: within one source file, namespace-scope objects are built in the order
// of their definitions, and these paths would otherwise be made from a string not yet constructed.
const std::vector<mwmig::MigrationInput> kAllSamples = {{MW_INPUT_POINTS, kSamples + "points.sym"},
                                                        {MW_INPUT_PATTERNS, kSamples + "patterns.pat"},
                                                        {MW_INPUT_LINES, kSamples + "lines.lin"}};

// Collects what a run says, and stops it where asked.
class Recorder final : public mwmig::MigrationObserver {
public:
    void OnError(const std::string& text) override { errors.push_back(text); }
    void OnWarning(const std::string& text, bool) override { warnings.push_back(text); }
    // The count is raised before it is compared, so stopAfterInput = 2 stops in the call for the
    // second input. The default 0 matches no call, since the first one already sees 1.
    void OnInputDone(const InputRun&) override {
        ++inputsDone;
        if (stopAfterInput == inputsDone) stop(*this);
    }
    // Gives false only in the call whose number is stopAtRecord. With 40, the 40th call gives
    // false; a 41st would give true again and leave `records` at 41, which is how the cancel test
    // notices a record delivered after the stop.
    bool OnRecord(const InputRun&, const RecordOutcome&) override { return ++records != stopAtRecord; }
    void OnCommitting() override {
        committing = true;
        if (stopAtCommit) stop(*this);
    }

    std::vector<std::string> errors, warnings;
    uint64_t records = 0;
    int inputsDone = 0;
    bool committing = false;
    // Where to stop: the record with this number (from 1), after this many
    // inputs, or at the commit; `stop` is how.
    uint64_t stopAtRecord = 0;
    int stopAfterInput = 0;
    bool stopAtCommit = false;
    // Called from OnInputDone and OnCommitting, but not from OnRecord, which stops the run through
    // its return value. It must be set together with stopAfterInput or stopAtCommit, because
    // calling an empty std::function throws.
    std::function<void(Recorder&)> stop;
};

TEST(MigrationTest, TheSamplesMigrate) {
    TempDir dir;
    mwmig::Migration m(Settings(dir, kAllSamples));
    Recorder say;
    m.SetObserver(&say);
    const mwmig::MigrationResult r = m.Run();
    ASSERT_EQ(r.exitCode, 0) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_TRUE(r.saved);
    EXPECT_TRUE(r.indexPlaced);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(say.inputsDone, 3);
    ASSERT_EQ(r.inputs.size(), 3u);
    // The library is read back from disk and must hold as many symbols as the result reports. The
    // check for more than 0 keeps an empty library from passing by matching 0 with 0.
    EXPECT_EQ(LoadLib(dir.File("m.lib")).size(), r.symbols);
    EXPECT_GT(r.symbols, 0u);
    // The pair and nothing else: no temporary file, journal or backup.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Contents(dir.Path())) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"m.idx", "m.lib"}));
}

// ---- The plan and the run ----

struct PlanCase {
    // Becomes the last part of the test's name through the lambda at the end of
    // INSTANTIATE_TEST_SUITE_P, so it must be unique among the rows and made of letters and
    // digits.
    const char* name;
    std::vector<std::pair<MW_INPUT_KIND, std::string>> inputs;  // a sample ("SAMPLE:") or a fixture (MakeFixtures)
    bool acceptDamaged;
};

// Writes the files that rows name without "SAMPLE:". "gone.sym" is not among them, and that is
// what makes the Missing row's second input a file that does not exist. A new fixture has to be
// written here before a row can name it.
void MakeFixtures(const std::string& folder) {
    const SgRecord area = SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {1, 1});
    WriteBytes(folder + "/both.sym", AmbiguousSubgraphBytes(area));
    WriteSubgraphFile(folder + "/one.sym", SgFileOf(false, {area, area}));
    WriteSubgraphFile(folder + "/empty.sym", SgFileOf(false, {SgRecord{}}));
    WriteText(folder + "/notes.txt", "a note\nof two lines\n");
    std::vector<uint8_t> noise(4096);
    uint32_t x = 12345;
    // A linear congruential generator with a fixed start, so the noise is the same in each run.
    // The arithmetic is unsigned and wraps at 32 bits; the top byte is taken because the low bits
    // of such a generator repeat after a short period. The first step turns 12345 into 3554416254,
    // whose top byte is 211.
    for (uint8_t& v : noise) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    WriteBytes(folder + "/noise.bin", noise);
}

std::string Resolve(const std::string& given, const std::string& folder) {
    // rfind from position 0 tests for the prefix alone, and substr(7) cuts its seven characters:
    // "SAMPLE:lines.lin" becomes lines.lin in the samples folder, while "both.sym" becomes a path
    // in `folder`.
    return given.rfind("SAMPLE:", 0) == 0 ? kSamples + given.substr(7) : folder + "/" + given;
}

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// The plan writes nothing (the folder's listing and every byte stay), and
// the run that follows does what it said: the same outcome, and for every
// input the same verdict, counts and new ids.
TEST_P(PlanTest, WritesNothingAndAgreesWithTheRun) {
    const PlanCase& c = GetParam();
    TempDir inputs, dir;
    MakeFixtures(inputs.Path());
    std::vector<mwmig::MigrationInput> given;
    for (const auto& [kind, path] : c.inputs) given.push_back({kind, Resolve(path, inputs.Path())});
    mwmig::MigrationSettings s = Settings(dir, given);
    // With a report asked for, the plan has one more file that it must not write. The comparison
    // with `before` is made ahead of the run, so the run's own report does not disturb it.
    s.report = dir.File("r.json");
    if (c.acceptDamaged) s.refusedVerdicts = RefusedVerdicts(true);
    WriteText(dir.File("notes"), "a user's file\n");
    const auto before = Contents(dir.Path());
    const auto inputsBefore = Contents(inputs.Path());

    // One object plans and then runs, so whatever Plan leaves in it must not change what Run does.
    mwmig::Migration m(s);
    const mwmig::MigrationPlan plan = m.Plan();
    EXPECT_EQ(Contents(dir.Path()), before);
    EXPECT_EQ(Contents(inputs.Path()), inputsBefore);

    const mwmig::MigrationResult run = m.Run();
    EXPECT_EQ(plan.exitCode, run.exitCode);
    EXPECT_EQ(plan.errors, run.errors);
    // After a failed run its symbol count is not compared: the plan's count is then held against
    // itself, which passes by design of the expression.
    EXPECT_EQ(plan.symbols, run.exitCode == 0 ? run.symbols : plan.symbols);
    ASSERT_EQ(plan.inputs.size(), given.size());
    for (size_t i = 0; i < plan.inputs.size(); ++i) {
        const mwmig::PlannedInput& p = plan.inputs[i];
        SCOPED_TRACE(p.path);
        // The plan lists each given input, the run only those it reached. If a run of two inputs
        // stops at the first, run.inputs has one entry, and p.run must be true for index 0 and
        // false for index 1. The assertion also guards the indexing of run.inputs below.
        ASSERT_EQ(p.run, i < run.inputs.size());
        if (!p.run) continue;
        const InputRun& in = run.inputs[i];
        EXPECT_EQ(p.verdict, in.verdict);
        EXPECT_EQ(p.verdictText, in.verdictText);
        EXPECT_EQ(p.converts, in.committed);
        EXPECT_EQ(p.skipped, in.skipped);
        EXPECT_EQ(p.refusedByLibrary, in.refused);
        uint64_t bySkip = 0;
        for (const auto& [code, n] : p.skippedBy) bySkip += n;
        EXPECT_EQ(bySkip, p.skipped);
        // The lowest and highest new id among the committed records, which need not come in order:
        // 12, 10, 11 give 10 and 12. `any` marks the first one found; without it the starting 0
        // would win as the lowest.
        int32_t first = 0, last = 0;
        bool any = false;
        for (const RecordOutcome& r : in.records)
            if (r.outcome == MW_COMMITTED) {
                if (!any || r.nNewID < first) first = r.nNewID;
                if (!any || r.nNewID > last) last = r.nNewID;
                any = true;
            }
        EXPECT_EQ(p.takesIds, any);
        if (any) {
            EXPECT_EQ(p.firstId, first);
            EXPECT_EQ(p.lastId, last);
        }
    }
    // The run started without a library in this folder, so only a successful one leaves a file to
    // load. Its size is held against the plan, which ties the forecast to what is on disk.
    if (run.exitCode == 0) {
        EXPECT_EQ(LoadLib(dir.File("m.lib")).size(), plan.symbols);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlanTest,
    ::testing::Values(
        PlanCase{"AllSamples", {{MW_INPUT_POINTS, "SAMPLE:points.sym"}, {MW_INPUT_PATTERNS, "SAMPLE:patterns.pat"},
                                {MW_INPUT_LINES, "SAMPLE:lines.lin"}}, false},
        PlanCase{"Points", {{MW_INPUT_POINTS, "SAMPLE:points.sym"}}, false},
        PlanCase{"Patterns", {{MW_INPUT_PATTERNS, "SAMPLE:patterns.pat"}}, false},
        PlanCase{"Lines", {{MW_INPUT_LINES, "SAMPLE:lines.lin"}}, false},
        PlanCase{"RepeatedOldKeys", {{MW_INPUT_POINTS, "SAMPLE:points.sym"}, {MW_INPUT_POINTS, "SAMPLE:points.sym"}}, false},
        PlanCase{"Swapped", {{MW_INPUT_POINTS, "SAMPLE:patterns.pat"}, {MW_INPUT_PATTERNS, "SAMPLE:points.sym"},
                             {MW_INPUT_LINES, "SAMPLE:lines.lin"}}, false},
        PlanCase{"PointsAsLines", {{MW_INPUT_LINES, "SAMPLE:points.sym"}}, false},
        PlanCase{"AmbiguousAsPatterns", {{MW_INPUT_PATTERNS, "both.sym"}}, false},
        PlanCase{"OneEmptyRecord", {{MW_INPUT_POINTS, "one.sym"}, {MW_INPUT_POINTS, "empty.sym"}}, false},
        PlanCase{"Text", {{MW_INPUT_LINES, "notes.txt"}}, false},
        PlanCase{"Noise", {{MW_INPUT_POINTS, "noise.bin"}}, false},
        PlanCase{"NoiseAccepted", {{MW_INPUT_POINTS, "noise.bin"}}, true},
        PlanCase{"Missing", {{MW_INPUT_POINTS, "SAMPLE:points.sym"}, {MW_INPUT_POINTS, "gone.sym"}}, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MigrationTest, ThePlanNamesItsHazards) {
    TempDir dir;
    WriteText(dir.File("m.lib"), "an earlier library\n");
    // The leading ".m.lib." ties this file to the output m.lib, so the plan counts it as one
    // journal left beside the library.
    WriteText(dir.File(".m.lib.mwpairs-abcdef"), "a killed run's journal\n");
    const auto before = Contents(dir.Path());
    mwmig::MigrationSettings s = Settings(dir, {{MW_INPUT_POINTS, kSamples + "points.sym"},
                                                {MW_INPUT_POINTS, kSamples + "points.sym"}});
    // Without it the existing m.lib would be a refusal, as in
    // ExistingOutputsAreReplacedOnlyWithForce, and not a hazard of a plan that succeeds.
    s.force = true;
    const mwmig::MigrationPlan plan = mwmig::Migration(s).Plan();
    EXPECT_EQ(plan.exitCode, 0);
    std::string all;
    for (const std::string& h : plan.hazards) all += h + "\n";
    EXPECT_NE(all.find("repeat those of"), std::string::npos) << all;
    EXPECT_NE(all.find("--out " + s.library + " exists and is replaced"), std::string::npos) << all;
    EXPECT_NE(all.find("was killed and left 1 journal"), std::string::npos) << all;
    EXPECT_EQ(Contents(dir.Path()), before);
}

// ---- Refusals before anything is written ----

// An earlier pair, made by a run of the samples.
struct Pair {
    // Runs without `force`, so the folder must not yet hold m.lib or m.idx. The check is an EXPECT
    // because gtest's ASSERT macros return from the function and cannot be used in a constructor;
    // a failed run is reported, and the test goes on.
    explicit Pair(const TempDir& dir) {
        const mwmig::MigrationResult r = mwmig::Migration(Settings(dir, kAllSamples)).Run();
        EXPECT_EQ(r.exitCode, 0);
        before = Contents(dir.Path());
    }
    std::map<std::string, std::vector<uint8_t>> before;
};

TEST(MigrationTest, SwappedKindsAreRefusedAndNothingIsWritten) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier pair" : "in an empty folder");
        TempDir dir;
        std::map<std::string, std::vector<uint8_t>> before;
        if (earlier) before = Pair(dir).before;
        mwmig::MigrationSettings s = Settings(dir, {{MW_INPUT_POINTS, kSamples + "patterns.pat"},
                                                    {MW_INPUT_PATTERNS, kSamples + "points.sym"},
                                                    {MW_INPUT_LINES, kSamples + "lines.lin"}});
        // Over an earlier pair the run has to be forced, or the existing outputs would be refused
        // first and the wrong kinds not be what stops it.
        s.force = earlier;
        const mwmig::MigrationResult r = mwmig::Migration(s).Run();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.saved);
        // Both swapped inputs are judged before the run gives up, so the user hears of both at
        // once. Whether the third is looked at too is left open.
        ASSERT_GE(r.inputs.size(), 2u);
        EXPECT_EQ(r.inputs[0].verdict, MW_VERDICT_OTHER_KIND);
        EXPECT_EQ(r.inputs[1].verdict, MW_VERDICT_OTHER_KIND);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(r.errors.front().find("is a pattern file, not a point-symbol file"), std::string::npos);
        EXPECT_EQ(Contents(dir.Path()), before);
    }
}

TEST(MigrationTest, OpenedThenDestroyedWithoutARunLeavesThePair) {
    TempDir dir;
    const Pair pair(dir);
    {
        mwmig::MigrationSettings s = Settings(dir, kAllSamples);
        s.force = true;
        // Destroyed at the end of the inner block, before the folder is compared. With `force`
        // set, neither the constructor nor the destructor may have touched the existing pair.
        mwmig::Migration m(s);
    }
    EXPECT_EQ(Contents(dir.Path()), pair.before);
}

TEST(MigrationTest, ExistingOutputsAreReplacedOnlyWithForce) {
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "force" : "no force");
        TempDir dir;
        const Pair pair(dir);
        mwmig::MigrationSettings s = Settings(dir, {{MW_INPUT_POINTS, kSamples + "points.sym"}});
        s.force = force;
        const mwmig::MigrationResult r = mwmig::Migration(s).Run();
        if (force) {
            EXPECT_EQ(r.exitCode, 0);
            // The earlier pair came from all three samples and this run takes the points alone, so
            // a pair that was really replaced has other bytes.
            EXPECT_NE(Contents(dir.Path()), pair.before);
            EXPECT_EQ(LoadLib(dir.File("m.lib")).size(), r.symbols);
        } else {
            EXPECT_EQ(r.exitCode, 2);
            ASSERT_FALSE(r.errors.empty());
            EXPECT_NE(r.errors.front().find("already exists; give --force"), std::string::npos) << r.errors.front();
            EXPECT_EQ(Contents(dir.Path()), pair.before);
        }
    }
}

TEST(MigrationTest, AnOutputThatIsAnInputIsRefused) {
    struct Row {
        const char* name;
        std::function<void(mwmig::MigrationSettings&, const std::string& input, const TempDir& dir)> set;
    };
    const std::vector<Row> rows = {
        {"the library", [](auto& s, const std::string& in, const TempDir&) { s.library = in; }},
        {"the index file", [](auto& s, const std::string& in, const TempDir&) { s.index = in; }},
        {"the report", [](auto& s, const std::string& in, const TempDir&) { s.report = in; }},
        {"the library through a link",
         [](auto& s, const std::string& in, const TempDir& dir) {
             std::filesystem::create_symlink(PathOf(in), PathOf(dir.File("link.lib")));
             s.library = dir.File("link.lib");
         }},
        {"the index file through a link",
         [](auto& s, const std::string& in, const TempDir& dir) {
             std::filesystem::create_symlink(PathOf(in), PathOf(dir.File("link.idx")));
             s.index = dir.File("link.idx");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input = dir.File("in.sym");
        // A copy in the test's folder stands in for the shared sample, so that a run which did
        // write over its input would spoil only the copy.
        WriteBytes(input, ReadBytes(kSamples + "points.sym"));
        mwmig::MigrationSettings s = Settings(dir, {{MW_INPUT_POINTS, input}});
        // Takes the refusal of existing outputs out of the way. Both refusals exit with 2, so it
        // is the message checked below that tells them apart.
        s.force = true;
        try {
            row.set(s, input, dir);
        } catch (const std::filesystem::filesystem_error&) {
            continue;  // no links here
        }
        // Taken after row.set, so that a link made by the row is part of the listing the run must
        // leave alone.
        const auto before = Contents(dir.Path());
        const mwmig::MigrationResult r = mwmig::Migration(s).Run();
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(r.errors.front().find("are the same file; nothing was written"), std::string::npos)
            << r.errors.front();
        EXPECT_EQ(Contents(dir.Path()), before);
    }
}

// ---- Cancel ----

TEST(MigrationTest, ACancelledRunLeavesTheEarlierPair) {
    struct Row {
        const char* name;
        std::function<void(Recorder&, mwmig::Migration&)> arm;
    };
    const auto byObserver = [](Recorder&) {};  // OnRecord's false stops it
    // The first row cancels before Run is called, so Run has to honour a cancel made earlier and
    // not clear it when it starts. Where another thread cancels, it is joined at once: the cancel
    // is in place before the run goes on, and the outcome does not depend on timing.
    const std::vector<Row> rows = {
        {"before the run, from another thread",
         [](Recorder&, mwmig::Migration& m) { std::thread([&m] { m.Cancel(); }).join(); }},
        {"the observer stops at the first record", [&](Recorder& r, mwmig::Migration&) {
             r.stopAtRecord = 1;
             r.stop = byObserver;
         }},
        {"the observer stops at the 40th record", [&](Recorder& r, mwmig::Migration&) {
             r.stopAtRecord = 40;
             r.stop = byObserver;
         }},
        {"a cancel after the second input", [](Recorder& r, mwmig::Migration& m) {
             r.stopAfterInput = 2;
             r.stop = [&m](Recorder&) { m.Cancel(); };
         }},
        {"a cancel as the commit begins", [](Recorder& r, mwmig::Migration& m) {
             r.stopAtCommit = true;
             r.stop = [&m](Recorder&) { std::thread([&m] { m.Cancel(); }).join(); };
         }},
    };
    // Five rows for each of two worker counts, ten runs in all. With four workers too, no record
    // may reach the observer after the one that stopped the run.
    for (const int workers : {1, 4})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", workers " + std::to_string(workers));
            TempDir dir;
            const Pair pair(dir);
            mwmig::MigrationSettings s = Settings(dir, kAllSamples);
            s.force = true;
            s.workers = workers;
            s.report = dir.File("r.json");
            mwmig::Migration m(s);
            Recorder say;
            m.SetObserver(&say);
            row.arm(say, m);
            const mwmig::MigrationResult r = m.Run();
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.cancelled);
            EXPECT_FALSE(r.saved);
            ASSERT_FALSE(r.errors.empty());
            EXPECT_EQ(r.errors.front(), "the run was cancelled; nothing was written");
            if (say.stopAtRecord != 0) {
                EXPECT_EQ(say.records, say.stopAtRecord) << "records after the stop";
            }
            // The report of the failed run, and otherwise the pair as it was.
            auto after = Contents(dir.Path());
            // erase gives the number of entries removed, so 1 proves that the cancelled run still
            // wrote its report. With that entry gone, the rest must equal the earlier pair.
            EXPECT_EQ(after.erase("r.json"), 1u);
            EXPECT_EQ(after, pair.before);
        }
}

}  // namespace

namespace {

// The index file's temporary file is held from its creation to its rename:
// a second run on the same index file, while the first converts, is
// refused, and the first one's commit goes through.
TEST(MigrationTest, ASecondRunOnTheSameIndexFileIsRefusedWhileTheFirstHoldsIt) {
    TempDir dir;
    class Second final : public mwmig::MigrationObserver {
    public:
        explicit Second(const TempDir& d) : m_dir(d) {}
        void OnCommitting() override {
            mwmig::MigrationSettings s = Settings(m_dir, {{MW_INPUT_POINTS, kSamples + "points.sym"}});
            // Another library leaves the index file as the only thing the two runs contend for.
            // The first has not placed m.idx yet, so this run is not turned away with 2 for an
            // existing output but fails with 1 on opening the index file.
            s.library = m_dir.File("other.lib");
            result = mwmig::Migration(s).Run();
        }
        mwmig::MigrationResult result;

    private:
        const TempDir& m_dir;
    } second(dir);
    mwmig::Migration first(Settings(dir, kAllSamples));
    first.SetObserver(&second);
    const mwmig::MigrationResult r = first.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.indexPlaced);
    EXPECT_EQ(second.result.exitCode, 1);
    ASSERT_FALSE(second.result.errors.empty());
    EXPECT_NE(second.result.errors.front().find("cannot open the index file"), std::string::npos)
        << second.result.errors.front();
    // The refused run must have left neither other.lib nor a temporary file beside the first one's
    // pair.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Contents(dir.Path())) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"m.idx", "m.lib"}));
}

// convert --dry-run prints the plan on standard output and writes nothing;
// its exit status is the run's.
TEST(MigrationTest, ConvertDryRunPrintsThePlanAndWritesNothing) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
        // An empty string is found in any output, so the row that has one checks only the exit
        // code and the unchanged folder.
        const char* out;  // in standard output
    };
    const std::string points = kSamples + "points.sym", patterns = kSamples + "patterns.pat";
    const std::vector<Row> rows = {
        {"the samples", {"--points", points, "--patterns", patterns, "--force"}, 0, "would save 44 symbols to "},
        {"swapped", {"--points", patterns, "--patterns", points, "--force"}, 1, "(points): other-kind, refused\n"},
        {"existing outputs without --force", {"--points", points}, 2, ""},
        {"repeated keys", {"--points", points, "--points", points, "--force"}, 0, "hazard: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Each row starts over an existing pair, so the rows that are to get past the check for
        // existing outputs need --force.
        const Pair pair(dir);
        std::vector<std::string> args = {"convert", "--dry-run", "--out", dir.File("m.lib"), "--index", dir.File("m.idx")};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, row.code) << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_EQ(Contents(dir.Path()), pair.before);
    }
}

}  // namespace

namespace {

// inspect --summary states what the migration's plan says of the same file
// alone: the verdict, what converts and what is skipped by reason, and
// whether the run would succeed.
TEST(MigrationTest, InspectSummaryAgreesWithThePlan) {
    TempDir inputs;
    MakeFixtures(inputs.Path());
    struct Row {
        MW_INPUT_KIND kind;
        std::string path;
        bool acceptDamaged;
    };
    const std::vector<Row> rows = {
        {MW_INPUT_POINTS, "SAMPLE:points.sym", false},   {MW_INPUT_PATTERNS, "SAMPLE:patterns.pat", false},
        {MW_INPUT_LINES, "SAMPLE:lines.lin", false},     {MW_INPUT_POINTS, "SAMPLE:patterns.pat", false},
        {MW_INPUT_PATTERNS, "SAMPLE:points.sym", false}, {MW_INPUT_LINES, "SAMPLE:points.sym", false},
        {MW_INPUT_PATTERNS, "both.sym", false},          {MW_INPUT_POINTS, "both.sym", false},
        {MW_INPUT_POINTS, "empty.sym", false},           {MW_INPUT_LINES, "notes.txt", false},
        {MW_INPUT_POINTS, "noise.bin", false},           {MW_INPUT_POINTS, "noise.bin", true},
    };
    for (const Row& row : rows) {
        const std::string path = Resolve(row.path, inputs.Path());
        SCOPED_TRACE(std::string(OptionOf(row.kind)) + " " + row.path);
        TempDir dir;
        mwmig::MigrationSettings s = Settings(dir, {{row.kind, path}});
        if (row.acceptDamaged) s.refusedVerdicts = RefusedVerdicts(true);
        const mwmig::MigrationPlan plan = mwmig::Migration(s).Plan();
        ASSERT_EQ(plan.inputs.size(), 1u);
        const mwmig::PlannedInput& p = plan.inputs[0];
        std::vector<std::string> args = {"inspect", OptionOf(row.kind), path, "--summary"};
        if (row.acceptDamaged) args.push_back("--accept-damaged");
        const CliResult r = RunCli(args);
        // Only success is compared, not the number: the two may fail with different codes.
        EXPECT_EQ(r.code == 0, plan.exitCode == 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["verdict"], std::string(MarkweaveVerdictName(p.verdict)));
        if (p.refused) continue;  // inspect lists no records of a refused file
        // inspect reads the file without a library and so counts records that the library would
        // refuse as converting. A plan with 10 that convert and 1 refused by the library must
        // match an inspect count of 11.
        EXPECT_EQ(j["counts"]["converts"], p.converts + p.refusedByLibrary);
        EXPECT_EQ(j["counts"]["skipped"], p.skipped);
        std::map<std::string, uint64_t> byReason;
        // The plan's codes are turned into the names that inspect prints. The maps are then
        // compared whole, so a reason that only one side has fails the test.
        for (const auto& [code, n] : p.skippedBy) byReason[MarkweaveSkipCode(code)] = n;
        EXPECT_EQ(j["counts"]["skipped_by_reason"].get<decltype(byReason)>(), byReason);
    }
}

}  // namespace

namespace {

// A library that another converter holds cannot be made: the run says so in
// its own words, and the converter's message box reaches no sink a host
// installed.
TEST(MigrationTest, ALibraryHeldByAnotherConverterFailsInTheRunsOwnWords) {
    TempDir dir;
    CaughtMessages caught;
    // Lives to the end of the test, so the library is still held while the run tries to create it.
    CMarkweave holder(CStr(dir.File("m.lib")));
    const mwmig::MigrationResult r = mwmig::Migration(Settings(dir, kAllSamples)).Run();
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.errors.empty());
    // Only the start of the message is fixed; the reason after the colon may differ between
    // systems.
    EXPECT_EQ(r.errors.front().rfind("cannot create the library " + dir.File("m.lib") + ": ", 0), 0u)
        << r.errors.front();
    EXPECT_TRUE(caught.Texts().empty());
    EXPECT_FALSE(Exists(dir.File("m.idx")));
}

}  // namespace
