// File names and path spellings through the whole tool, and the reasons the
// platform layers give when a file does not open.
//
// A migration with every kind of path (inputs, --out, --index, then dump and
// lookup) under an unusual name or spelling must give exactly what the same
// migration gives under plain names: the same index bytes, the same dump,
// the same answers. On Windows the tests run with the tool's manifest (UTF-8
// process code page), so the names reach the library's char* calls as they
// reach them in markweave.exe.
#include "Markweave.h"
#include "oldfile/OldFile.h"
#include "platform/Files.h"
#include "orvane/OsFile.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The five files of one migration.
struct MigrationPaths {
    std::string points, patterns, lines, lib, idx;
};

MigrationPaths PathsIn(const TempDir& dir, const std::string& stem) {
    return {dir.File(stem + ".sym"), dir.File(stem + ".pat"), dir.File(stem + ".lin"), dir.File(stem + ".lib"),
            dir.File(stem + ".idx")};
}

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// Two point symbols, one pattern, two line sub-styles.
void WriteInputs(const MigrationPaths& p) {
    WriteSubgraphFile(p.points, SgFileOf(false, {Area(1, 1), Area(2, 1)}));
    WriteSubgraphFile(p.patterns, SgFileOf(true, {Area(0.5f, 0.5f)}));
    LsBlob segment;
    segment.elems = {LsElem{0, 1, 0, 0}};
    segment.floats = {0.0f, 5000.0f, 1.0f, 5000.0f};
    LineStyleFile lines;
    lines.styles.resize(1);
    lines.styles[0].subs = {LsSub{segment, {}, {}}, LsSub{segment, {}, {}}};
    lines.Write(p.lines);
}

// What a migration gives: the index bytes, the dump, a few answers.
struct Outcome {
    int convert = -1, dump = -1;
    std::string errors, index, json;
    std::vector<std::string> answers;
};

Outcome Migrate(const MigrationPaths& p) {
    Outcome o;
    CliResult c = RunCli({"convert", "--out", p.lib, "--index", p.idx, "--lib-id", "5", "--quiet", "--points",
                          p.points, "--patterns", p.patterns, "--lines", p.lines});
    o.convert = c.code;
    // --quiet leaves the closing line alone; it must name the paths as given.
    const std::string closing = "markweave convert: saved 5 symbols to " + p.lib + " (index " + p.idx + ", library id 5)\n";
    o.errors = c.err == closing ? std::string() : c.err;
    CliResult d = RunCli({"dump", p.lib});
    o.dump = d.code;
    o.errors += d.err;
    o.json = d.out;
    for (std::vector<std::string> q : std::vector<std::vector<std::string>>{
             {"new", "point", "2"}, {"old", "pattern", "3"}, {"new", "line", "1", "1"}, {"libid"}}) {
        q.insert(q.begin(), {"lookup", p.idx});
        CliResult l = RunCli(q);
        o.answers.push_back(std::to_string(l.code) + ":" + l.out);
        o.errors += l.err;
    }
    o.index = ReadText(p.idx);
    return o;
}

// The same migration under plain names in a folder of its own.
const Outcome& Reference() {
    static const Outcome reference = [] {
        TempDir dir;
        const MigrationPaths p = PathsIn(dir, "plain");
        WriteInputs(p);
        return Migrate(p);
    }();
    return reference;
}

void ExpectSameAsReference(const Outcome& o) {
    const Outcome& want = Reference();
    ASSERT_EQ(want.convert, 0) << want.errors;
    ASSERT_EQ(want.index, "1 1 1\r\n1 2 2\r\n2 1 3\r\n3 1 0 0\r\n3 1 1 4\r\nLibID: 5");
    ASSERT_EQ(want.answers, (std::vector<std::string>{"0:2\n", "0:1\n", "0:4\n", "0:5\n"}));
    EXPECT_EQ(o.convert, 0) << o.errors;
    EXPECT_EQ(o.dump, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(o.index, want.index);
    EXPECT_EQ(o.json, want.json);
    EXPECT_EQ(o.answers, want.answers);
}

// --- File names -------------------------------------------------------------

struct NameCase {
    const char* name;
    const char* folder;  // a folder inside the test's folder, or empty
    const char* stem;    // the files' name before the extension
};

class CliFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CliFileNameTest, MigratesDumpsAndLooksUpAsUnderPlainNames) {
    TempDir dir;
    const std::string folder = GetParam().folder;
    if (!folder.empty()) MakeFolder(dir.File(folder));
    const MigrationPaths p = PathsIn(dir, (folder.empty() ? "" : folder + "/") + GetParam().stem);
    WriteInputs(p);
    ExpectSameAsReference(Migrate(p));
    // Under its own name, not one cut or mangled on the way.
    EXPECT_TRUE(Exists(p.lib));
    EXPECT_TRUE(Exists(p.idx));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliFileNameTest,
    ::testing::Values(NameCase{"Chinese", "", "符号库"}, NameCase{"Spaces", "", "old symbol library"},
                      NameCase{"ChineseWithSpaces", "", "新 符号 库"},
                      NameCase{"InAChineseFolderWithSpaces", "旧 文件 夹", "点 符号"},
                      NameCase{"Accented", "", "bibliothèque des symboles"},
                      NameCase{"BeyondTheBasicPlane", "", "符号𝄞"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Path spellings ---------------------------------------------------------

struct SpellingCase {
    const char* name;
    std::string (*spell)(const std::string& path);
};

class CliPathSpellingTest : public ::testing::TestWithParam<SpellingCase> {
protected:
    // In the current folder, so that a path from the root of the current
    // drive reaches it on Windows too.
    TempDir m_dir{std::filesystem::current_path()};
};

TEST_P(CliPathSpellingTest, IsTakenAsAPath) {
    const MigrationPaths plain = PathsIn(m_dir, "spelled");
    WriteInputs(plain);
    const auto spell = GetParam().spell;
    const MigrationPaths p{spell(plain.points), spell(plain.patterns), spell(plain.lines), spell(plain.lib),
                           spell(plain.idx)};
    ExpectSameAsReference(Migrate(p));
}

TEST_P(CliPathSpellingTest, OfAMissingFileIsReportedAsMissing) {
    const std::string lib = GetParam().spell(m_dir.File("missing.lib"));
    const std::string idx = GetParam().spell(m_dir.File("missing.idx"));
    CliResult d = RunCli({"dump", lib});
    EXPECT_EQ(d.code, 1);
    EXPECT_EQ(d.err, "markweave dump: " + lib + ": cannot open: " + MissingFileText() + "\n");
    CliResult l = RunCli({"lookup", idx, "new", "point", "1"});
    EXPECT_EQ(l.code, 1);
    EXPECT_EQ(l.err, "markweave lookup: cannot open the index file " + idx + ": " + MissingFileText() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, CliPathSpellingTest,
    ::testing::Values(SpellingCase{"AsTheSystemGivesIt", [](const std::string& p) { return p; }},
                      SpellingCase{"FromTheRoot", &RootRelative},
                      SpellingCase{"WithForwardSlashes",
                                   [](const std::string& p) { return PathOf(p).generic_string(); }}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Reasons ----------------------------------------------------------------

struct ReasonCase {
    const char* name;
    // The reason the call gives for the file `name` in the folder.
    std::function<std::string(const TempDir& dir)> reason;
    std::function<std::string()> want;
};

std::string OldFileReason(const std::string& path) {
    std::string reason;
    OldFiles files;
    HFILE h = files.Open(path.c_str(), &reason);
    files.Close(h);
    return h == HFILE_ERROR ? reason : "(opened)";
}

std::string SharedReadReason(const std::string& path) {
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path, mwfs::Hold::Shared);
    return f ? "(opened)" : f.Reason();
}

std::string ComponentReadReason(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    return orvane::ReadWholeFile(path, bytes, error) ? "(read)" : error;
}

std::string Text(const char* s) { return s; }

class ReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, IsTheSystemsText) {
    TempDir dir;
    WriteText(dir.File("there.idx"), "LibID: 1");
    EXPECT_EQ(GetParam().reason(dir), GetParam().want());
    // Asking why never touches a file that is there, nor leaves one behind.
    EXPECT_EQ(ReadText(dir.File("there.idx")), "LibID: 1");
    EXPECT_FALSE(Exists(dir.File("missing.idx")));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReasonTest,
    ::testing::Values(
        ReasonCase{"OldFileMissing", [](const TempDir& d) { return OldFileReason(d.File("missing.idx")); },
                   &MissingFileText},
        ReasonCase{"OldFileFolder", [](const TempDir& d) { return OldFileReason(d.Path()); },
                   [] { return Text("not a regular file"); }},
        ReasonCase{"ComponentReadMissing", [](const TempDir& d) { return ComponentReadReason(d.File("missing.idx")); },
                   [] { return "cannot open: " + MissingFileText(); }},
        ReasonCase{"SharedReadMissing", [](const TempDir& d) { return SharedReadReason(d.File("missing.idx")); },
                   &MissingFileText},
        ReasonCase{"SharedReadFolder", [](const TempDir& d) { return SharedReadReason(d.Path()); },
                   [] { return Text("the path names a folder"); }},
        ReasonCase{"SharedReadOpens", [](const TempDir& d) { return SharedReadReason(d.File("there.idx")); },
                   [] { return Text("(opened)"); }},
        ReasonCase{"WritingInAMissingFolder",
                   [](const TempDir& d) { return mwfs::WhyCannotOpenForWriting(d.File("missing/x.idx")); },
                   [] { return Text("the folder does not exist"); }},
        ReasonCase{"WritingAFolder", [](const TempDir& d) { return mwfs::WhyCannotOpenForWriting(d.Path()); },
                   [] { return Text("the path names a folder"); }},
        ReasonCase{"WritingANewFile",
                   [](const TempDir& d) { return mwfs::WhyCannotOpenForWriting(d.File("missing.idx")); },
                   [] { return Text(""); }},
        ReasonCase{"WritingAnExistingFile",
                   [](const TempDir& d) { return mwfs::WhyCannotOpenForWriting(d.File("there.idx")); },
                   [] { return Text(""); }},
        ReasonCase{"WritingNoPath", [](const TempDir&) { return mwfs::WhyCannotOpenForWriting(""); },
                   [] { return Text("no path given"); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SystemErrorTextTest, IsWordsNotANumberAndANumberOnlyWhereTheSystemHasNoWords) {
    EXPECT_FALSE(MissingFileText().empty());
    EXPECT_FALSE(Has(MissingFileText(), "system error"));
    EXPECT_NE(MissingFileText().back(), '.');
    EXPECT_NE(MissingFileText().back(), '\n');
    EXPECT_EQ(mwfs::SystemErrorText(0x7ffffff0ul), "system error 2147483632");
}

TEST(HeldIndexFileTest, EveryReasonSaysAnotherProgramHoldsIt) {
    TempDir dir;
    const std::string idx = dir.File("held.idx");
    CStr lib(dir.File("holder.lib")), i(idx);
    CMarkweave holder(lib);
    ASSERT_EQ(holder.CreateIndexOfSym(i), 1);
    const std::string held = "another program holds it open";
    EXPECT_EQ(mwfs::WhyCannotOpenForWriting(idx).rfind(held, 0), 0u);
    EXPECT_EQ(SharedReadReason(idx).rfind(held, 0), 0u);
    CliResult r = RunCli({"lookup", idx, "libid"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "cannot open the index file " + idx + ": " + held)) << r.err;
    r = RunCli({"lookup", idx, "new", "point", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "cannot open the index file " + idx + ": " + held)) << r.err;
}

TEST(CliReasonTest, AnInputThatDoesNotOpenGivesTheSystemsText) {
    TempDir dir;
    for (const char* option : {"--points", "--patterns", "--lines"}) {
        const std::string missing = dir.File("missing.old");
        CliResult r = RunCli({"convert", "--out", dir.File("x.lib"), option, missing});
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_TRUE(Has(r.err, missing + ": ")) << r.err;
        EXPECT_TRUE(Has(r.err, "cannot open")) << r.err;
        EXPECT_TRUE(Has(r.err, MissingFileText() + "\n")) << r.err;
    }
}

// Two spellings of one file that does not exist yet are one file where the
// file system folds the case of names (Windows, letters beyond ASCII too),
// and two where it does not; names that differ otherwise are never one.
TEST(FileKeyTest, SpellingsOfANewFileAreOneWhereNamesFoldCase) {
    TempDir dir;
    WriteText(dir.File("probe.txt"), "x");
    const bool folds = mwfs::Exists(dir.File("PROBE.TXT"));
    struct Case {
        const char* a;
        const char* b;
        bool sameWhereFolded;
    };
    for (const Case& c : {Case{"new.lib", "NEW.LIB", true}, Case{"\xc3\x84rger.lib", "\xc3\xa4rger.lib", true},
                          Case{"\xce\xa3igma.idx", "\xcf\x83igma.idx", true}, Case{"a.lib", "b.lib", false}}) {
        const bool same = mwfs::SameFile(mwfs::KeyOf(dir.File(c.a)), mwfs::KeyOf(dir.File(c.b)));
        EXPECT_EQ(same, folds && c.sameWhereFolded) << c.a << " and " << c.b;
    }
}

}  // namespace
