// Worker threads change nothing but the time: the same inputs converted
// with 1 worker and with several give the same library, index file, ids,
// events in the same order and, through the tool, the same report and
// messages. The inputs mix records that convert with every way of not
// converting (unused, empty, damaged, out of range, refused appends), so
// that a result finished out of order or against the wrong id shows.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "converter/InputVerdict.h"
#include "linestyle/LineStyleConvert.h"
#include "linestyle/LineStyleReader.h"
#include "oldfile/StructureCheck.h"
#include "platform/Faults.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/WholeFile.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Every event, every field, one line each.
class EventLog final : public CMarkweaveObserver {
public:
    void OnFileBegin(const MW_FILE_EVENT& e) override { File("begin", e); }
    void OnFileEnd(const MW_FILE_EVENT& e) override { File("end", e); }
    void OnStyle(const MW_STYLE_EVENT& e) override {
        out << "style " << e.nStyle << " " << e.nSubCount << " " << Skip(e.skip) << "\n";
    }
    void OnRecord(const MW_RECORD_EVENT& e) override {
        ++outcomes[e.outcome];
        notes += e.nIgnoredNotes;
        if (e.outcome == MW_SKIPPED) ++skips[e.skip.code];
        out << "record " << e.kind << " " << e.nIndex << " " << e.nSub << " " << e.outcome << " " << e.nNewID << " "
            << Skip(e.skip) << " [" << e.pszText << "] " << e.nElementsIgnored << " " << e.nElementsEmpty;
        for (int32_t i = 0; i < e.nIgnoredNotes; ++i)
            out << " " << e.pIgnored[i].nElement << ":" << e.pIgnored[i].nType << ":" << e.pIgnored[i].why;
        out << "\n";
    }
    void OnVerdict(const MW_VERDICT_EVENT& e) override {
        out << "verdict " << e.kind << " " << e.pszPath << " " << e.verdict << " " << e.looksLike << " " << e.nLooked
            << " " << e.nEmpty << " " << e.nDamaged << " [" << e.pszText << "]\n";
    }
    void OnSave(const MW_SAVE_EVENT& e) override { out << "save " << e.lResult << " [" << e.pszText << "]\n"; }
    std::ostringstream out;
    std::map<int, int> outcomes, skips;
    int notes = 0;

private:
    void File(const char* what, const MW_FILE_EVENT& e) {
        out << what << " " << e.kind << " " << e.pszPath << " " << e.state << " " << e.nSlotCount << " " << e.nSize
            << " [" << e.pszText << "]\n";
    }
    static std::string Skip(const MW_SKIP& s) {
        std::ostringstream o;
        o << s.code << "/" << s.element << "/" << s.offset << "/" << s.count << "/" << s.limit << "/" << s.value;
        return o.str();
    }
};

// A generated file with every kind of record that does not convert
// scattered through it.
SgFile MixedSubgraphFile(bool patterns, int records) {
    SgFile f = GenerateSubgraphFile(patterns, records, 6, patterns ? 5u : 3u);
    for (size_t i = 0; i < f.records.size(); ++i) {
        SgRecord& r = f.records[i];
        switch (i % 11) {
            case 2: r.elemCount = -1; break;                            // unused
            case 4: r = SgRecordOf({}, {}, {}); break;                  // no elements
            case 6: r.floatCount = static_cast<int16_t>(r.floats.size() + 40); break;  // runs past its data
            case 9: r.elements.back().type = 12; break;                // an element of no known type
            case 8:                                                     // outside the 16-bit range
                for (float& v : r.floats) v *= 1e7f;
                break;
            default: break;
        }
    }
    f.entries.push_back(SgEntry{-1, 0x7ffffff0});  // an offset past the end
    return f;
}

LineStyleFile MixedLineStyles(int styles) {
    LineStyleFile f = SegmentStyles(styles, 3);
    for (size_t s = 0; s < f.styles.size(); ++s) {
        LsStyle& st = f.styles[s];
        if (s % 7 == 3) st.subCount = 0;                                  // no sub-styles
        if (s % 7 == 5) st.subs[1].blobSize = 2;                          // elements past the blob
        if (s % 9 == 4) st.subs[0].blob.floats = {0.0f, 9e9f, 1.0f, 9e9f};  // beyond the range
        if (s % 13 == 6) st.subTable = 0x7ffffff0;                        // table past the end
    }
    return f;
}

struct Inputs {
    TempDir dir;
    std::string points = dir.File("p.sym"), patterns = dir.File("q.pat"), lines = dir.File("l.lin");
    Inputs() {
        WriteSubgraphFile(points, MixedSubgraphFile(false, 700));
        WriteSubgraphFile(patterns, MixedSubgraphFile(true, 500));
        MixedLineStyles(300).Write(lines);
    }
    // Records of many elements: a library of several of the library's
    // blocks, written while the conversions run.
    explicit Inputs(int elements) {
        WriteSubgraphFile(points, GenerateSubgraphFile(false, 400, elements, 11));
        WriteSubgraphFile(patterns, GenerateSubgraphFile(true, 300, elements, 12));
        MixedLineStyles(300).Write(lines);
    }
};

struct Outputs {
    std::vector<uint8_t> lib, idx;
    std::string events;
    std::map<int, int> outcomes, skips;
    int notes = 0;
    std::string thrown;
};

// The migration with `workers` workers: every file twice (the second line
// file's style 1 sub-style 0 is refused: id 0 is taken), into a library and
// index file in `out`. With failAt, the failAt-th write fails (the index
// file's, one for each conversion call: the library's bytes from these
// inputs are written by the save alone).
Outputs Migrate(const Inputs& in, const std::string& out, int workers, uint64_t failAt = 0) {
    Outputs o;
    const std::string lib = out + ".lib", idx = out + ".idx";
    {
        CStr l(lib), i(idx), p(in.points), q(in.patterns), s(in.lines);
        CMarkweave conv(l);
        EventLog log;
        MarkweaveSetObserver(&conv, &log);
        EXPECT_EQ(MarkweaveSetWorkers(&conv, workers), 1);
        EXPECT_EQ(conv.CreateIndexOfSym(i), 1);
        try {
            mwfault::Scope faults(failAt ? unsigned{mwfault::kWrite} : 0u, failAt);
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(conv.Markweave(p), 1);
                EXPECT_EQ(conv.ConvertLineSty(s), 1);
                EXPECT_EQ(conv.ConvertPattern(q), 1);
            }
            conv.SaveNewLibID(3);
            conv.SaveLibFile();
        } catch (const CFileWriteError& e) {
            o.thrown = e.what();
        }
        o.events = log.out.str();
        o.outcomes = log.outcomes;
        o.skips = log.skips;
        o.notes = log.notes;
    }
    if (Exists(lib)) o.lib = ReadBytes(lib);
    o.idx = ReadBytes(idx);
    return o;
}

class WorkersTest : public ::testing::TestWithParam<int> {};

TEST_P(WorkersTest, GiveWhatOneWorkerGives) {
    Inputs in;
    const Outputs serial = Migrate(in, in.dir.File("serial"), 1);
    const Outputs parallel = Migrate(in, in.dir.File("parallel"), GetParam());
    ASSERT_FALSE(serial.lib.empty());
    EXPECT_LT(serial.lib.size(), size_t{1} << 20) << "written by the save alone (the failing writes below count on it)";
    EXPECT_TRUE(serial.lib == parallel.lib);
    EXPECT_TRUE(serial.idx == parallel.idx);
    EXPECT_EQ(serial.events, parallel.events);
    // The inputs do hold every outcome, and skips of every class.
    for (int outcome : {MW_COMMITTED, MW_SKIPPED, MW_REFUSED}) EXPECT_GT(serial.outcomes.count(outcome), 0u) << outcome;
    for (int code : {MW_SKIP_UNUSED, MW_SKIP_NO_ELEMENTS, MW_SKIP_ENTRY_CUT, MW_SKIP_OFFSET_OUTSIDE, MW_SKIP_DATA_CUT,
                     MW_SKIP_ELEMENTS_CUT, MW_SKIP_OUT_OF_RANGE})
        EXPECT_GT(serial.skips.count(code), 0u) << code;
    EXPECT_GT(serial.notes, 0);
}

// The library's blocks fill while the conversions run (on the library's
// writer thread with workers, on the caller's without): the same bytes.
TEST_P(WorkersTest, GiveWhatOneWorkerGivesWithALibraryOfManyBlocks) {
    Inputs in(60);
    const Outputs serial = Migrate(in, in.dir.File("serial"), 1);
    const Outputs parallel = Migrate(in, in.dir.File("parallel"), GetParam());
    ASSERT_GT(serial.lib.size(), size_t{3} << 20);
    EXPECT_TRUE(serial.lib == parallel.lib);
    EXPECT_TRUE(serial.idx == parallel.idx);
    EXPECT_EQ(serial.events, parallel.events);
}

// An index write that fails half-way (each conversion call writes its lines
// once, before it returns): the same call throws, after the same events,
// and the file holds the same lines, whatever the workers had already built.
TEST_P(WorkersTest, StopAtTheSameCommitWhenAnIndexWriteFails) {
    Inputs in;
    for (uint64_t failAt : {1u, 3u, 6u}) {
        const Outputs serial = Migrate(in, in.dir.File("serial" + std::to_string(failAt)), 1, failAt);
        const Outputs parallel = Migrate(in, in.dir.File("parallel" + std::to_string(failAt)), GetParam(), failAt);
        ASSERT_FALSE(serial.thrown.empty()) << failAt;
        EXPECT_EQ(serial.thrown.substr(serial.thrown.rfind(": ")), parallel.thrown.substr(parallel.thrown.rfind(": ")));
        EXPECT_TRUE(serial.idx == parallel.idx) << failAt;
        EXPECT_EQ(serial.events, parallel.events) << failAt;
    }
}

// The files whose structure checks are split over the workers: each kind
// of entry in runs of its own, damage first met late, and files whose
// entries share their bytes, so that the budget stops the look inside a
// run (and the workers give their runs up).
struct CheckCase {
    const char* name;
    std::vector<uint8_t> bytes;
    MW_INPUT_KIND kind;
    bool stops = true;  // some budget stops the look past its first entries
};

SgRecord SmallArea(int i) {
    return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {2}, {static_cast<float>(i), 1.0f, 2.0f, 3.0f});
}

// n small records, the ones at `bad` with offsets past the end.
std::vector<uint8_t> PointsDamagedAt(int n, std::vector<int> bad) {
    std::vector<SgRecord> records;
    for (int i = 0; i < n; ++i) records.push_back(SmallArea(i));
    SgFile f = SgFileOf(false, records);
    for (int b : bad) f.entries[static_cast<size_t>(b - 1)] = SgEntry{-1, 0x7ffffff0};
    return SubgraphBytes(f);
}

// `small` small records, then `shared` entries naming one record of 20000
// floats: 80 kB read again for each of them.
std::vector<uint8_t> SharedRecord(bool patterns, int small, int shared) {
    std::vector<SgRecord> records;
    for (int i = 0; i < small; ++i) records.push_back(SmallArea(i));
    records.push_back(SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {10000}, std::vector<float>(20000, 1.0f)));
    SgFile f = SgFileOf(patterns, records);
    f.entries.resize(static_cast<size_t>(small));
    for (int i = 0; i < shared; ++i) f.entries.push_back(SgEntry{small, 0});
    return SubgraphBytes(f);
}

std::vector<uint8_t> Records(int n, const SgRecord& r) {
    return SubgraphBytes(SgFileOf(false, std::vector<SgRecord>(static_cast<size_t>(n), r)));
}

// The first `shared` styles name style 1's sub-style table, whose one
// sub-style is a blob of 32 kB; `after` styles without sub-styles follow.
std::vector<uint8_t> SharedBlob(int shared, int after) {
    LsBlob big = SegmentBlob();
    big.floats.resize(7996, 1.0f);
    LineStyleFile f;
    f.styles.resize(static_cast<size_t>(shared + after));
    f.styles[0].subs.push_back(LsSub{big, {}, {}});
    const int32_t table = 6 * (shared + after + 1);  // style 1's table comes right after the style table
    for (int s = 1; s < shared; ++s) {
        f.styles[static_cast<size_t>(s)].subTable = table;
        f.styles[static_cast<size_t>(s)].subCount = 1;
    }
    return f.Encode();
}

// Styles of one sub-style each, the file cut inside the style table: the
// entries past the cut do not read.
std::vector<uint8_t> LinesCutInTheirTable(int styles, size_t cutTo) {
    LineStyleFile f = SegmentStyles(styles, 1);
    f.cutTo = cutTo;
    return f.Encode();
}

std::vector<uint8_t> LinesDamagedAt(int styles, std::vector<int> bad) {
    LineStyleFile f = SegmentStyles(styles, 2);
    for (int b : bad) f.styles[static_cast<size_t>(b - 1)].subs[1].blobSize = 2;
    return f.Encode();
}

std::vector<CheckCase> CheckCases() {
    SgFile cutTable = SgFileOf(false, std::vector<SgRecord>(400, SmallArea(1)));
    cutTable.cutTo = 1000;  // inside the 1604-byte table
    SgFile longTable = SgFileOf(true, std::vector<SgRecord>(300, SmallArea(2)));
    longTable.slotCount = 700;  // entries past 300 read record bytes as offsets
    const SgRecord unknown = SgRecordOf({{42, 1, 0, 0, 1}}, {2}, {1, 1, 2, 2});
    SgRecord unused = SmallArea(0);
    unused.elemCount = -1;
    std::vector<int> mostly;  // three records in four
    for (int i = 1; i <= 200; ++i)
        if (i % 4 != 0) mostly.push_back(i);
    LineStyleFile noSubStyles;
    noSubStyles.styles.resize(300);
    return {
        {"points_sound", Records(600, SmallArea(3)), MW_INPUT_POINTS},
        {"points_mixed", SubgraphBytes(MixedSubgraphFile(false, 700)), MW_INPUT_POINTS},
        {"patterns_mixed", SubgraphBytes(MixedSubgraphFile(true, 500)), MW_INPUT_PATTERNS},
        {"patterns_as_points", SubgraphBytes(MixedSubgraphFile(true, 500)), MW_INPUT_POINTS},
        {"damaged_late", PointsDamagedAt(600, {401, 590}), MW_INPUT_POINTS},
        {"damaged_early_and_late", PointsDamagedAt(600, {3, 17, 400}), MW_INPUT_POINTS},
        {"mostly_damaged", PointsDamagedAt(200, mostly), MW_INPUT_POINTS},
        {"junk", Records(300, unknown), MW_INPUT_POINTS},
        {"empty", Records(300, SgRecordOf({}, {}, {})), MW_INPUT_PATTERNS},
        {"unused", Records(300, unused), MW_INPUT_POINTS},
        {"cut_table", SubgraphBytes(cutTable), MW_INPUT_POINTS},
        {"long_table", SubgraphBytes(longTable), MW_INPUT_PATTERNS},
        {"shared_record", SharedRecord(false, 0, 300), MW_INPUT_POINTS},
        {"shared_record_after_small_ones", SharedRecord(true, 101, 200), MW_INPUT_PATTERNS},
        {"points_as_lines", Records(600, SmallArea(4)), MW_INPUT_LINES},
        {"lines_sound", SegmentStyles(300, 3).Encode(), MW_INPUT_LINES},
        {"lines_mixed", MixedLineStyles(300).Encode(), MW_INPUT_LINES},
        {"lines_as_patterns", MixedLineStyles(300).Encode(), MW_INPUT_PATTERNS},
        {"lines_damaged_late", LinesDamagedAt(300, {250, 299}), MW_INPUT_LINES},
        {"lines_cut_in_their_table", LinesCutInTheirTable(300, 1000), MW_INPUT_LINES},
        {"lines_without_sub_styles", noSubStyles.Encode(), MW_INPUT_LINES, false},
        {"lines_shared_blob", SharedBlob(200, 0), MW_INPUT_LINES},
        {"lines_shared_blob_then_none", SharedBlob(120, 400), MW_INPUT_LINES},
    };
}

std::string Figures(const StructureCheck& c) {
    std::ostringstream o;
    o << "fits " << c.fits << " [" << c.whyNot << "] looked " << c.looked << " empty " << c.empty << " damaged "
      << c.damaged << " junk " << c.junk << " first " << c.firstDamaged << " partial " << c.partial;
    return o.str();
}

// The structure check split over the workers gives every figure of the one
// on a single thread: with the default budget, and with budgets that stop
// the look anywhere from its first entry on.
TEST_P(WorkersTest, CheckEachFileAsOneWorkerDoes) {
    const int workers = GetParam();
    for (const CheckCase& c : CheckCases()) {
        const ByteReader file(c.bytes.data(), c.bytes.size());
        const InputVerdict one = JudgeOldFile(file, c.kind, 1);
        const InputVerdict many = JudgeOldFile(file, c.kind, workers);
        EXPECT_EQ(many.verdict, one.verdict) << c.name;
        EXPECT_EQ(many.looksLike, one.looksLike) << c.name;
        EXPECT_EQ(many.text, one.text) << c.name;
        EXPECT_EQ(Figures(many.own), Figures(one.own)) << c.name;

        const uint64_t size = c.bytes.size();
        bool stoppedInside = false;
        for (uint64_t budget : {uint64_t{0}, uint64_t{5}, uint64_t{64}, uint64_t{1024}, size / 8, size / 3, size / 2,
                                size, 2 * size, StructureBudget(size)}) {
            const StructureCheck serial = CheckOldFile(file, c.kind, budget, 1);
            EXPECT_EQ(Figures(CheckOldFile(file, c.kind, budget, workers)), Figures(serial))
                << c.name << ", budget " << budget;
            stoppedInside = stoppedInside || (serial.partial && serial.looked > 20);
        }
        EXPECT_EQ(stoppedInside, c.stops) << c.name;
    }
}

std::string Figures(const DeclaredWork& w) {
    return "visits " + std::to_string(w.visits) + " bytes " + std::to_string(w.bytes) + " emitted " +
           std::to_string(w.emitted) + " complete " + std::to_string(w.complete);
}

// The work a file declares, counted in runs on the workers: the same
// figures as on one thread, whether the limit falls before the file, inside
// it or past it; and counted in the same look as the structure check, both
// figures as each alone on one thread gives them.
TEST_P(WorkersTest, CountTheDeclaredWorkAsOneWorkerDoes) {
    const int workers = GetParam();
    for (const CheckCase& c : CheckCases()) {
        const ByteReader file(c.bytes.data(), c.bytes.size());
        const uint64_t size = c.bytes.size();
        const auto look = [&](uint64_t limit, int w, mwconv::StructureLook* structure) {
            WorkLimit work(limit, false, size);
            if (c.kind == MW_INPUT_LINES)
                linestyle::LookAtStyles(file, w, structure, &work);
            else
                subgraph::LookAtRecords(
                    file, c.kind == MW_INPUT_POINTS ? subgraph::FileKind::Points : subgraph::FileKind::Patterns, w,
                    structure, &work);
            return work.Work();
        };
        const subgraph::FileKind kind =
            c.kind == MW_INPUT_POINTS ? subgraph::FileKind::Points : subgraph::FileKind::Patterns;
        // The readers' own walks on one thread.
        const auto oneWalk = [&](uint64_t budget) {
            return c.kind == MW_INPUT_LINES ? CheckLineStyleStructure(file, budget)
                                            : subgraph::CheckSubgraphStructure(file, kind, budget);
        };
        const auto oneCount = [&](uint64_t limit) {
            if (c.kind == MW_INPUT_LINES) return LineStyleDeclaredWork(file, ReadLineSlotCount(file), limit);
            int16_t nCount = 0;
            if (!subgraph::ReadSlotCount(file, nCount)) nCount = 0;
            return subgraph::SubgraphDeclaredWork(file, kind, nCount, limit);
        };
        bool passedInside = false;
        for (uint64_t limit : {uint64_t{0}, uint64_t{1000}, size / 4, size / 2, size, 2 * size, DefaultWorkLimit(size),
                               UINT64_MAX}) {
            const DeclaredWork serial = oneCount(limit);
            EXPECT_EQ(Figures(look(limit, 1, nullptr)), Figures(serial)) << c.name << ", limit " << limit;
            EXPECT_EQ(Figures(look(limit, workers, nullptr)), Figures(serial)) << c.name << ", limit " << limit;
            passedInside = passedInside || (!serial.complete && limit >= 1000);
            for (uint64_t budget : {uint64_t{64}, size / 3, StructureBudget(size)}) {
                mwconv::StructureLook both{budget, {}};
                EXPECT_EQ(Figures(look(limit, workers, &both)), Figures(serial))
                    << c.name << ", limit " << limit << ", budget " << budget;
                EXPECT_EQ(Figures(both.check), Figures(oneWalk(budget)))
                    << c.name << ", limit " << limit << ", budget " << budget;
            }
        }
        // (Only a record that spans bytes ends a complete count.)
        EXPECT_TRUE(passedInside || !c.stops || oneCount(UINT64_MAX).bytes == 0) << c.name;
    }
}

// A file whose entries share their bytes is judged by the figures of the
// entries within its default budget, as on one thread.
TEST(WorkersCheckTest, StopAtTheBudgetInsideARun) {
    for (const CheckCase& c : {CheckCase{"points", SharedRecord(false, 0, 300), MW_INPUT_POINTS},
                               CheckCase{"lines", SharedBlob(120, 400), MW_INPUT_LINES}}) {
        const ByteReader file(c.bytes.data(), c.bytes.size());
        const StructureCheck serial = CheckOldFile(file, c.kind, StructureBudget(file.Size()), 1);
        EXPECT_TRUE(serial.partial) << c.name;
        EXPECT_GT(serial.looked, 20u) << c.name;
        EXPECT_LT(serial.looked, 100u) << c.name;
        for (int workers : {2, 8})
            EXPECT_EQ(Figures(CheckOldFile(file, c.kind, StructureBudget(file.Size()), workers)), Figures(serial))
                << c.name << " " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkersTest, ::testing::Values(2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& p) { return "workers" + std::to_string(p.param); });

// The number is kept within 1 to 8; the previous one is returned.
TEST(WorkersSettingTest, IsKeptWithinItsRange) {
    TempDir dir;
    CStr lib(dir.File("a.lib"));
    CMarkweave conv(lib);
    EXPECT_EQ(MarkweaveSetWorkers(&conv, 0), 1);
    EXPECT_EQ(MarkweaveSetWorkers(&conv, 100), 1);
    EXPECT_EQ(MarkweaveSetWorkers(&conv, 4), 8);
    EXPECT_EQ(MarkweaveSetWorkers(&conv, 1), 4);
    EXPECT_EQ(MarkweaveSetWorkers(nullptr, 4), 0);
}

// The tool: the same files, summary, messages and report for every --jobs.
TEST(WorkersToolTest, JobsChangeNoOutput) {
    Inputs in;
    struct Run {
        CliResult cli;
        std::vector<uint8_t> lib, idx;
        std::string report;
    };
    auto run = [&](const std::string& jobs) {
        const std::string out = in.dir.File("t.lib"), idx = in.dir.File("t.idx"), rep = in.dir.File("r.json");
        Run r;
        r.cli = RunCli({"convert", "--force", "--verbose", "--jobs", jobs, "--out", out, "--index", idx, "--report", rep,
                        "--lib-id", "4", "--points", in.points, "--lines", in.lines, "--patterns", in.patterns,
                        "--lines", in.lines});
        r.lib = ReadBytes(out);
        r.idx = ReadBytes(idx);
        r.report = ReadText(rep);
        return r;
    };
    const Run one = run("1");
    ASSERT_EQ(one.cli.code, 0) << one.cli.err;
    for (const char* jobs : {"2", "8"}) {
        const Run many = run(jobs);
        EXPECT_EQ(many.cli.code, one.cli.code) << jobs;
        EXPECT_EQ(many.cli.out, one.cli.out) << jobs;
        EXPECT_EQ(many.cli.err, one.cli.err) << jobs;
        EXPECT_TRUE(many.lib == one.lib) << jobs;
        EXPECT_TRUE(many.idx == one.idx) << jobs;
        EXPECT_EQ(many.report, one.report) << jobs;
    }
    for (const char* bad : {"0", "9", "x", "", "0x2"}) {
        const CliResult r = RunCli({"convert", "--jobs", bad, "--out", in.dir.File("u.lib"), "--points", in.points});
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("--jobs"), std::string::npos) << bad << ": " << r.err;
    }
}

}  // namespace
