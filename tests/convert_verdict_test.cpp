// convert's policy from the verdicts on its inputs: what is no input of the
// kind given fails the run before anything is written, named for what it
// looks like; an input that holds nothing is warned about; refusals by the
// library and empty records are no damage. Every run ends with one line.
#include "linestyle/LineStyleReader.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"
#include "symindex/IndexLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Runs the command line through RunCli on good, misplaced and made-up inputs, and compares exit
// code, error text and the files left behind. The table of rows drives one test body, which writes
// or finds each row's inputs, runs convert once and checks what was saved. A second test repeats a
// failing run over an earlier library and index file, and a third runs convert and inspect on the
// same file and compares their JSON. The small writer functions supply inputs to both the table
// and the third test, so changing one shifts the expectations of both. Tests share no files, since
// each works in its own TempDir.
SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// One input of a row, turned into an option and a path on the command line in the order listed. A
// sample is used where it lies and is not written, which is why its make is empty.
struct Given {
    const char* option;  // --points, --patterns, --lines
    const char* name;    // the file's name in the case's folder, or "SAMPLE:points.sym"
    std::function<void(const std::string&)> make;  // null for a sample
};

// One run and what it must show. The texts in says are searched for one by one, so their order in
// the output is not checked. In the rows below, code 0 goes with saved true and code 1 with saved
// false.
struct VerdictCliCase {
    const char* name;
    std::vector<Given> inputs;
    int code;
    std::vector<std::string> says;  // in err; "@name" stands for the path of that input
    bool saved;
};

class ConvertVerdictTest : public ::testing::TestWithParam<VerdictCliCase> {};

// Turns the row into arguments, runs convert once, then checks the code, the wanted texts, the
// closing line and the two outputs. The outputs start absent in a new folder, so neither --force
// nor an old file can blur whether this run saved.
TEST_P(ConvertVerdictTest, FollowsTheVerdicts) {
    const VerdictCliCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = {"convert", "--out", dir.File("new.lib"), "--index", dir.File("new.idx")};
    std::vector<std::pair<std::string, std::string>> paths;  // name -> path
    for (const Given& g : c.inputs) {
        const std::string name = g.name;
        // The prefix is 7 characters long, so "SAMPLE:points.sym" becomes points.sym in the
        // samples folder. Other names are placed in the test's own folder.
        const std::string path = name.rfind("SAMPLE:", 0) == 0 ? std::string(MW_SAMPLES_DIR) + "/" + name.substr(7)
                                                                : dir.File(name);
        if (g.make) g.make(path);
        // The name is kept with its "SAMPLE:" prefix, because the wanted texts spell it that way
        // after the "@".
        paths.emplace_back(name, path);
        args.push_back(g.option);
        args.push_back(path);
    }
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Taken by value, as the placeholders are replaced in it while the row itself is const.
    for (std::string want : c.says) {
        // Replaces the first "@name" of each input; the added 1 covers the "@", so for b.sym the 6
        // characters "@b.sym" give way to the path. No name in a row may be the beginning of
        // another one there, or the shorter would match inside the longer.
        for (const auto& [name, path] : paths)
            if (const size_t at = want.find("@" + name); at != std::string::npos) want.replace(at, name.size() + 1, path);
        EXPECT_NE(r.err.find(want), std::string::npos) << "wanted: " << want << "\n" << r.err;
    }
    // The last line is the closing line.
    const size_t last = r.err.rfind("markweave convert: ");
    // Must stop the test here, since substr below throws when last is npos.
    ASSERT_NE(last, std::string::npos) << r.err;
    // Compares the outcome with c.saved, so it checks both ways: a saving run must close with
    // "saved", and a failing one must not. "nothing saved" differs right after the prefix and so
    // counts as not saved.
    EXPECT_EQ(r.err.substr(last, std::string("markweave convert: saved").size()) == "markweave convert: saved",
              c.saved)
        << r.err;
    // Library and index file must appear together or not at all.
    EXPECT_EQ(Exists(dir.File("new.lib")), c.saved);
    EXPECT_EQ(Exists(dir.File("new.idx")), c.saved);
}

// Writes 8 letters and 12 zero bytes, 20 bytes in all. The zeros come from a counted string
// because a plain literal would end at the first one.
void Library(const std::string& p) { WriteText(p, std::string("MWSYMLIB") + std::string(12, '\0')); }
void OnePoint(const std::string& p) { WriteSubgraphFile(p, SgFileOf(false, {Area(1, 1)})); }
// A default-made record stands in the file but has no elements, which gives the warning about its
// one record while the run still succeeds.
void OneEmptyRecord(const std::string& p) { WriteSubgraphFile(p, SgFileOf(false, {SgRecord{}})); }
// Noise that is the same on every run: a linear congruential generator from a fixed seed, with
// unsigned arithmetic that wraps at 32 bits. The top byte is taken because the low bits of such a
// generator repeat quickly. The first byte comes out as 211.
void Random(const std::string& p) {
    std::vector<uint8_t> b(4096);
    uint32_t x = 12345;
    for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    WriteBytes(p, b);
}
// Returns the bytes instead of writing them, so that the same content can be given once as points
// and once as patterns.
std::vector<uint8_t> AmbiguousBytes() { return AmbiguousSubgraphBytes(Area(1, 1)); }
void TwoSegments(const std::string& p) { SegmentStyles(1, 2).Write(p); }
// Given after TwoSegments, its one symbol is expected to be refused by the library, so that row
// ends with 2 saved symbols: 2 from the first file and 0 from this one.
void OneSegment(const std::string& p) { SegmentStyles(1, 1).Write(p); }
// Three default styles and nothing else, so the warning counts 3 styles and sub-styles together: 3
// plus 0.
void StylesWithoutSubStyles(const std::string& p) {
    LineStyleFile f;
    f.styles.resize(3);
    f.Write(p);
}

// The name of a row becomes part of the test's name, so it must be unique and hold only letters
// and digits. A wanted text that ends in a newline also fixes where the message ends; one without,
// as for noise.bin, leaves the rest of the line open.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConvertVerdictTest,
    ::testing::Values(
        VerdictCliCase{"PointsGivenAsLines",
                       {{"--lines", "SAMPLE:points.sym", nullptr}},
                       1,
                       {"@SAMPLE:points.sym is not a line-style file; it reads as a point-symbol or pattern file\n",
                        "nothing saved: @SAMPLE:points.sym is not a line-style file"},
                       false},
        VerdictCliCase{"PatternsGivenAsPoints",
                       {{"--points", "SAMPLE:patterns.pat", nullptr}},
                       1,
                       {"@SAMPLE:patterns.pat is a pattern file, not a point-symbol file\n",
                        "nothing saved: @SAMPLE:patterns.pat is a pattern file, not a point-symbol file"},
                       false},
        VerdictCliCase{"PointsGivenAsPatterns",
                       {{"--patterns", "SAMPLE:points.sym", nullptr}},
                       1,
                       {"@SAMPLE:points.sym is a point-symbol file, not a pattern file\n"},
                       false},
        // The technician's slip: the two subgraph files swapped.
        VerdictCliCase{"PointsAndPatternsSwapped",
                       {{"--points", "SAMPLE:patterns.pat", nullptr},
                        {"--patterns", "SAMPLE:points.sym", nullptr},
                        {"--lines", "SAMPLE:lines.lin", nullptr}},
                       1,
                       {"@SAMPLE:patterns.pat is a pattern file, not a point-symbol file\n",
                        "@SAMPLE:points.sym is a point-symbol file, not a pattern file\n"},
                       false},
        // Bytes sound in both layouts convert as the kind given.
        VerdictCliCase{"AmbiguousBytesAsPoints",
                       {{"--points", "both.sym", [](const std::string& p) { WriteBytes(p, AmbiguousBytes()); }}},
                       0,
                       {"saved 1 symbol to "},
                       true},
        VerdictCliCase{"AmbiguousBytesAsPatterns",
                       {{"--patterns", "both.pat", [](const std::string& p) { WriteBytes(p, AmbiguousBytes()); }}},
                       0,
                       {"saved 1 symbol to "},
                       true},
        VerdictCliCase{"TheLibraryAsAnInput",
                       {{"--points", "old.lib", Library}},
                       1,
                       {"@old.lib is a markweave library, not an old file\n"},
                       false},
        VerdictCliCase{"AnIndexFileAsAnInput",
                       {{"--patterns", "old.idx",
                         [](const std::string& p) { WriteText(p, ComposeIndexLine(1, 1, 1) + ComposeTrailer(3)); }}},
                       1,
                       {"@old.idx is a symbol index file, not an old file\n"},
                       false},
        VerdictCliCase{"TextAsAnInput",
                       {{"--lines", "notes.txt", [](const std::string& p) { WriteText(p, "a note\nof two lines\n"); }}},
                       1,
                       {"@notes.txt is a text file, not an old file\n"},
                       false},
        VerdictCliCase{"RandomBytes",
                       {{"--points", "noise.bin", Random}},
                       1,
                       {"@noise.bin is not an old library file"},
                       false},
        VerdictCliCase{"AGoodInputThenARefusedOne",
                       {{"--points", "a.sym", OnePoint}, {"--lines", "b.sym", OnePoint}},
                       1,
                       {"@b.sym is not a line-style file"},
                       false},
        VerdictCliCase{"AnInputWithOneEmptyRecord",
                       {{"--points", "a.sym", OnePoint}, {"--points", "e.sym", OneEmptyRecord}},
                       0,
                       {"warning: @e.sym holds nothing to convert: its one record is unused or has no elements\n",
                        "saved 1 symbol to "},
                       true},
        VerdictCliCase{"ASecondLineStyleFileWhoseOnlySubStyleIsRefused",
                       {{"--lines", "a.lin", TwoSegments}, {"--lines", "b.lin", OneSegment}},
                       0,
                       {"warning: @b.lin: the library refused 1 symbols", "saved 2 symbols to "},
                       true},
        VerdictCliCase{"StylesWithoutSubStyles",
                       {{"--lines", "a.lin", TwoSegments}, {"--lines", "n.lin", StylesWithoutSubStyles}},
                       0,
                       {"warning: @n.lin holds nothing to convert: its 3 styles and sub-styles have no sub-styles or "
                        "no elements\n"},
                       true}),
    [](const auto& row) { return std::string(row.param.name); });

// The swapped run over an existing pair, with --force: it fails before
// anything is written, and the earlier library and index file stay byte for
// byte.
TEST(ConvertVerdictTest, SwappedInputsLeaveAnEarlierPairAsItWas) {
    TempDir dir;
    const std::string samples = std::string(MW_SAMPLES_DIR) + "/";
    const std::string lib = dir.File("new.lib"), idx = dir.File("new.idx");
    // Makes the earlier pair from the same three samples in their right places. Without it the
    // comparison at the end would have nothing to compare, so a failure stops the test.
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", samples + "points.sym", "--patterns",
                      samples + "patterns.pat", "--lines", samples + "lines.lin", "--quiet"})
                  .code,
              0);
    const std::vector<uint8_t> libBefore = ReadBytes(lib), idxBefore = ReadBytes(idx);
    // Two empty vectors would compare equal below and prove nothing.
    ASSERT_FALSE(libBefore.empty());
    ASSERT_FALSE(idxBefore.empty());
    // With --force the existing outputs are no reason to refuse, so the run gets as far as judging
    // its inputs. Points and patterns are swapped; the line styles are right.
    const CliResult r = RunCli({"convert", "--out", lib, "--index", idx, "--force",
                                "--points", samples + "patterns.pat", "--patterns", samples + "points.sym",
                                "--lines", samples + "lines.lin"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("is a pattern file, not a point-symbol file"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(lib), libBefore);
    EXPECT_EQ(ReadBytes(idx), idxBefore);
    // Nothing else is left in the folder (a temporary file, a backup).
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.idx", "new.lib"}));
}

// inspect --summary states the verdict that convert applies, in its words,
// fails where convert fails, and counts what convert converts and skips, by
// reason: every sample and verdict fixture, given as every kind, with and
// without --accept-damaged.
TEST(ConvertVerdictTest, InspectSummaryAgreesWithConvert) {
    TempDir dir;
    const std::string samples = std::string(MW_SAMPLES_DIR) + "/";
    std::vector<std::string> files = {samples + "points.sym", samples + "patterns.pat", samples + "lines.lin"};
    // Adds the path to the list first and then writes the file there, so whatever is made also
    // joins the runs below.
    const auto make = [&](const std::string& name, const std::function<void(const std::string&)>& write) {
        files.push_back(dir.File(name));
        write(files.back());
    };
    make("notes.txt", [](const std::string& p) { WriteText(p, "# notes\n\nOld symbol libraries, and how to read them.\n"); });
    make("old.lib", Library);
    make("noise.bin", Random);
    make("e.sym", OneEmptyRecord);
    make("one.byte", [](const std::string& p) { WriteBytes(p, std::vector<uint8_t>{7}); });
    make("both.sym", [](const std::string& p) { WriteBytes(p, AmbiguousBytes()); });
    make("far.sym", [](const std::string& p) {
        // The two extra entries are pushed on by hand after the file is composed, so no records
        // are added with them.
        SgFile f = SgFileOf(false, {Area(1, 1)});
        f.entries.push_back({-1, 900000});
        f.entries.push_back({-1, 900001});
        WriteSubgraphFile(p, f);
    });
    make("styles.lin", TwoSegments);

    // Counts the refused combinations, so that the bounds at the end can tell whether the table
    // still holds both outcomes.
    int refusals = 0;
    for (const std::string& file : files)
        for (const char* kind : {"--points", "--patterns", "--lines"})
            for (const bool accept : {false, true}) {
                const std::string what = file + " " + kind + (accept ? " --accept-damaged" : "");
                // A new folder for each combination, because convert runs here without --force and
                // would refuse an n.lib left by the one before.
                TempDir run;
                std::vector<std::string> conv = {"convert", "--out", run.File("n.lib"), "--report", run.File("r.json"),
                                                 kind, file};
                std::vector<std::string> insp = {"inspect", kind, file, "--summary"};
                // Both commands must get the flag, or their verdicts would not be comparable.
                if (accept) {
                    conv.push_back("--accept-damaged");
                    insp.push_back("--accept-damaged");
                }
                const CliResult c = RunCli(conv), i = RunCli(insp);
                // Everything below relies on the two codes being equal, so a difference ends the
                // test.
                ASSERT_EQ(i.code, c.code) << what << "\n" << c.err << i.err;
                // Parsed after refused runs as well: convert has to write its report even when it
                // saves no library.
                const nlohmann::json report = nlohmann::json::parse(ReadText(run.File("r.json")));
                // Each run has one input, so its entry is the first. The JSON values are const,
                // and nlohmann's const operator[] needs the key to exist.
                const nlohmann::json& in = report["inputs"][0];
                const nlohmann::json head = nlohmann::json::parse(i.out);
                EXPECT_EQ(head["state"], in["state"]) << what;
                EXPECT_EQ(head["verdict"], in["verdict"]) << what;
                EXPECT_EQ(head["verdict_text"], in["verdict_text"]) << what;
                // (A file too short for its slot count: inspect's 0, the report's -1.)
                if (in["state"] != "too-short") {
                    EXPECT_EQ(head["slot_count"], in["slot_count"]) << what;
                }
                const nlohmann::json& counts = head["counts"];
                EXPECT_EQ(counts["records"], in["counts"]["visited"]) << what;
                // inspect is given no library to save into, so it counts a symbol as converting
                // even if the library then refuses it. With 0 committed and 1 refused in the
                // report, inspect must say 1.
                EXPECT_EQ(counts["converts"].get<int>(),
                          in["counts"]["committed"].get<int>() + in["counts"]["refused"].get<int>())
                    << what;
                EXPECT_EQ(counts["skipped"], in["counts"]["skipped"]) << what;
                // Rebuilt from the report's single records, so inspect's tally is checked against
                // the records themselves and not against another total. The skip code is read only
                // where the status is "skipped".
                std::map<std::string, int> byReason;
                for (const nlohmann::json& r : in["records"])
                    if (r["status"] == "skipped") ++byReason[r["skip"]["code"].get<std::string>()];
                using Tally = std::map<std::string, int>;
                EXPECT_EQ(counts["skipped_by_reason"].get<Tally>(), byReason) << what;
                if (std::string(kind) == "--lines") {
                    EXPECT_EQ(counts["styles"], in["counts"]["styles"]) << what;
                    EXPECT_EQ(counts["styles_cut"], in["counts"]["styles_cut"]) << what;
                }
                if (i.code == 0) continue;
                // The refusal in convert's words.
                ++refusals;
                // The two commands differ in their own name at the start. That is cut off, and all
                // the rest of inspect's error output must stand in one piece after convert's name.
                const std::string prefix = "markweave inspect: ";
                // Checks that the text begins with the prefix; the substr below relies on it.
                ASSERT_EQ(i.err.rfind(prefix, 0), 0u) << i.err;
                EXPECT_NE(c.err.find("markweave convert: " + i.err.substr(prefix.size())), std::string::npos)
                    << what << "\n" << c.err << i.err;
            }
    // The table holds refusals of every kind, and files that convert.
    EXPECT_GT(refusals, 30);
    // There are 11 files, 3 kinds and 2 settings of the flag, 66 combinations in all. Staying
    // below 66 means at least one of them converted.
    EXPECT_LT(refusals, 3 * 2 * static_cast<int>(files.size()));
}

}  // namespace
