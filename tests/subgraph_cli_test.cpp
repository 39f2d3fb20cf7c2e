// `markweave convert` with point-symbol and pattern inputs: the summary on
// the error stream, --verbose and --quiet, ids across inputs, bad inputs.
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using mwtest::SgFile;
using mwtest::SgRecord;
using namespace subgraph;

namespace {

// Runs the convert command on small files that mix good and bad records and compares its exit
// code, streams, library and index. The files come from one fixture, which gives three good
// records among eight, so the expected counts and ids are the same whenever both inputs are
// converted. Bad records are skipped and the run still succeeds, while an input that cannot be
// read at all makes it fail. New ids run on from one input to the next in command-line order.
SgRecord Area(float x, float y) {
    SgRecord r;
    r.elements = {{SG_AREA, 1, 0, 0, 1}};
    r.partLengths = {1};
    r.floats = {x, y};
    return r;
}

// Points: 1 good, 2 unused, 3 good, 4 no elements, 5 offset past the end.
// Patterns: 1 good, 2 offset past the end, 3 coordinate out of range.
struct Files {
    // Declared first because the two paths below are built from it, and destroyed last, so the
    // files stay in place as long as the fixture lives.
    mwtest::TempDir dir;
    std::string points = dir.File("old.sym"), patterns = dir.File("old.pat");
    // The size of the pattern file as written; the message about an offset past the end quotes it.
    size_t patternBytes = 0;
    Files() {
        SgRecord unused;
        unused.elemCount = -1;
        SgFile p = mwtest::SgFileOf(false, {Area(1, 1), unused, Area(2, 1), SgRecord{}});
        // An entry with record -1 carries a raw offset in place of a record; 91234 lies far beyond
        // these few bytes.
        p.entries.push_back({-1, 91234});
        mwtest::WriteSubgraphFile(points, p);
        // Patterns are scaled by a fixed 10000, so 5.0 becomes 50000 and does not fit in 16 bits,
        // while 0.5 becomes 5000.
        SgFile q = mwtest::SgFileOf(true, {Area(0.5f, 0.5f), Area(0.1f, 0.1f), Area(5.0f, 0.0f)});
        // Only the entry is redirected: the second record's bytes stay in the file, but nothing
        // names them any more.
        q.entries[1] = {-1, 91234};
        patternBytes = mwtest::WriteSubgraphFile(patterns, q);
    }
};

TEST(SubgraphCliTest, SummaryPerInputOnTheErrorStreamAndIdsRunOn) {
    Files f;
    const std::string lib = f.dir.File("new.lib"), idx = f.dir.File("new.idx");
    mwtest::CliResult r = mwtest::RunCli({"convert", "--out", lib, "--index", idx, "--lib-id", "3", "--points",
                                          f.points, "--patterns", f.patterns});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The whole stream is compared, so this also fixes the order of the inputs, the order of the
    // skip reasons and the choice between "symbol" and "symbols".
    EXPECT_EQ(r.err,
              f.points + ": 5 point-symbol records visited, 2 symbols committed with new ids 1 to 2, 3 skipped "
                         "(marked unused (negative element count): 1, no elements: 1, "
                         "record offset outside the file: 1)\n" +
                  f.patterns + ": 3 pattern records visited, 1 symbol committed with new id 3, 2 skipped "
                               "(record offset outside the file: 1, coordinate outside the 16-bit range: 1)\n"
                               "markweave convert: saved 3 symbols to " +
                  lib + " (index " + idx + ", library id 3)\n");
    // An index line holds the kind, the old number and the new id. Point symbol 3 keeps its old
    // number but gets id 2, because the skipped record 2 used none.
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n1 3 2\r\n2 1 3\r\nLibID: 3");
    EXPECT_EQ(mwtest::LoadLib(lib).size(), 3u);
}

TEST(SubgraphCliTest, VerboseNamesEverySkippedRecordAndQuietSilences) {
    Files f;
    mwtest::CliResult v = mwtest::RunCli(
        {"convert", "--out", f.dir.File("a.lib"), "--patterns", f.patterns, "--points", f.points, "--verbose"});
    ASSERT_EQ(v.code, 0) << v.err;
    EXPECT_EQ(v.out, "");
    const std::string bytes = std::to_string(f.patternBytes);
    EXPECT_NE(v.err.find(f.patterns + ": pattern 2 skipped: record offset 91234 lies past the end of the file (" +
                         bytes + " bytes)\n"),
              std::string::npos)
        << v.err;
    // The message gives the scaled value, 5.0 * 10000, not the coordinate stored in the file.
    EXPECT_NE(v.err.find(f.patterns + ": pattern 3 skipped: element 0 has a coordinate (50000 before rounding) "
                                      "outside -32768 to 32767\n"),
              std::string::npos)
        << v.err;
    EXPECT_NE(v.err.find(f.points + ": point symbol 2 skipped: its element count is negative (-1)"), std::string::npos);
    EXPECT_NE(v.err.find(f.points + ": point symbol 4 skipped: it has no elements\n"), std::string::npos);
    // Patterns first on the command line: they take the first ids.
    EXPECT_NE(v.err.find("1 symbol committed with new id 1,"), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("2 symbols committed with new ids 2 to 3,"), std::string::npos) << v.err;

    // With both options given, --quiet wins: the summaries and the skipped records disappear, and
    // only the closing line is left. Without --index that line says so.
    mwtest::CliResult q = mwtest::RunCli(
        {"convert", "--out", f.dir.File("b.lib"), "--points", f.points, "--patterns", f.patterns, "--quiet", "--verbose"});
    EXPECT_EQ(q.code, 0);
    EXPECT_EQ(q.err, "markweave convert: saved 3 symbols to " + f.dir.File("b.lib") + " (no index file)\n");
    EXPECT_EQ(q.out, "");
}

TEST(SubgraphCliTest, InputsThatCannotBeReadFailTheRun) {
    mwtest::TempDir dir;
    // One byte cannot hold even the 16-bit slot count at the start of the file.
    mwtest::WriteBytes(dir.File("short.pat"), {7});
    struct Case {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--points", dir.File("absent.sym")}, dir.File("absent.sym") + ": cannot open"},
        {{"--patterns", dir.File("short.pat")}, dir.File("short.pat") + ": too short for an old library file (1 bytes"},
    };
    for (const Case& c : cases) {
        // Each case runs alone, so the failure can only come from its one input.
        std::vector<std::string> args = {"convert", "--out", dir.File("x.lib")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        mwtest::CliResult r = mwtest::RunCli(args);
        EXPECT_EQ(r.code, 1) << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
