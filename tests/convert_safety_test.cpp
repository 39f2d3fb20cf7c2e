// `markweave convert` cannot destroy a file: misuse is refused before
// anything is written, a failed run leaves every earlier file byte for byte
// as it was and no temporary file behind, and a failed save fails the run.
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include "platform/LeftBehind.h"
#include "subgraph/SubgraphReader.h"
#include "converter/Commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// Every file in the folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const TempDir& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.is_regular_file()) files[e.path().filename().string()] = ReadBytes(e.path().string());
    return files;
}

// A folder with old inputs and the library and index file of an earlier
// good run.
struct Workspace {
    TempDir dir;
    std::string points = dir.File("p.sym"), lines = dir.File("l.lin");
    std::string lib = dir.File("good.lib"), idx = dir.File("good.idx");
    Workspace() {
        WriteSubgraphFile(points, SgFileOf(false, {Area(1, 1), Area(2, 1)}));
        LineStyleFile f = SegmentStyles(1, 2);
        f.Write(lines);
        const CliResult r =
            RunCli({"convert", "--out", lib, "--index", idx, "--lib-id", "1", "--points", points, "--lines", lines});
        EXPECT_EQ(r.code, 0) << r.err;
    }
};

struct MisuseCase {
    const char* name;
    int code;
    const char* says;
    // The arguments after "convert"; P, L, LIB, IDX and D/ stand for the
    // workspace's paths.
    std::vector<std::string> args;
};

std::string Expand(const Workspace& w, const std::string& a) {
    if (a == "P") return w.points;
    if (a == "L") return w.lines;
    if (a == "LIB") return w.lib;
    if (a == "IDX") return w.idx;
    if (a.rfind("D/", 0) == 0) return w.dir.File(a.substr(2));
    return a;
}

class ConvertMisuseTest : public testing::TestWithParam<MisuseCase> {};

TEST_P(ConvertMisuseTest, LeavesEveryFileAsItWas) {
    Workspace w;
    fs::create_directory(w.dir.File("sub"));
    WriteBytes(w.dir.File("one.lin"), {7});
    const auto before = Snapshot(w.dir);
    std::vector<std::string> args = {"convert"};
    for (const std::string& a : GetParam().args) args.push_back(Expand(w, a));
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, GetParam().code) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(w.dir), before) << "a file changed, appeared or went: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertMisuseTest,
    testing::Values(
        MisuseCase{"OutIsTheInput", 2, "are the same file", {"--out", "P", "--points", "P"}},
        MisuseCase{"OutIsTheInputSpelledOtherwise", 2, "are the same file", {"--out", "D/sub/../p.sym", "--points", "P"}},
        MisuseCase{"IndexIsTheInput", 2, "are the same file", {"--out", "D/y.lib", "--index", "P", "--points", "P"}},
        MisuseCase{"IndexIsTheOut", 2, "are the same file", {"--out", "D/y.lib", "--index", "D/./y.lib", "--points", "P"}},
        MisuseCase{"IndexIsTheOutForced", 2, "are the same file", {"--force", "--out", "LIB", "--index", "LIB", "--points", "P"}},
        MisuseCase{"ReportIsAnInput", 2, "are the same file", {"--out", "D/y.lib", "--report", "L", "--lines", "L"}},
        MisuseCase{"OutExists", 2, "already exists; give --force", {"--out", "LIB", "--points", "P"}},
        MisuseCase{"IndexExists", 2, "already exists; give --force", {"--out", "D/y.lib", "--index", "IDX", "--points", "P"}},
        MisuseCase{"OutIsAFolder", 2, "not a plain file", {"--force", "--out", "D/sub", "--points", "P"}},
        MisuseCase{"MissingInputAfterAGoodOne", 1, "missing.lin: cannot open",
                   {"--force", "--out", "LIB", "--index", "IDX", "--lib-id", "1", "--points", "P", "--lines",
                    "D/missing.lin"}},
        MisuseCase{"OneByteLineStyleFile", 1, "one.lin: too short for an old library file (1 bytes",
                   {"--force", "--out", "LIB", "--index", "IDX", "--points", "P", "--lines", "D/one.lin"}},
        MisuseCase{"InputOfTheWrongKind", 1, "p.sym is not a line-style file; it reads as a point-symbol or pattern file",
                   {"--force", "--out", "LIB", "--index", "IDX", "--lines", "P"}},
        MisuseCase{"FolderAsInput", 1, "sub: cannot open", {"--force", "--out", "LIB", "--points", "D/sub"}},
        MisuseCase{"ReportInAFolderThatDoesNotExist", 1, "cannot write the report",
                   {"--force", "--out", "LIB", "--index", "IDX", "--lib-id", "8", "--points", "P", "--report",
                    "D/nodir/r.json"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A run clears what killed runs left beside its outputs, by the exact form
// of their names; an input so named is refused instead of removed.
TEST(ConvertSafetyTest, AnInputNamedLikeALeftBehindFileIsRefusedNotRemoved) {
    Workspace w;
    const std::vector<std::string> named = {LeftBehindPath(w.idx, mwfs::kTempMarker),
                                            LeftBehindPath(w.lib, mwfs::kBackupMarker),
                                            LeftBehindPath(w.lib, mwfs::kLibraryTempMarker)};
    for (const std::string& path : named) fs::copy_file(PathOf(w.points), PathOf(path));
    const auto before = Snapshot(w.dir);
    for (const std::string& path : named) {
        const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--points", path});
        EXPECT_EQ(r.code, 2) << path << ": " << r.err;
        EXPECT_NE(r.err.find("is named like a file that a killed run on good."), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(w.dir), before);
}

// What a run killed during its commit leaves, made here as the commit makes
// it (converter/Commit.h): the journal beside the library, the earlier
// library's backup, the new library in place or still under its temporary
// name, the new index file under its temporary name or in place. The next
// run on the library finishes or undoes it before anything else, so a
// failing next run leaves a pair that matches; where the files are not the
// ones the journal names, nothing is touched and the journal is kept.
enum class Killed { BeforeIndexRename, AfterIndexRename, FirstLibrary, BeforeSave, SecondNameIsALink, MovedInSince };

struct KilledCase {
    const char* name;
    Killed when;
};

class KilledRunTest : public testing::TestWithParam<KilledCase> {};

TEST_P(KilledRunTest, IsUndoneByTheNextRunOnlyWhenThePairDiffers) {
    const Killed when = GetParam().when;
#if defined(_WIN32)
    if (when == Killed::BeforeSave || when == Killed::SecondNameIsALink) GTEST_SKIP() << "links of Linux";
#endif
    Workspace w;
    const std::string other = w.dir.File("other.lib");
    ASSERT_EQ(RunCli({"convert", "--out", other, "--points", w.points}).code, 0);
    const auto newLibrary = ReadBytes(other);
    fs::remove(PathOf(other));
    const std::string victim = w.dir.File("victim.txt");
    WriteText(victim, "not a library");
    const bool first = when == Killed::FirstLibrary || when == Killed::MovedInSince;
    if (first) fs::remove(PathOf(w.lib));
    const auto before = Snapshot(w.dir);

    mwcommit::JournalFile lib{'L', "good.lib", mwcommit::IdentityOf(w.lib), {}, {}, {}};
    mwcommit::JournalFile idx{'I', "good.idx", mwcommit::IdentityOf(w.idx), {}, {}, {}};
    const std::string backup = LeftBehindPath(w.lib, mwfs::kBackupMarker);
    if (!first) lib.backup = fs::path(PathOf(backup)).filename().string();
    switch (when) {
        case Killed::BeforeSave: fs::create_hard_link(PathOf(w.lib), PathOf(backup)); break;
        case Killed::SecondNameIsALink: fs::create_symlink(PathOf(victim), PathOf(backup)); break;
        case Killed::FirstLibrary:
        case Killed::MovedInSince: break;
        default:
            fs::copy_file(PathOf(w.lib), PathOf(backup));
            lib.copy = mwcommit::IdentityOf(backup);  // a copy is named in the journal once it is made
            break;
    }
    // The new library, renamed over the earlier one unless the kill came first.
    const std::string libTemp = LeftBehindPath(w.lib, mwfs::kLibraryTempMarker);
    WriteBytes(libTemp, newLibrary);
    lib.after = mwcommit::IdentityOf(libTemp);
    const bool saved = when != Killed::BeforeSave && when != Killed::MovedInSince;
    if (saved) fs::rename(PathOf(libTemp), PathOf(w.lib));
    if (when == Killed::MovedInSince) WriteText(w.lib, "moved in since");
    const auto libraryAfterKill = ReadBytes(w.lib);
    const std::string indexTemp = LeftBehindPath(w.idx, mwfs::kTempMarker);
    WriteText(indexTemp, "1 1 1\r\n");
    idx.after = mwcommit::IdentityOf(indexTemp);
    if (when == Killed::AfterIndexRename) fs::rename(PathOf(indexTemp), PathOf(w.idx));
    const std::string journal = LeftBehindPath(w.lib, mwfs::kJournalMarker);
    WriteText(journal, mwcommit::EncodeJournal(mwcommit::Journal{{lib, idx}}));

    const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--lines", w.points});
    EXPECT_EQ(r.code, 1) << r.err;  // a point-symbol file is no line-style file: nothing is saved
    const bool undone = when == Killed::BeforeIndexRename || when == Killed::FirstLibrary;
    EXPECT_EQ(Has(r.err, "was killed after it saved the library and before its index file "), undone) << r.err;
    EXPECT_EQ(ReadText(victim), "not a library");
    const bool kept = when == Killed::SecondNameIsALink || when == Killed::MovedInSince;
    EXPECT_EQ(Exists(journal), kept) << r.err;
    if (kept) {
        EXPECT_TRUE(Has(r.err, "could not be finished")) << r.err;
        EXPECT_EQ(ReadBytes(w.lib), libraryAfterKill) << "nothing is touched";
    } else if (undone || when == Killed::BeforeSave) {
        EXPECT_EQ(Snapshot(w.dir), before) << "the pair that matches, and nothing left behind";
    } else {
        EXPECT_EQ(ReadBytes(w.lib), libraryAfterKill) << "nothing goes back";
        EXPECT_FALSE(Exists(backup));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledRunTest,
                         testing::Values(KilledCase{"BeforeTheIndexRename", Killed::BeforeIndexRename},
                                         KilledCase{"AfterTheIndexRename", Killed::AfterIndexRename},
                                         KilledCase{"WithoutAnEarlierLibrary", Killed::FirstLibrary},
                                         KilledCase{"BeforeTheSave", Killed::BeforeSave},
                                         KilledCase{"SecondNameIsALinkElsewhere", Killed::SecondNameIsALink},
                                         KilledCase{"AFileMovedInAtTheLibrarysNameSince", Killed::MovedInSince}),
                         [](const auto& row) { return std::string(row.param.name); });

#if !defined(_WIN32)
// An input that is a link to a file named like a left-behind one is that file.
TEST(ConvertSafetyTest, AnInputLinkedToALeftBehindNameIsRefusedToo) {
    Workspace w;
    const std::string backup = LeftBehindPath(w.lib, mwfs::kBackupMarker);
    fs::copy_file(w.points, backup);
    fs::create_symlink(PathOf(backup).filename(), w.dir.File("in.sym"));
    const auto before = Snapshot(w.dir);
    const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--points", w.dir.File("in.sym")});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("is named like a file that a killed run on good.lib"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(w.dir), before);
}
#endif

#if !defined(_WIN32)
TEST(ConvertSafetyTest, LinksToAnInputAreTheInput) {
    Workspace w;
    fs::create_symlink(w.points, w.dir.File("soft.lib"));
    fs::create_hard_link(w.points, w.dir.File("hard.idx"));
    const auto before = Snapshot(w.dir);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--out", w.dir.File("soft.lib")},
          std::vector<std::string>{"--out", w.dir.File("n.lib"), "--index", w.dir.File("hard.idx")}}) {
        std::vector<std::string> args = {"convert", "--force", "--points", w.points};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(w.dir), before);
}
#endif

TEST(ConvertSafetyTest, ForceReplacesBothOutputsOnlyWhenTheRunSucceeds) {
    Workspace w;
    const auto oldIdx = ReadText(w.idx);
    const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--lib-id", "2", "--points",
                                w.points});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(w.idx), "1 1 1\r\n1 2 2\r\nLibID: 2");
    EXPECT_NE(ReadText(w.idx), oldIdx);
    EXPECT_EQ(LoadLib(w.lib).size(), 2u);
    EXPECT_EQ(Snapshot(w.dir).size(), 4u) << "no temporary file left";
}

TEST(ConvertSafetyTest, FailedSaveOverAnExistingLibraryFailsAndKeepsBoth) {
    Workspace w;
    const auto before = Snapshot(w.dir);
    FileSizeLimit limit(60);  // the index lines fit, the library does not
    if (!limit.Active()) GTEST_SKIP() << "no file-size limit here";
    const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--lib-id", "1", "--points",
                                w.points});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(w.lib + ": the library was not saved: "), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(w.dir), before);
}

// The report is written after the save and before the index file goes in
// place: when it cannot be written, the earlier library goes back.
TEST(ConvertSafetyTest, FailedReportWriteFailsAndKeepsBoth) {
    Workspace w;
    const auto before = Snapshot(w.dir);
    const auto largest = std::max(fs::file_size(w.lib), fs::file_size(w.idx));
    {
        FileSizeLimit limit(static_cast<unsigned long>(largest + 64));  // the library and index fit, the report not
        if (!limit.Active()) GTEST_SKIP() << "no file-size limit here";
        const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--lib-id", "1",
                                    "--points", w.points, "--lines", w.lines, "--report", w.dir.File("r.json")});
        EXPECT_EQ(r.code, 1) << r.err;
        // The system's reason stands between the two.
        EXPECT_NE(r.err.find("cannot write the report " + w.dir.File("r.json") + ": write failed: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("; the earlier library was put back"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(w.dir), before);
}

TEST(ConvertSafetyTest, FailedIndexWriteFailsAndKeepsBoth) {
    Workspace w;
    SgFile many = SgFileOf(false, std::vector<SgRecord>(40, Area(1, 1)));
    WriteSubgraphFile(w.dir.File("many.sym"), many);
    const auto before = Snapshot(w.dir);
    {
        FileSizeLimit limit(100);  // a few index lines, not forty
        if (!limit.Active()) GTEST_SKIP() << "no file-size limit here";
        const CliResult r = RunCli({"convert", "--force", "--out", w.lib, "--index", w.idx, "--lib-id", "1",
                                    "--points", w.dir.File("many.sym")});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(w.idx + ": write failed"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(w.dir), before);
}

}  // namespace
