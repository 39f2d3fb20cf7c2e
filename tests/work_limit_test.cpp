// The work limit: a file whose tables declare far more work than its size
// (one sub-style table or one record named by every entry, counts that make
// every record claim the most it can) is refused before anything converts,
// through the exported calls and through the tool, with the figures (and by
// inspect and render before they decode it, in the same words); files
// without shared parts, the largest the format holds among them, stay well
// within the default; shared parts within the limit convert as before.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include "linestyle/LineStyleReader.h"
#include "subgraph/SubgraphReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

LsBlob Segment() {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}};
    b.floats = {0.0f, 5000.0f, 1.0f, 5000.0f};
    return b;
}

// `styles` styles all naming the one sub-style table of style 1, which holds
// `subs` sub-styles that all name the one blob of its sub-style 0: a segment,
// with `padding` bytes after its floats.
LineStyleFile SharedTable(int styles, int subs, size_t padding = 0) {
    LineStyleFile f;
    f.styles.resize(static_cast<size_t>(styles));
    const int32_t table = 6 * (styles + 1);
    const int32_t blob = table + 6 * subs;
    LsBlob shared = Segment();
    shared.tail.assign(padding, 0);
    f.styles[0].subs.push_back(LsSub{shared, {}, {}});
    for (int j = 1; j < subs; ++j) {
        LsBlob empty;
        empty.elementCount = 0;
        f.styles[0].subs.push_back(LsSub{empty, blob, static_cast<int16_t>(shared.Encode().size())});
    }
    for (int s = 1; s < styles; ++s) {
        f.styles[static_cast<size_t>(s)].subTable = table;
        f.styles[static_cast<size_t>(s)].subCount = static_cast<int16_t>(subs);
    }
    return f;
}

// 1 KB of a damaged file: the most slots, and every style entry that the
// kilobyte holds claiming the most sub-styles.
// One blob of 2700 areas that all draw their 2000 points from the same
// floats, named by 48 sub-styles: 33 KB whose bytes, counted once a visit,
// stay within the default limit, but which builds a gigabyte of items.
LineStyleFile ElementsSharingTheirFloats() {
    LineStyleFile f;
    f.styles.resize(1);
    LsBlob blob;
    for (int i = 0; i < 2700; ++i) blob.elems.push_back(LsElem{LsType(LS_AREA), 1, 2000, 0});
    blob.floats.assign(4000, 1.0f);
    const int subs = 48;
    const int32_t at = 6 * 2 + 6 * subs;
    f.styles[0].subs.push_back(LsSub{blob, {}, {}});
    for (int j = 1; j < subs; ++j) {
        LsBlob none;
        none.elementCount = 0;
        f.styles[0].subs.push_back(LsSub{none, at, static_cast<int16_t>(blob.Encode().size())});
    }
    return f;
}

LineStyleFile DamagedKilobyte() {
    LineStyleFile f;
    f.slotCount = 32767;
    f.styles.resize(160);
    for (LsStyle& s : f.styles) {
        s.subTable = 0;
        s.subCount = 32767;
    }
    f.cutTo = 1024;
    return f;
}

// Every entry names one record that claims the most its counts allow: a
// polyline of 16383 points in 32766 floats (or of fewer points).
SgFile SharedMaximalRecord(bool patterns, int entries, int16_t points = 16383) {
    std::vector<float> floats(2 * static_cast<size_t>(points), 0.5f);
    SgFile f;
    f.patterns = patterns;
    f.records.push_back(SgRecordOf({{subgraph::SG_POLYLINE, 1, 1, 0, 1}}, {points}, floats));
    for (int i = 0; i < entries; ++i) f.entries.push_back({0, 0});
    return f;
}

std::vector<uint8_t> LineBytes(const LineStyleFile& f) { return f.Encode(); }

struct Heard final : CMarkweaveObserver {
    std::vector<MW_FILE_STATE> states;
    std::string text;
    int records = 0;
    void OnFileBegin(const MW_FILE_EVENT& e) override {
        states.push_back(e.state);
        text = e.pszText;
    }
    void OnRecord(const MW_RECORD_EVENT&) override { ++records; }
};

struct AmplifiedCase {
    const char* name;
    MW_INPUT_KIND kind;
    std::function<std::vector<uint8_t>()> bytes;
    uint64_t visits;  // the sub-styles or records the file declares
    // What convert says instead of the work limit when the input's verdict
    // refuses it first; null: the work limit.
    const char* verdict = nullptr;
};

std::ostream& operator<<(std::ostream& os, const AmplifiedCase& c) { return os << c.name; }

short ConvertAs(CMarkweave& conv, MW_INPUT_KIND kind, const std::string& path) {
    CStr p(path);
    switch (kind) {
        case MW_INPUT_POINTS: return conv.Markweave(p);
        case MW_INPUT_PATTERNS: return conv.ConvertPattern(p);
        case MW_INPUT_LINES: return conv.ConvertLineSty(p);
    }
    return -1;
}

const char* OptionOf(MW_INPUT_KIND kind) {
    return kind == MW_INPUT_POINTS ? "--points" : kind == MW_INPUT_PATTERNS ? "--patterns" : "--lines";
}

class AmplifiedFileTest : public ::testing::TestWithParam<AmplifiedCase> {};

TEST_P(AmplifiedFileTest, RefusedWithItsFigureBeforeAnythingConverts) {
    const AmplifiedCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("in.old");
    const std::vector<uint8_t> bytes = c.bytes();
    WriteBytes(input, bytes);
    const std::string visits = std::to_string(c.visits) + " records or sub-styles to visit";
    {
        CStr lib(dir.File("a.lib"));
        CStr idx(dir.File("a.idx"));
        CMarkweave conv(lib);
        ASSERT_EQ(conv.CreateIndexOfSym(idx), 1);
        Heard heard;
        MarkweaveSetObserver(&conv, &heard);
        EXPECT_EQ(ConvertAs(conv, c.kind, input), 0);
        EXPECT_EQ(heard.states, std::vector<MW_FILE_STATE>{MW_FILE_TOO_LARGE});
        EXPECT_NE(heard.text.find(visits), std::string::npos) << heard.text;
        const uint64_t limit = MW_WORK_PER_BYTE * bytes.size() + MW_WORK_BASE;
        EXPECT_NE(heard.text.find("more than the limit of " + std::to_string(limit)), std::string::npos) << heard.text;
        EXPECT_EQ(heard.records, 0);
        MarkweaveSetObserver(&conv, nullptr);
    }
    EXPECT_EQ(ReadText(dir.File("a.idx")), "");

    const CliResult r = RunCli({"convert", "--out", dir.File("b.lib"), OptionOf(c.kind), input});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(Exists(dir.File("b.lib")));
    if (c.verdict != nullptr) {
        EXPECT_NE(r.err.find(input + " " + c.verdict), std::string::npos) << r.err;
        return;
    }
    EXPECT_NE(r.err.find(input + ": refused: it declares"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(visits), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-work"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir.File("b.lib")));
}

// The line of err that holds `what`, without its line end.
std::string LineWith(const std::string& err, const std::string& what) {
    const size_t at = err.find(what);
    if (at == std::string::npos) return "";
    const size_t begin = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    return err.substr(begin, err.find('\n', at) - begin);
}

// inspect and render decode the old file themselves: they count its work
// first as convert does, and refuse it in the same words, before decoding
// any of it (without the count, the shared table takes minutes and gigabytes).
// inspect applies convert's verdict before that, as convert does; render
// judges no verdict.
TEST_P(AmplifiedFileTest, InspectAndRenderRefuseItInConvertsWords) {
    const AmplifiedCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("in.old");
    WriteBytes(input, c.bytes());
    // Convert's words for the work, or for the verdict that refuses the file
    // first there.
    const CliResult conv = RunCli({"convert", "--out", dir.File("a.lib"), OptionOf(c.kind), input});
    ASSERT_EQ(conv.code, 1);
    std::string said = input + ": refused: it declares";  // the start of it, when convert says the verdict
    if (c.verdict == nullptr) {
        const std::string line = LineWith(conv.err, ": refused: it declares");
        ASSERT_EQ(line.rfind("markweave convert: ", 0), 0u) << conv.err;
        said = line.substr(std::string("markweave convert: ").size()) + "\n";
    }
    const auto says = [&](const std::string& err, const char* command) {
        const std::string want = std::string("markweave ") + command + ": " + said;
        return c.verdict == nullptr ? err == want : err.rfind(want, 0) == 0;
    };

    for (const char* summary : {"--summary", ""}) {
        std::vector<std::string> args = {"inspect", OptionOf(c.kind), input};
        if (*summary) args.emplace_back(summary);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, 1);
        if (c.verdict == nullptr) {
            EXPECT_TRUE(says(r.err, "inspect")) << r.err;
            EXPECT_EQ(r.out, "");
            continue;
        }
        const std::string line = LineWith(conv.err, input + " " + c.verdict);
        ASSERT_EQ(line.rfind("markweave convert: ", 0), 0u) << conv.err;
        EXPECT_EQ(r.err, "markweave inspect: " + line.substr(std::string("markweave convert: ").size()) + "\n");
        const nlohmann::json head = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_EQ(head.value("state", ""), "refused") << r.out.substr(0, 400);
        EXPECT_EQ(head["counts"]["records"], 0) << r.out.substr(0, 400);
    }

    // render needs a library and an index file: those of a small migration.
    const std::string small = dir.File("small.sym"), lib = dir.File("s.lib"), idx = dir.File("s.idx");
    WriteSubgraphFile(small, SgFileOf(false, {SgRecordOf({{subgraph::SG_POLYLINE, 1, 1, 0, 1}}, {2}, {0, 0, 1, 1})}));
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", small}).code, 0);
    const CliResult r = RunCli({"render", lib, "-o", dir.File("g.html"), "--index", idx, OptionOf(c.kind), input});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(says(r.err, "render")) << r.err;
    EXPECT_FALSE(Exists(dir.File("g.html")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AmplifiedFileTest,
    ::testing::Values(
        // 20000 styles naming one table of 32767 sub-styles: 6.6e8 sub-styles
        // from 382 KB.
        AmplifiedCase{"SharedSubStyleTable", MW_INPUT_LINES, [] { return LineBytes(SharedTable(20000, 32767)); },
                      uint64_t{20000} * 32767},
        AmplifiedCase{"ElementsSharingTheirFloats", MW_INPUT_LINES,
                      [] { return LineBytes(ElementsSharingTheirFloats()); }, 48},
        // convert refuses it for what it is before it counts the work.
        AmplifiedCase{"DamagedKilobyteLines", MW_INPUT_LINES, [] { return LineBytes(DamagedKilobyte()); },
                      uint64_t{160} * 32767, "is not an old library file: its slot count 32767 needs a table"},
        AmplifiedCase{"SharedMaximalPointRecord", MW_INPUT_POINTS,
                      [] { return SubgraphBytes(SharedMaximalRecord(false, 32766)); }, 32766},
        AmplifiedCase{"SharedMaximalPatternRecord", MW_INPUT_PATTERNS,
                      [] { return SubgraphBytes(SharedMaximalRecord(true, 32766)); }, 32766}),
    [](const ::testing::TestParamInfo<AmplifiedCase>& i) { return std::string(i.param.name); });

// The largest files without shared parts, their declared work against the
// default limit for their size: the most records, each as small as the
// generator makes them (the fewest bytes for each visit), and the
// benchmark's line-style file.
TEST(WorkLimitTest, LargestUnsharedFilesStayWithinTheDefault) {
    for (bool patterns : {false, true}) {
        const std::vector<uint8_t> b = SubgraphBytes(GenerateSubgraphFile(patterns, 32766, 1, 7));
        const ByteReader file(b.data(), b.size());
        const uint64_t limit = MW_WORK_PER_BYTE * b.size() + MW_WORK_BASE;
        const DeclaredWork w = subgraph::SubgraphDeclaredWork(
            file, patterns ? subgraph::FileKind::Patterns : subgraph::FileKind::Points, 32767, limit);
        EXPECT_TRUE(w.complete);
        EXPECT_EQ(w.visits, 32766u);
        // Every byte of a record is decoded once.
        EXPECT_LE(w.bytes, b.size());
        EXPECT_LT(w.Units(), limit / 4) << "patterns " << patterns;
    }
    // 32766 styles, 98063 sub-styles of four elements each.
    LineStyleFile f;
    f.styles.resize(32766);
    for (int s = 0; s < 32766; ++s) {
        const int subs = s >= 32766 - (3 * 32766 - 98063) ? 2 : 3;
        for (int j = 0; j < subs; ++j) {
            LsBlob b;
            b.elems = {LsElem{0, 3, 0, 0}, LsElem{LsType(LS_AREA, true), 5, 4, 4}, LsElem{LsType(LS_CIRCLE), 2, 0, 12},
                       LsElem{LsType(LS_ARC, true), 7, 0, 15}};
            b.floats.assign(20, 0.25f);
            f.styles[static_cast<size_t>(s)].subs.push_back(LsSub{b, {}, {}});
        }
    }
    const std::vector<uint8_t> b = f.Encode();
    const uint64_t limit = MW_WORK_PER_BYTE * b.size() + MW_WORK_BASE;
    const DeclaredWork w = LineStyleDeclaredWork(ByteReader(b.data(), b.size()), 32767, limit);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(w.visits, 98063u);
    EXPECT_LE(w.bytes, b.size());
    EXPECT_LT(w.Units(), limit / 4);
}

// Sharing that stays within the limit converts every sub-style as before; a
// raised limit lets through what the default refuses, and a lowered one
// refuses what the default lets through.
TEST(WorkLimitTest, SharedPartsWithinTheLimitConvert) {
    TempDir dir;
    const std::string small = dir.File("small.lin");
    SharedTable(10, 100).Write(small);
    {
        CStr lib(dir.File("a.lib"));
        CMarkweave conv(lib);
        Heard heard;
        MarkweaveSetObserver(&conv, &heard);
        EXPECT_EQ(ConvertAs(conv, MW_INPUT_LINES, small), 1);
        EXPECT_EQ(heard.states, std::vector<MW_FILE_STATE>{MW_FILE_OPENED});
        EXPECT_EQ(heard.records, 1000);
        MarkweaveSetObserver(&conv, nullptr);
    }
    const std::string large = dir.File("large.lin");
    SharedTable(100, 500).Write(large);  // 50000 sub-styles from 5 KB
    const CliResult refused = RunCli({"convert", "--out", dir.File("b.lib"), "--lines", large, "--quiet"});
    EXPECT_EQ(refused.code, 1) << refused.err;
    const CliResult raised =
        RunCli({"convert", "--out", dir.File("c.lib"), "--lines", large, "--quiet", "--max-work", "4200000"});
    EXPECT_EQ(raised.code, 0) << raised.err;
    EXPECT_EQ(LoadLib(dir.File("c.lib")).size(), 50000u);
    const CliResult lowered =
        RunCli({"convert", "--out", dir.File("d.lib"), "--lines", small, "--quiet", "--max-work", "1000"});
    EXPECT_EQ(lowered.code, 1);
    EXPECT_NE(lowered.err.find("more than the limit of 1000;"), std::string::npos) << lowered.err;
    EXPECT_EQ(RunCli({"convert", "--out", dir.File("e.lib"), "--lines", small, "--max-work", "0"}).code, 2);
    EXPECT_EQ(RunCli({"convert", "--out", dir.File("e.lib"), "--lines", small, "--max-work", "-5"}).code, 2);
}

// --max-work on inspect and render means what it means on convert: a limit
// below what a file declares refuses it, one above lets it through (also a
// file that the default refuses), and 0 or less is a usage error.
struct ToolLimitCase {
    const char* name;
    MW_INPUT_KIND kind;
    std::function<std::vector<uint8_t>()> bytes;
    const char* low;   // refuses the file; "" the default does
    const char* high;  // lets it through; "" the default does
    size_t records;
};

std::ostream& operator<<(std::ostream& os, const ToolLimitCase& c) { return os << c.name; }

class ToolWorkLimitTest : public ::testing::TestWithParam<ToolLimitCase> {};

std::vector<std::string> WithLimit(std::vector<std::string> args, const char* limit) {
    if (*limit) args.insert(args.end(), {"--max-work", limit});
    return args;
}

TEST_P(ToolWorkLimitTest, InspectAndRenderTakeMaxWorkAsConvertDoes) {
    const ToolLimitCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("in.old"), lib = dir.File("t.lib"), idx = dir.File("t.idx");
    const std::string page = dir.File("g.html");
    WriteBytes(input, c.bytes());
    const std::string limitText = *c.low ? std::string("more than the limit of ") + c.low + ";" : " per byte + ";

    const CliResult refused = RunCli(WithLimit({"inspect", OptionOf(c.kind), input, "--summary"}, c.low));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("refused: it declares"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(limitText), std::string::npos) << refused.err;
    const CliResult through = RunCli(WithLimit({"inspect", OptionOf(c.kind), input, "--summary"}, c.high));
    ASSERT_EQ(through.code, 0) << through.err;
    EXPECT_EQ(nlohmann::json::parse(through.out)["counts"]["records"], c.records);

    const CliResult conv = RunCli(WithLimit({"convert", "--out", lib, "--index", idx, OptionOf(c.kind), input, "--quiet"}, c.high));
    ASSERT_EQ(conv.code, 0) << conv.err;
    const CliResult notDrawn =
        RunCli(WithLimit({"render", lib, "-o", page, "--index", idx, OptionOf(c.kind), input}, c.low));
    EXPECT_EQ(notDrawn.code, 1);
    EXPECT_NE(notDrawn.err.find(limitText), std::string::npos) << notDrawn.err;
    EXPECT_FALSE(Exists(page));
    const CliResult drawn = RunCli(WithLimit({"render", lib, "-o", page, "--index", idx, OptionOf(c.kind), input}, c.high));
    EXPECT_EQ(drawn.code, 0) << drawn.err;
    EXPECT_NE(ReadText(page).find("from in.old "), std::string::npos) << "old records drawn beside the new";

    for (const char* bad : {"0", "-5"}) {
        const CliResult i = RunCli({"inspect", OptionOf(c.kind), input, "--max-work", bad});
        EXPECT_EQ(i.code, 2) << bad;
        EXPECT_NE(i.err.find(std::string("--max-work ") + bad + " must be 1 or more"), std::string::npos) << i.err;
        const CliResult r =
            RunCli({"render", lib, "-o", dir.File("h.html"), "--index", idx, OptionOf(c.kind), input, "--max-work", bad});
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find(std::string("--max-work ") + bad + " must be 1 or more"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolWorkLimitTest,
    ::testing::Values(
        // 1000 sub-styles from one table: within the default.
        ToolLimitCase{"SharedTableLowered", MW_INPUT_LINES, [] { return LineBytes(SharedTable(10, 100)); }, "1000", "",
                      1000},
        // 200 sub-styles naming one blob of 8 KB: over the default, within a
        // raised limit.
        ToolLimitCase{"SharedBlobRaised", MW_INPUT_LINES, [] { return LineBytes(SharedTable(20, 10, 8000)); }, "",
                      "3000000", 200},
        // Three entries naming one record of 8 KB.
        ToolLimitCase{"SharedPointRecordLowered", MW_INPUT_POINTS,
                      [] { return SubgraphBytes(SharedMaximalRecord(false, 3, 1000)); }, "10000", "", 3},
        ToolLimitCase{"SharedPatternRecordLowered", MW_INPUT_PATTERNS,
                      [] { return SubgraphBytes(SharedMaximalRecord(true, 3, 1000)); }, "10000", "", 3}),
    [](const ::testing::TestParamInfo<ToolLimitCase>& i) { return std::string(i.param.name); });

}  // namespace
