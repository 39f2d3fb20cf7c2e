// Power cuts during a commit (converter/Commit.h), explored as the ALICE
// tool does (Pillai et al., OSDI 2014): a migration over an existing library,
// index file and report runs on in-memory files with its changes recorded;
// at every flush of a file or the folder, and after its end, each state that
// a power cut may leave (platform/PowerCut.h) is installed, and the next
// `convert` must find the earlier files or the new ones, byte for byte, with
// no journal left; the run after that succeeds with nothing left behind.
#include "converter/Commit.h"
#include "platform/Faults.h"
#include "platform/MemoryFiles.h"
#include "platform/PowerCut.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

std::string Text(const mwmem::Image& image, const std::string& name) {
    const auto it = image.names.find(name);
    if (it == image.names.end()) return "(none)";
    const std::vector<uint8_t>& bytes = image.nodes.at(it->second);
    return std::string(bytes.begin(), bytes.end());
}

// ---- The model, on a replacement made by hand ----

// The atomic replacement of a: a new file written, flushed, renamed over a,
// the folder flushed. Before its flush the new file may hold anything of
// what was written (zeros included); a is the earlier one until the folder
// is flushed, and may be either after the rename; never anything else.
TEST(PowerCutTest, ReplacingAFileLeavesTheEarlierOrTheNewOneOnceFlushed) {
    mwmem::Enable();
    mwmem::Clear();
    mwmem::Put("mem:a", std::vector<uint8_t>{'o', 'l', 'd'});
    mwmem::StartRecording();
    {
        mwmem::Append("mem:unrecorded", "x", 1);  // the table's own calls are no run's changes
    }
    mwmem::Trace t = mwmem::StopRecording();
    EXPECT_TRUE(t.ops.empty());
    mwmem::Remove("mem:unrecorded");

    t.before = mwmem::Capture();
    using Op = mwmem::Op;
    const auto op = [](Op::Kind kind, uint64_t node, std::string name = {}, std::string bytes = {}, std::string from = {}) {
        Op o;
        o.kind = kind;
        o.node = node;
        o.name = std::move(name);
        o.from = std::move(from);
        o.bytes.assign(bytes.begin(), bytes.end());
        return o;
    };
    t.ops = {op(Op::kName, 99, "mem:t"), op(Op::kWrite, 99, {}, "new!"), op(Op::kFlush, 99),
             op(Op::kRename, 99, "mem:a", {}, "mem:t"), op(Op::kFolderFlush, 0)};
    const std::vector<size_t> cuts = mwmem::FlushBoundaries(t);
    ASSERT_EQ(cuts, (std::vector<size_t>{2, 4, 5}));
    struct Expected {
        size_t at;
        std::set<std::string> a, temp;
    };
    const std::string zeros(4, '\0');
    for (const Expected& e : {Expected{2, {"old"}, {"(none)", "", "new!", "ne", zeros}},
                              Expected{4, {"old", "new!"}, {"(none)", "new!"}},
                              Expected{5, {"new!"}, {"(none)"}}}) {
        std::set<std::string> a, temp;
        for (const mwmem::CrashState& s : mwmem::CrashStates(t, e.at)) {
            a.insert(Text(s.image, "mem:a"));
            temp.insert(Text(s.image, "mem:t"));
            EXPECT_EQ(s.image.names.at("mem:a") == 99, Text(s.image, "mem:a") == "new!") << s.how;
        }
        EXPECT_EQ(a, e.a) << "cut before op " << e.at;
        EXPECT_EQ(temp, e.temp) << "cut before op " << e.at;
    }
    // A state installed is the files, identities included.
    mwmem::CrashState last = mwmem::CrashStates(t, 5).front();
    mwmem::Install(last.image);
    EXPECT_TRUE(mwmem::Capture() == last.image);
    mwmem::Clear();
}

// ---- The commit of a migration ----

// A power cut before the journal's flush may leave its size with zeros in
// place of its bytes, or only a beginning of them: both are a journal cut
// short (nothing it names was made before its flush), never one to keep
// and warn about on every later run. Zeros after a whole journal are not.
TEST(CommitCrashStatesTest, AJournalWithZerosForItsRestIsCut) {
    mwcommit::JournalFile lib{'L', "m.lib", {true, 0, 7}, {true, 0, 9}, ".m.lib.mwprev-abc123"};
    mwcommit::JournalFile idx{'I', "m.idx", {true, 0, 8}, {true, 0, 10}, ""};
    const std::string text = mwcommit::EncodeJournal(mwcommit::Journal{{lib, idx}});
    mwcommit::Journal read;
    std::string why;
    for (size_t n = 0; n < text.size(); ++n)
        ASSERT_EQ(mwcommit::DecodeJournal(text.substr(0, n) + std::string(text.size() - n, '\0'), read, why),
                  mwcommit::JournalText::kCut)
            << n;
    EXPECT_EQ(mwcommit::DecodeJournal(text + std::string(4, '\0'), read, why), mwcommit::JournalText::kUnreadable);
    EXPECT_EQ(mwcommit::DecodeJournal("file" + std::string(4, '\0'), read, why), mwcommit::JournalText::kUnreadable);
}

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

const char* const kLib = "mem:m.lib";
const char* const kIdx = "mem:m.idx";
const char* const kReport = "mem:r.json";

struct Pair {
    std::string lib, idx, report;
    bool operator==(const Pair& o) const { return lib == o.lib && idx == o.idx && report == o.report; }
};

Pair PairOf(const mwmem::Image& image) { return {Text(image, kLib), Text(image, kIdx), Text(image, kReport)}; }

std::set<std::string> NamesOf(const mwmem::Image& image) {
    std::set<std::string> names;
    for (const auto& [name, node] : image.names) names.insert(name);
    return names;
}

// `convert` of `inputs` into the library, and (`pair`) the index file and
// the report.
CliResult Convert(const std::vector<std::string>& inputs, bool pair = true, bool report = true) {
    std::vector<std::string> args = {"convert", "--force", "--quiet", "--out", kLib};
    if (pair) args.insert(args.end(), {"--index", kIdx, "--lib-id", "4"});
    if (pair && report) args.insert(args.end(), {"--report", kReport});
    args.insert(args.end(), inputs.begin(), inputs.end());
    return RunCli(args);
}

const std::vector<std::string> kFirst = {"--patterns", "mem:q.pat"};
const std::vector<std::string> kSecond = {"--points", "mem:p.sym", "--patterns", "mem:q.pat", "--lines", "mem:l.lin"};
// Fails once it has recovered (a point-symbol file is no line-style file),
// and writes nothing: not even a report, so that the report is the one the
// recovery left.
const std::vector<std::string> kFailing = {"--lines", "mem:p.sym"};

struct NoSecondNames {
    explicit NoSecondNames(bool on) { mwfault::SetNoSecondNames(on); }
    ~NoSecondNames() { mwfault::SetNoSecondNames(false); }
};

struct CrashCase {
    const char* name;
    bool earlierPair;    // the earlier run wrote an index file and a report too (else only a library)
    bool noSecondNames;  // the file system makes no hard links: the backups are copies
};

class CommitCrashStatesTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CommitCrashStatesTest, EveryStateAtEveryFlushRecoversToTheEarlierOrTheNewFiles) {
    const CrashCase& c = GetParam();
    const NoSecondNames links(c.noSecondNames);
    mwmem::Enable();
    mwmem::Clear();
    std::vector<SgRecord> recs;
    for (int i = 0; i < 40; ++i) recs.push_back(Area(1.0f + static_cast<float>(i % 7), 1.0f));
    mwmem::Put("mem:p.sym", SubgraphBytes(SgFileOf(false, recs)));
    mwmem::Put("mem:q.pat", SubgraphBytes(SgFileOf(true, {Area(0.5f, 0.5f)})));
    mwmem::Put("mem:l.lin", SegmentStyles(11, 2).Encode());
    CliResult r = Convert(kFirst, c.earlierPair);
    ASSERT_EQ(r.code, 0) << r.err;
    const mwmem::Image start = mwmem::Capture();
    const Pair earlier = PairOf(start);

    mwmem::StartRecording();
    r = Convert(kSecond);
    const mwmem::Trace trace = mwmem::StopRecording();
    ASSERT_EQ(r.code, 0) << r.err;
    const Pair later = PairOf(mwmem::Capture());
    ASSERT_FALSE(later == earlier);
    std::set<std::string> names = NamesOf(mwmem::Capture());
    ASSERT_EQ(names.size(), 6u) << "three inputs, and no more than the library, the index file and the report";

    const std::vector<size_t> cuts = mwmem::FlushBoundaries(trace);
    ASSERT_GT(cuts.size(), 8u) << "the commit flushes its files and their folder";
    size_t made = 0, recovered = 0;
    std::vector<mwmem::Image> tried;  // a state met at an earlier cut is not run again
    std::vector<std::string> failures;
    for (size_t cut = 0; cut < cuts.size(); ++cut) {
        for (mwmem::CrashState& s : mwmem::CrashStates(trace, cuts[cut])) {
            ++made;
            if (std::find(tried.begin(), tried.end(), s.image) != tried.end()) {
                ++recovered;
                continue;
            }
            const std::string what = "cut " + std::to_string(cut + 1) + " of " + std::to_string(cuts.size()) +
                                     " (before change " + std::to_string(cuts[cut]) + "), " + s.how;
            mwmem::Install(s.image);
            const CliResult next = Convert(kFailing, true, false);
            const mwmem::Image after = mwmem::Capture();
            std::string wrong;
            if (next.code != 1) wrong += "; the failing run exits " + std::to_string(next.code);
            const Pair now = PairOf(after);
            if (!(now == earlier) && !(now == later)) {
                wrong += "; the files are neither the earlier nor the new ones (";
                wrong += now.lib == earlier.lib ? "library earlier" : now.lib == later.lib ? "library new" : "library other";
                wrong += now.idx == earlier.idx ? ", index earlier" : now.idx == later.idx ? ", index new" : ", index other";
                wrong += now.report == earlier.report ? ", report earlier)" : now.report == later.report ? ", report new)" : ", report other)";
            }
            for (const std::string& name : NamesOf(after))
                if (name.find(".mwpairs-") != std::string::npos) wrong += "; the journal " + name + " is left";
            const CliResult again = Convert(kSecond);
            const mwmem::Image final = mwmem::Capture();
            if (again.code != 0) wrong += "; the run after it fails: " + again.err;
            else if (!(PairOf(final) == later)) wrong += "; the run after it leaves other files";
            for (const std::string& name : NamesOf(final))
                if (names.count(name) == 0) wrong += "; " + name + " is left behind";
            tried.push_back(std::move(s.image));
            if (wrong.empty()) {
                ++recovered;
            } else {
                failures.push_back(what + wrong + "\n    the failing run said: " + next.err);
            }
        }
    }
    mwmem::Clear();
    const std::string summary = std::to_string(made) + " crash states at " + std::to_string(cuts.size()) +
                                " cuts (" + std::to_string(tried.size()) + " different), " +
                                std::to_string(recovered) + " recovered";
    std::cout << "[ crash states ] " << c.name << ": " << summary << "\n";
    ::testing::Test::RecordProperty("crash_states", static_cast<int>(made));
    ::testing::Test::RecordProperty("crash_states_recovered", static_cast<int>(recovered));
    EXPECT_GT(made, 50u);
    EXPECT_EQ(recovered, made) << summary;
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommitCrashStatesTest,
    ::testing::Values(CrashCase{"OverAnEarlierPair", true, false}, CrashCase{"WithoutSecondNames", true, true},
                      CrashCase{"OverALibraryAlone", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
