// `markweave convert`: the summary and the JSON report come from what the
// converter told (a library that refuses an append included), the warnings
// (wrong kind, repeated old keys, ids past 32767) and --strict.
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include "linestyle/LineStyleReader.h"
#include "subgraph/SubgraphReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace mwtest;
using nlohmann::json;

namespace {

// Runs the convert command through RunCli on small input files written into a temporary folder,
// then compares the exit code with what the error output, the JSON report, the index file or the
// saved library says. The tests build records and line styles in memory, damage some of them by
// hand, write them out and pass the paths to the command. Expected counts and ids follow from the
// order of the records and of the inputs on the command line. Old record numbers and the new ids
// of point symbols count from 1, while the report's arrays are indexed from 0.
SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// A plain, case-sensitive substring search, for error output in which other lines may stand around
// the wanted one.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A library that refuses one append in the middle shows how ids move on: record 2 is offered id 2
// and refused, so record 3 gets id 2 as well, and the ids run from 1 to 2 for three records.
TEST(ConvertReportTest, SummaryAndReportFollowWhatTheLibraryAccepted) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), idx = dir.File("n.idx"), report = dir.File("r.json");
    WriteSubgraphFile(points, SgFileOf(false, {Area(1, 1), Area(2, 1), Area(3, 1)}));
    int n = 0;
    // Returns 0, a refusal, for the second append and 1 for the others. The callback holds n by
    // reference, so n is declared first and outlives the library object.
    ScopedTestLibrary library([&n](CMapSymbol*) -> long { return ++n == 2 ? 0 : 1; });

    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--index", idx, "--report", report, "--points",
                                points});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, points + ": 3 point-symbol records visited, 2 symbols committed with new ids 1 to 2, "
                                    "0 skipped, 1 refused by the library\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "warning: " + points + ": the library refused 1 symbols")) << r.err;
    // The refused record 2 keeps its index line, with the id it was offered, so old records 2 and
    // 3 both lead to new id 2. No --lib-id was given, and the file accordingly ends without a
    // LibID line.
    EXPECT_EQ(ReadText(idx), "1 1 1\r\n1 2 2\r\n1 3 2\r\n");

    const json j = json::parse(ReadText(report));
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["exit_code"], 0);
    EXPECT_EQ(j["saved"], true);
    EXPECT_EQ(j["index_written"], true);
    // Without --lib-id the key is still present and holds null. These reads need it there, because
    // operator[] on a const json is undefined for a missing key.
    EXPECT_EQ(j["lib_id"], nullptr);
    // An ASSERT, since the next line takes element 0 and must not run on an empty array.
    ASSERT_EQ(j["inputs"].size(), 1u);
    const json& in = j["inputs"][0];
    EXPECT_EQ(in["path"], points);
    EXPECT_EQ(in["kind"], "points");
    EXPECT_EQ(in["state"], "opened");
    EXPECT_EQ(in["counts"]["committed"], 2);
    EXPECT_EQ(in["counts"]["refused"], 1);
    // Comparing the whole array also fails on a member too many in an entry, which separate field
    // checks would let through. The order of members within an object does not matter.
    const json want = json::parse(R"([
        {"index": 1, "status": "committed", "new_id": 1},
        {"index": 2, "status": "refused", "new_id": 2},
        {"index": 3, "status": "committed", "new_id": 2}])");
    EXPECT_EQ(in["records"], want);

    // --strict: a refused symbol fails the run, and nothing is written.
    n = 0;
    const CliResult s = RunCli({"convert", "--strict", "--out", dir.File("s.lib"), "--index", dir.File("s.idx"),
                                "--points", points});
    EXPECT_EQ(s.code, 1) << s.err;
    EXPECT_FALSE(Exists(dir.File("s.idx")));
}

// One bad record in each of two inputs: a point symbol whose offset lies outside the file, and a
// sub-style with a negative size. The run succeeds all the same, and the report has to give the
// reason for both.
TEST(ConvertReportTest, ReportNamesEverySkipWithItsCodeAndText) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), lines = dir.File("l.lin"), report = dir.File("r.json");
    SgFile p = SgFileOf(false, {Area(1, 1)});
    // Adds a second slot that points to offset 91234, far past the end of this small file.
    p.entries.push_back({-1, 91234});
    WriteSubgraphFile(points, p);
    LineStyleFile f = SegmentStyles(1, 2);
    // Only the second sub-style is damaged, so the first one shows that its neighbour is still
    // converted.
    f.styles[0].subs[1].blobSize = -1;
    f.Write(lines);
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--index", dir.File("n.idx"), "--lib-id", "4",
                                "--report", report, "--points", points, "--lines", lines, "--verbose"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(ReadText(report));
    EXPECT_EQ(j["lib_id"], 4);
    EXPECT_EQ(j["index"], dir.File("n.idx"));
    // Index 1 in the array is the record that the messages call point symbol 2.
    const json& skip = j["inputs"][0]["records"][1]["skip"];
    EXPECT_EQ(skip["code"], "offset-outside-file");
    EXPECT_EQ(skip["offset"], 91234);
    EXPECT_EQ(skip["loses_data"], true);
    // The report's text is the one --verbose prints.
    EXPECT_TRUE(Has(r.err, points + ": point symbol 2 skipped: " + skip["text"].get<std::string>() + "\n")) << r.err;
    const json& sub = j["inputs"][1]["records"];
    ASSERT_EQ(sub.size(), 2u);
    // Styles count from 1 but sub-styles from 0, and the first line style gets new id 0, where the
    // first point symbol gets 1.
    EXPECT_EQ(sub[0], json::parse(R"({"style": 1, "sub_style": 0, "status": "committed", "new_id": 0})"));
    EXPECT_EQ(sub[1]["skip"]["code"], "negative-count");
    EXPECT_EQ(j["inputs"][1]["counts"]["styles"], 1);
}

// Every record entry names the elements that yielded no item, with their
// type code and why; records without such elements have no list.
TEST(ConvertReportTest, RecordsNameTheirIgnoredElements) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), lines = dir.File("l.lin"), report = dir.File("r.json");
    // The point counts 1, 1 and 2 add up to the four x, y pairs. The elements of type 42 and -3
    // stand at positions 1 and 3, with good ones at 0 and 2, so a wrong position in the report
    // would show.
    WriteSubgraphFile(points, SgFileOf(false, {SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}, {42, 1, 0, 0, 1},
                                                           {subgraph::SG_POLYLINE, 0, 1, 0, 1}, {-3, 1, 0, 0, 0}},
                                                          {1, 1, 2}, {1, 1, 2, 2, 3, 3, 4, 4}),
                                               Area(1, 1)}));
    // SegmentBlob brings element 0, so the two added here are elements 1 and 2. The first has an
    // unknown type. The second has a known one, reported as 33, but a point count of -2.
    LsBlob blob = SegmentBlob();
    blob.elems.push_back(LsElem{20, 1, 0, 0});
    blob.elems.push_back(LsElem{LsType(LS_AREA, true), 1, -2, 0});
    OneSubStyle(blob).Write(lines);
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--report", report, "--points", points,
                                "--lines", lines});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(ReadText(report));
    EXPECT_EQ(j["inputs"][0]["records"][0]["elements_ignored"],
              json::parse(R"([{"element": 1, "type": 42, "why": "unknown-type"},
                              {"element": 3, "type": -3, "why": "unknown-type"}])"));
    // Asks with contains because the key must be absent, not empty, and because reading a missing
    // key from a const json is undefined.
    EXPECT_FALSE(j["inputs"][0]["records"][1].contains("elements_ignored"));
    EXPECT_EQ(j["inputs"][1]["records"][0]["elements_ignored"],
              json::parse(R"([{"element": 1, "type": 20, "why": "unknown-type"},
                              {"element": 2, "type": 33, "why": "negative-point-count"}])"));
}

TEST(ConvertReportTest, AFailedRunStillReportsWhy) {
    TempDir dir;
    const std::string report = dir.File("r.json");
    // The good input comes first on the command line, so its state tells whether the run began
    // before the missing one was noticed.
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1)}));
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--report", report, "--points",
                                dir.File("p.sym"), "--lines", dir.File("missing.lin")});
    EXPECT_EQ(r.code, 1);
    const json j = json::parse(ReadText(report));
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["exit_code"], 1);
    EXPECT_EQ(j["saved"], false);
    ASSERT_EQ(j["errors"].size(), 1u);
    EXPECT_TRUE(Has(j["errors"][0].get<std::string>(), "missing.lin: cannot open")) << j["errors"];
    // The checks before the run tried the missing input; the good one never ran.
    EXPECT_EQ(j["inputs"][0]["state"], "not-run");
    // An input whose slots were not counted reports -1, not 0.
    EXPECT_EQ(j["inputs"][0]["slot_count"], -1);
    EXPECT_EQ(j["inputs"][1]["state"], "not-opened");
    EXPECT_EQ(j["inputs"][1]["error"], MissingFileText());
    EXPECT_EQ(j["inputs"][1]["slot_count"], -1);
    EXPECT_FALSE(Exists(dir.File("n.lib")));
}

// Most records past the end: refused as damaged, with what to do, before
// anything is written; --accept-damaged converts what converts and warns.
TEST(ConvertReportTest, MostlyUndecodableInputIsRefusedUnlessAccepted) {
    TempDir dir;
    SgFile p = SgFileOf(false, {Area(1, 1)});
    // With the good record 1 this makes four records, three of them bad, and the first bad one is
    // record 2, as the message says.
    for (int i = 0; i < 3; ++i) p.entries.push_back({-1, 91234});
    WriteSubgraphFile(dir.File("p.sym"), p);
    const CliResult refused = RunCli({"convert", "--out", dir.File("n.lib"), "--points", dir.File("p.sym")});
    EXPECT_EQ(refused.code, 1) << refused.err;
    const std::string said = dir.File("p.sym") +
                             " is damaged: 3 of its 4 records that hold something do not decode (the first: record 2); "
                             "--accept-damaged converts what can be converted";
    // The whole error output is compared, so the reason must appear exactly twice, once as the
    // error and once in the closing line, with no warning beside it.
    EXPECT_EQ(refused.err, "markweave convert: " + said + "\nmarkweave convert: nothing saved: " + said + "\n");
    EXPECT_FALSE(Exists(dir.File("n.lib")));
    // The same output path works without --force, because the refused run left no library there.
    const CliResult r =
        RunCli({"convert", "--out", dir.File("n.lib"), "--points", dir.File("p.sym"), "--accept-damaged"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "warning: " + dir.File("p.sym") +
                               ": 3 of its 4 records do not decode; it may not be a point-symbol file"))
        << r.err;
    EXPECT_EQ(LoadLib(dir.File("n.lib")).size(), 1u);
}

// Old keys are the kind and the record number, not the path or the shape. Record 1 of b therefore
// repeats record 1 of a, and giving a twice repeats both of its records, while record 1 of the
// pattern file clashes with nothing.
TEST(ConvertReportTest, RepeatedOldKeysAreWarnedAboutWithAnIndexFileOnly) {
    TempDir dir;
    const std::string a = dir.File("a.sym"), b = dir.File("b.sym");
    WriteSubgraphFile(a, SgFileOf(false, {Area(1, 1), Area(2, 1)}));
    WriteSubgraphFile(b, SgFileOf(false, {Area(1, 1)}));
    WriteSubgraphFile(dir.File("c.pat"), SgFileOf(true, {Area(0.5f, 0.5f)}));
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--index", dir.File("n.idx"), "--points", a,
                                "--patterns", dir.File("c.pat"), "--points", b, "--points", a});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "warning: " + b + ": 1 of its old records repeat those of " + a)) << r.err;
    EXPECT_TRUE(Has(r.err, "warning: " + a + ": 2 of its old records repeat those of " + a)) << r.err;
    EXPECT_FALSE(Has(r.err, dir.File("c.pat") + ": 1 of its old")) << "another kind has keys of its own";

    const CliResult quiet = RunCli({"convert", "--out", dir.File("m.lib"), "--points", a, "--points", a});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_FALSE(Has(quiet.err, "warning")) << "no index file, no lookups to miss: " << quiet.err;
}

// Each repeated key is counted for the input that wrote it first, one
// warning per such input in the order of the run; a skipped record writes no
// index line and repeats nothing; line-style keys that differ in the
// sub-style alone are keys of their own.
TEST(ConvertReportTest, RepeatedOldKeysAreCountedByTheInputThatWroteThemFirst) {
    TempDir dir;
    const std::string a = dir.File("a.sym"), b = dir.File("b.sym"), c = dir.File("c.sym");
    WriteSubgraphFile(a, SgFileOf(false, std::vector<SgRecord>(4, Area(1, 1))));  // 1 to 4
    WriteSubgraphFile(b, SgFileOf(false, std::vector<SgRecord>(6, Area(1, 1))));  // 1 to 4 of a's; 5, 6
    std::vector<SgRecord> cRecords(7, Area(1, 1));
    // Were this record counted, c would repeat four of a's keys instead of three.
    cRecords[1] = SgRecord{};  // record 2 is skipped (no elements)
    WriteSubgraphFile(c, SgFileOf(false, cRecords));                              // 1, 3, 4 of a's; 5, 6 of b's; 7
    LineStyleFile la;
    la.styles.resize(1);
    la.styles[0].subs = {LsSub{SegmentBlob(), {}, {}}, LsSub{SegmentBlob(), {}, {}}};
    // Two styles of three sub-styles each give six keys, of which a.lin already wrote two.
    LineStyleFile lb = SegmentStyles(2, 3);  // (1, 0) and (1, 1) repeat; (1, 2), (2, 0) to (2, 2) do not
    la.Write(dir.File("a.lin"));
    lb.Write(dir.File("b.lin"));

    const std::string report = dir.File("r.json");
    // With --quiet the warnings are missing from the error output, but the report still lists
    // them, and the test reads them there.
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--index", dir.File("n.idx"), "--report", report,
                                "--quiet", "--points", a, "--lines", dir.File("a.lin"), "--points", b, "--points", c,
                                "--lines", dir.File("b.lin")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string tail = " in the index file; lookups by old index find only the earlier input's";
    const json j = json::parse(ReadText(report));
    std::vector<std::string> repeats;
    // Keeps only the warnings about repeats, in the order reported, since the comparison below
    // covers their order too.
    for (const json& w : j["warnings"])
        if (Has(w.get<std::string>(), " repeat those of ")) repeats.push_back(w.get<std::string>());
    const std::vector<std::string> want = {
        b + ": 4 of its old records repeat those of " + a + tail,
        c + ": 3 of its old records repeat those of " + a + tail,
        c + ": 2 of its old records repeat those of " + b + tail,
        dir.File("b.lin") + ": 2 of its old sub-styles repeat those of " + dir.File("a.lin") + tail,
    };
    EXPECT_EQ(repeats, want);
}

TEST(ConvertReportTest, IdsPast32767AreWarnedAbout) {
    TempDir dir;
    const std::string p = dir.File("p.sym");
    // Two passes over 16400 records give 32800 symbols with ids 1 to 32800. Those from 32768 to
    // 32800 lie past the limit, which makes 33.
    WriteSubgraphFile(p, SgFileOf(false, std::vector<SgRecord>(16400, Area(1, 1))));
    const CliResult r = RunCli({"convert", "--out", dir.File("n.lib"), "--points", p, "--points", p});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "warning: 33 symbols have new ids above 32767 (from 32768)")) << r.err;
    // --quiet keeps errors and the closing line only.
    const CliResult q = RunCli({"convert", "--out", dir.File("q.lib"), "--quiet", "--points", p, "--points", p});
    ASSERT_EQ(q.code, 0) << q.err;
    // Equality, not a search: the warning about the ids must be gone and the closing line must be
    // the only output.
    EXPECT_EQ(q.err, "markweave convert: saved 32800 symbols to " + dir.File("q.lib") + " (no index file)\n");
    // --strict: lookups by new id cannot reach them, so the run fails.
    const CliResult s = RunCli({"convert", "--out", dir.File("s.lib"), "--strict", "--points", p, "--points", p});
    EXPECT_EQ(s.code, 1) << s.err;
    EXPECT_TRUE(Has(s.err, "markweave convert: nothing saved: 33 symbols have new ids above 32767 (from 32768); "
                           "lookups by new id read 16 bits and cannot reach them, and --strict is given\n"))
        << s.err;
    EXPECT_FALSE(Exists(dir.File("s.lib")));
}

// One row of the --strict test. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct StrictCase {
    const char* name;
    bool damaged;  // a record that held something is skipped
    int code;
};

class ConvertStrictTest : public testing::TestWithParam<StrictCase> {};

// The file has one good record and two empty slots, one with an element count of -1 and one with
// no elements. Skipping those loses nothing, so --strict passes. The damaged row adds a slot with
// an offset outside the file, and that fails the run.
TEST_P(ConvertStrictTest, FailsOnlyWhenSomethingDidNotComeAcross) {
    TempDir dir;
    SgRecord unused;
    unused.elemCount = -1;
    SgFile p = SgFileOf(false, {Area(1, 1), unused, SgRecord{}});
    if (GetParam().damaged) p.entries.push_back({-1, 91234});
    WriteSubgraphFile(dir.File("p.sym"), p);
    const CliResult r = RunCli({"convert", "--strict", "--out", dir.File("n.lib"), "--points", dir.File("p.sym")});
    EXPECT_EQ(r.code, GetParam().code) << r.err;
    // The library must exist exactly when the expected code is 0, so one line covers both rows.
    EXPECT_EQ(Exists(dir.File("n.lib")), GetParam().code == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertStrictTest,
                         testing::Values(StrictCase{"EmptySlotsOnly", false, 0},
                                         StrictCase{"ADamagedRecord", true, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
