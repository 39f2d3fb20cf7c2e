// Power cuts during a commit (converter/Commit.h), explored as the ALICE
// tool does (Pillai et al., OSDI 2014): a migration over an existing library,
// index file and report runs on in-memory files with its changes recorded;
// at every flush of a file or the folder, and after its end, each state that
// a power cut may leave (platform/PowerCut.h) is installed, and the next
// `convert` must find the earlier files or the new ones, byte for byte, with
// no journal left; the run after that succeeds with nothing left behind.
#include "converter/Commit.h"
#include "platform/AtomicFile.h"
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

// ---- The model, on an atomic file ----

// The atomic file's replacement of a, recorded: a new file written, flushed,
// renamed over a, the folder flushed. Before its flush the new file may hold
// any part of what was written, or zeros; a is the earlier file until the
// folder's flush, either after the rename, and never anything else.
TEST(PowerCutTest, AnAtomicFileLeavesTheEarlierOrTheNewOneOnceFlushed) {
    mwmem::Enable();
    mwmem::Clear();
    mwmem::Put("mem:a", std::vector<uint8_t>{'o', 'l', 'd'});
    mwmem::StartRecording();
    {
        mwfs::AtomicFile out;
        ASSERT_TRUE(out.Begin("mem:a").Ok());
        ASSERT_TRUE(out.Write("new!").Ok());
        ASSERT_TRUE(out.Commit().Ok());
    }
    const mwmem::Trace t = mwmem::StopRecording();
    ASSERT_FALSE(t.ops.empty());
    ASSERT_EQ(t.ops.front().kind, mwmem::Op::kName);
    const std::string temp = t.ops.front().name;  // the temporary file's
    const uint64_t made = t.ops.front().node;
    const std::vector<size_t> cuts = mwmem::FlushBoundaries(t);
    ASSERT_EQ(cuts.size(), 3u) << "the file's flush, the folder's, the end";
    struct Expected {
        std::set<std::string> a, temp;
    };
    const std::string zeros(4, '\0');
    const Expected expected[] = {{{"old"}, {"(none)", "", "new!", "ne", zeros}},
                                 {{"old", "new!"}, {"(none)", "new!"}},
                                 {{"new!"}, {"(none)"}}};
    for (size_t i = 0; i < cuts.size(); ++i) {
        std::set<std::string> a, temps;
        for (const mwmem::CrashState& s : mwmem::CrashStates(t, cuts[i])) {
            a.insert(Text(s.image, "mem:a"));
            temps.insert(Text(s.image, temp));
            EXPECT_EQ(s.image.names.at("mem:a") == made, Text(s.image, "mem:a") == "new!") << s.how;
        }
        EXPECT_EQ(a, expected[i].a) << "cut " << i;
        EXPECT_EQ(temps, expected[i].temp) << "cut " << i;
    }
    // A state installed is the files, identities included; a file made
    // afterwards has an identity of its own.
    const mwmem::CrashState first = mwmem::CrashStates(t, cuts[0]).back();
    mwmem::Install(first.image);
    EXPECT_TRUE(mwmem::Capture() == first.image);
    mwmem::Put("mem:b", std::vector<uint8_t>{'b'});
    EXPECT_GT(mwmem::Capture().names.at("mem:b"), made);
    mwmem::Clear();
}

// ---- The commit of a migration ----

// A power cut before the journal's flush may leave its size with zeros in
// place of its bytes, or only a beginning of them: both are a journal cut
// short (nothing it names was made before its flush), never one to keep
// and warn about on every later run. Zeros after a whole journal stand where
// lines added after its end mark (a copy's identity) were lost: it is whole.
TEST(CommitCrashStatesTest, AJournalWithZerosForItsRestIsCut) {
    mwcommit::JournalFile lib{'L', "m.lib", {true, 0, 7}, {true, 0, 9}, ".m.lib.mwprev-abc123", {}};
    mwcommit::JournalFile idx{'I', "m.idx", {true, 0, 8}, {true, 0, 10}, "", {}};
    const std::string text = mwcommit::EncodeJournal(mwcommit::Journal{{lib, idx}});
    mwcommit::Journal read;
    std::string why;
    for (size_t n = 0; n < text.size(); ++n)
        ASSERT_EQ(mwcommit::DecodeJournal(text.substr(0, n) + std::string(text.size() - n, '\0'), read, why),
                  mwcommit::JournalText::kCut)
            << n;
    EXPECT_EQ(mwcommit::DecodeJournal(text + std::string(4, '\0'), read, why), mwcommit::JournalText::kWhole);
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

struct CrashCase {
    const char* name;
    bool earlierPair;    // the earlier run wrote an index file and a report too (else only a library)
    bool noSecondNames;  // the file system makes no hard links: the backups are copies
};

// The earlier files and the new ones of a migration recorded on in-memory
// files, and the states after a power cut during it, each tried once.
class CommitCrashStatesTest : public ::testing::TestWithParam<CrashCase> {
protected:
    void SetUp() override {
        const CrashCase& c = GetParam();
        mwfault::SetNoSecondNames(c.noSecondNames);
        mwmem::Enable();
        mwmem::Clear();
        std::vector<SgRecord> recs;
        for (int i = 0; i < 40; ++i) recs.push_back(Area(1.0f + static_cast<float>(i % 7), 1.0f));
        mwmem::Put("mem:p.sym", SubgraphBytes(SgFileOf(false, recs)));
        mwmem::Put("mem:q.pat", SubgraphBytes(SgFileOf(true, {Area(0.5f, 0.5f)})));
        mwmem::Put("mem:l.lin", SegmentStyles(11, 2).Encode());
        CliResult r = Convert(kFirst, c.earlierPair);
        ASSERT_EQ(r.code, 0) << r.err;
        earlier = PairOf(mwmem::Capture());
        mwmem::StartRecording();
        r = Convert(kSecond);
        trace = mwmem::StopRecording();
        ASSERT_EQ(r.code, 0) << r.err;
        later = PairOf(mwmem::Capture());
        ASSERT_FALSE(later == earlier);
        names = NamesOf(mwmem::Capture());
        ASSERT_EQ(names.size(), 6u) << "three inputs, and no more than the library, the index file and the report";
    }
    void TearDown() override {
        mwfault::SetNoSecondNames(false);
        mwmem::Clear();
    }

    // Installs `state`, runs `convert` that recovers and then fails (its
    // changes recorded into `recovery` when given), then the migration again;
    // what is wrong, or nothing. A state tried before ends as it did.
    std::string Try(const mwmem::Image& state, mwmem::Trace* recovery = nullptr) {
        if (recovery == nullptr) {
            const auto met = std::find_if(tried.begin(), tried.end(), [&](const auto& t) { return t.first == state; });
            if (met != tried.end()) return met->second;
        }
        mwmem::Install(state);
        if (recovery != nullptr) mwmem::StartRecording();
        const CliResult next = Convert(kFailing, true, false);
        if (recovery != nullptr) *recovery = mwmem::StopRecording();
        const mwmem::Image after = mwmem::Capture();
        std::string wrong;
        if (next.code != 1) wrong += "; the failing run exits " + std::to_string(next.code);
        const Pair now = PairOf(after);
        if (!(now == earlier) && !(now == later)) {
            const auto side = [](const std::string& a, const std::string& was, const std::string& is) {
                return a == was ? " earlier" : a == is ? " new" : " other";
            };
            wrong += std::string("; the files are neither the earlier nor the new ones (library") +
                     side(now.lib, earlier.lib, later.lib) + ", index" + side(now.idx, earlier.idx, later.idx) +
                     ", report" + side(now.report, earlier.report, later.report) + ")";
        }
        for (const std::string& name : NamesOf(after))
            if (name.find(".mwpairs-") != std::string::npos) wrong += "; the journal " + name + " is left";
        const CliResult again = Convert(kSecond);
        const mwmem::Image final = mwmem::Capture();
        if (again.code != 0)
            wrong += "; the run after it fails: " + again.err;
        else if (!(PairOf(final) == later))
            wrong += "; the run after it leaves other files";
        for (const std::string& name : NamesOf(final))
            if (names.count(name) == 0) wrong += "; " + name + " is left behind";
        if (!wrong.empty()) wrong += "\n    the failing run said: " + next.err;
        if (recovery == nullptr) tried.emplace_back(state, wrong);
        return wrong;
    }

    // Tries every state at every cut of `run`; what was wrong, each with
    // where it was found.
    void Explore(const mwmem::Trace& run, const std::string& where, size_t& made, size_t& recovered,
                 std::vector<std::string>& failures) {
        const std::vector<size_t> cuts = mwmem::FlushBoundaries(run);
        for (size_t cut = 0; cut < cuts.size(); ++cut) {
            for (const mwmem::CrashState& s : mwmem::CrashStates(run, cuts[cut])) {
                ++made;
                const std::string wrong = Try(s.image);
                if (wrong.empty()) {
                    ++recovered;
                    continue;
                }
                failures.push_back(where + "cut " + std::to_string(cut + 1) + " of " + std::to_string(cuts.size()) +
                                   " (before change " + std::to_string(cuts[cut]) + "), " + s.how + wrong);
            }
        }
    }

    // Says how many states were made and recovered; every state that did
    // not recover fails the test.
    void Report(const char* what, size_t made, size_t recovered, const std::vector<std::string>& failures) {
        for (const std::string& f : failures) ADD_FAILURE() << f;
        const std::string summary = std::to_string(made) + " crash states (" + std::to_string(tried.size()) +
                                    " different), " + std::to_string(recovered) + " recovered";
        std::cout << "[ crash states ] " << GetParam().name << ", " << what << ": " << summary << "\n";
        RecordProperty("crash_states", static_cast<int>(made));
        RecordProperty("crash_states_recovered", static_cast<int>(recovered));
        EXPECT_EQ(recovered, made) << summary;
    }

    Pair earlier, later;
    std::set<std::string> names;
    mwmem::Trace trace;
    std::vector<std::pair<mwmem::Image, std::string>> tried;
};

TEST_P(CommitCrashStatesTest, EveryStateAtEveryFlushRecoversToTheEarlierOrTheNewFiles) {
    ASSERT_GT(mwmem::FlushBoundaries(trace).size(), 8u) << "the commit flushes its files and their folder";
    size_t made = 0, recovered = 0;
    std::vector<std::string> failures;
    Explore(trace, "", made, recovered, failures);
    EXPECT_GT(made, 50u);
    Report("a power cut in the migration", made, recovered, failures);
}

// The image without the temporary files in it: what a recovery acts on
// (it leaves them to the runs that write their targets).
mwmem::Image WithoutTemporaryFiles(mwmem::Image image) {
    for (auto it = image.names.begin(); it != image.names.end();) {
        const bool temp = it->first.find(".mw-") != std::string::npos || it->first.find(".mwsymlib-") != std::string::npos;
        if (temp) image.nodes.erase(it->second);
        it = temp ? image.names.erase(it) : std::next(it);
    }
    return image;
}

// A second power cut, while the next run recovers from the first: for each
// state of the migration that leaves a journal (one for each that differs
// in more than temporary files), the recovery is recorded and each state of
// a power cut in it is tried as above.
TEST_P(CommitCrashStatesTest, APowerCutDuringTheRecoveryIsRecoveredFromToo) {
    std::vector<mwmem::Image> journaled, kinds;
    const std::vector<size_t> cuts = mwmem::FlushBoundaries(trace);
    for (const size_t at : cuts) {
        for (mwmem::CrashState& s : mwmem::CrashStates(trace, at)) {
            const bool journal = std::any_of(s.image.names.begin(), s.image.names.end(),
                                             [](const auto& n) { return n.first.find(".mwpairs-") != std::string::npos; });
            mwmem::Image kind = WithoutTemporaryFiles(s.image);
            if (journal && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
                kinds.push_back(std::move(kind));
                journaled.push_back(std::move(s.image));
            }
        }
    }
    ASSERT_GT(journaled.size(), 5u);
    size_t made = 0, recovered = 0;
    std::vector<std::string> failures;
    for (size_t i = 0; i < journaled.size(); ++i) {
        mwmem::Trace recovery;
        const std::string wrong = Try(journaled[i], &recovery);
        ASSERT_TRUE(wrong.empty()) << wrong;
        Explore(recovery, "state " + std::to_string(i + 1) + " with a journal, its recovery's ", made, recovered,
                failures);
    }
    Report("a power cut in the recovery", made, recovered, failures);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommitCrashStatesTest,
    ::testing::Values(CrashCase{"OverAnEarlierPair", true, false},
                      CrashCase{"WithoutSecondNames", true, true},
                      CrashCase{"OverALibraryAlone", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
