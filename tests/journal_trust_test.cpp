// Journals that are not a killed run's own (converter/Commit.h): planted
// beside a library by someone else or by the user's mistake, another user's,
// one whose files got their numbers again since, or one that a power cut
// left as zeros. Recovery acts only on files that it proves the killed run's:
// each case shows the files kept, byte for byte, and the journal refused
// with its reason, or removed where it names nothing.
#include "converter/Commit.h"
#include "platform/Faults.h"
#include "platform/Files.h"
#include "platform/LeftBehind.h"
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"
#include "tools/markweave/Cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// Every file and link under `top`, by its path from it: a file's bytes, a
// link's target.
std::map<std::string, std::string> Tree(const std::string& top) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(PathOf(top))) {
        const std::string name = e.path().lexically_relative(PathOf(top)).generic_string();
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).generic_string();
        else if (e.is_regular_file()) {
            const std::vector<uint8_t> bytes = ReadBytes(e.path().string());
            out[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return out;
}

// The identity of the file at `path` as someone who can look at it makes
// one up: its device and number, a birth time that is not its own.
mwcommit::Identity MadeUp(const std::string& path) {
    mwcommit::Identity id = mwcommit::IdentityOf(path);
    id.birth += 1;
    return id;
}

// A library and its index file in <top>/a/b/lib, its input beside them, and
// files of the user's that a planted journal names: <top>/v/secret.txt, the
// user's report lib/r.json, a link lib/link.txt to the secret, and a file
// named exactly as the library's backups are (`backup`). Names are made as
// the file layer makes them (FreeNameBeside), so that recovery takes each
// planted journal for one.
struct Planted {
    TempDir top;
    std::string folder = top.File("a/b/lib");
    std::string lib = Path("m.lib"), idx = Path("m.idx"), points = Path("p.sym");
    std::string secret = top.File("v/secret.txt");
    std::string backup = mwfs::FreeNameBeside(lib, mwfs::kBackupMarker);
    std::string BackupName() const { return mwfs::NameOf(backup); }
    std::string Path(const std::string& name) const { return (PathOf(folder) / PathOf(name)).string(); }

    Planted() {
        fs::create_directories(PathOf(folder));
        fs::create_directories(PathOf(top.File("v")));
        WriteSubgraphFile(points, SgFileOf(false, {Area(1, 1), Area(2, 1)}));
        const CliResult r = RunCli({"convert", "--out", lib, "--index", idx, "--points", points});
        EXPECT_EQ(r.code, 0) << r.err;
        WriteText(secret, "the user's secret");
        WriteText(Path("r.json"), "the user's own report");
        WriteText(backup, "named like a backup");
#if !defined(_WIN32)
        fs::create_symlink(PathOf(secret), PathOf(Path("link.txt")));
#endif
    }
    // Writes `journal` beside the library, its owner's alone.
    std::string Plant(const mwcommit::Journal& journal) const {
        const std::string path = mwfs::FreeNameBeside(lib, mwfs::kJournalMarker);
        WriteText(path, mwcommit::EncodeJournal(journal));
        fs::permissions(PathOf(path), fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    // A run on the library that fails after its recovery: a point-symbol
    // file is no line-style file, so it writes nothing itself.
    CliResult Run() const { return RunCli({"convert", "--force", "--out", lib, "--index", idx, "--lines", points}); }
};

struct PlantedCase {
    const char* name;
    // The path of the user's file that the journal names as the killed
    // run's new report, as the journal holds it.
    std::string (*named)(const Planted&);
    std::string (*file)(const Planted&);  // that file, as the test reaches it
};

class PlantedJournalTest : public ::testing::TestWithParam<PlantedCase> {};

// Journals naming a user's file as the new report that the killed run
// made (where nothing was before) with a made-up identity, the library as
// put in by the run, and the index file as not yet in place: judged on
// names and numbers, the report would be removed and the library's backup
// (a file of the user's named like one) renamed over the library.
TEST_P(PlantedJournalTest, TouchesNoFileOfTheUsers) {
    const PlantedCase& c = GetParam();
    Planted p;
#if defined(_WIN32)
    if (std::string(c.name) == "ALink") GTEST_SKIP() << "links of Linux";
#endif
    const std::string victim = c.file(p);
    for (const bool birthKnown : {false, true}) {
        mwcommit::JournalFile lib{'L', "m.lib", MadeUp(p.backup), MadeUp(p.lib), p.BackupName(), {}};
        mwcommit::JournalFile report{'R', c.named(p), {}, MadeUp(victim), "", {}};
        mwcommit::JournalFile idx{'I', "m.idx", mwcommit::IdentityOf(p.idx), MadeUp(p.idx), "", {}};
        if (!birthKnown) {  // the identities that a journal held before birth times
            lib.after.birth = report.after.birth = idx.after.birth = 0;
            lib.before.birth = 0;
        }
        const std::string journal = p.Plant(mwcommit::Journal{{lib, report, idx}});
        std::map<std::string, std::string> before = Tree(p.top.Path());
        const CliResult r = p.Run();
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(Has(r.err, "could not be finished")) << r.err;
        EXPECT_EQ(Tree(p.top.Path()), before) << "a file changed or went: " << r.err;
        fs::remove(PathOf(journal));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedJournalTest,
    ::testing::Values(
        PlantedCase{"APathFromTheRoot", [](const Planted& p) { return fs::absolute(PathOf(p.secret)).string(); },
                    [](const Planted& p) { return p.secret; }},
        PlantedCase{"UpTwoFolders", [](const Planted&) { return std::string("../../../v/secret.txt"); },
                    [](const Planted& p) { return p.secret; }},
        PlantedCase{"ALink", [](const Planted&) { return std::string("link.txt"); },
                    [](const Planted& p) { return p.Path("link.txt"); }},
        PlantedCase{"TheUsersReport", [](const Planted&) { return std::string("r.json"); },
                    [](const Planted& p) { return p.Path("r.json"); }},
        PlantedCase{"TheLibraryItself", [](const Planted&) { return std::string("m.lib"); },
                    [](const Planted& p) { return p.lib; }}),
    [](const auto& row) { return std::string(row.param.name); });

// A journal whose library is as it was before the run: the run put nothing
// in (the library goes first), so no other file it names is touched, the
// user's report included, whatever its identity; the journal goes.
TEST(PlantedJournalTest, ALibraryAsItWasTellsThatNothingWentIn) {
    Planted p;
    fs::remove(PathOf(p.backup));  // named as the file layer names backups: no file of the user's
    mwcommit::JournalFile lib{'L', "m.lib", mwcommit::IdentityOf(p.lib), MadeUp(p.lib), "", {}};
    mwcommit::JournalFile report{'R', "r.json", {}, mwcommit::IdentityOf(p.Path("r.json")), "", {}};
    mwcommit::JournalFile idx{'I', "m.idx", mwcommit::IdentityOf(p.idx), MadeUp(p.idx), "", {}};
    const std::string journal = p.Plant(mwcommit::Journal{{lib, report, idx}});
    std::map<std::string, std::string> before = Tree(p.top.Path());
    before.erase(PathOf(journal).lexically_relative(PathOf(p.top.Path())).generic_string());
    const CliResult r = p.Run();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_FALSE(Has(r.err, "was killed after it saved the library")) << r.err;
    EXPECT_EQ(Tree(p.top.Path()), before) << r.err;
}

#if !defined(_WIN32)

// Another user's journal in a shared folder that anyone may write (sticky,
// as /tmp), naming root's private file in a folder of root's, with every
// identity right: root's run takes nothing from it. And a journal of the
// user's own that others may write is no better.
TEST(PlantedJournalTest, AnotherUsersJournalOrOneThatOthersMayWriteIsNotTaken) {
    struct Row {
        const char* name;
        bool asNobody;
        fs::perms mode;
    };
    for (const Row row : {Row{"another user's", true, fs::perms::owner_read | fs::perms::owner_write},
                          Row{"writable by all", false, fs::perms::all}}) {
        if (row.asNobody && !RunningAsRoot()) continue;  // only root can give a file away
        TempDir top;
        const std::string shared = top.File("shared");
        fs::create_directories(PathOf(shared + "/home"));
        fs::permissions(PathOf(shared), fs::perms::all | fs::perms::sticky_bit);
        const std::string lib = shared + "/m.lib", idx = shared + "/m.idx", points = shared + "/p.sym";
        const std::string secret = shared + "/home/private.conf";
        WriteSubgraphFile(points, SgFileOf(false, {Area(1, 1)}));
        ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", points}).code, 0);
        WriteText(secret, "root's private settings");
        fs::permissions(PathOf(secret), fs::perms::owner_read | fs::perms::owner_write);
        const std::string planted = mwfs::FreeNameBeside(lib, mwfs::kBackupMarker);
        WriteText(planted, "not a library");
        // As the owner of a killed run that put in the library and the
        // report and not yet the index file would have written it.
        mwcommit::JournalFile l{'L', "m.lib", mwcommit::IdentityOf(planted), mwcommit::IdentityOf(lib),
                                mwfs::NameOf(planted), {}};
        mwcommit::JournalFile r{'R', "home/private.conf", {}, mwcommit::IdentityOf(secret), "", {}};
        mwcommit::JournalFile i{'I', "m.idx", mwcommit::IdentityOf(idx), MadeUp(idx), "", {}};
        const std::string journal = mwfs::FreeNameBeside(lib, mwfs::kJournalMarker);
        WriteText(journal, mwcommit::EncodeJournal(mwcommit::Journal{{l, r, i}}));
        fs::permissions(PathOf(journal), row.mode);
        if (row.asNobody) {
            ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }
        const std::map<std::string, std::string> before = Tree(top.Path());
        const CliResult run = RunCli({"convert", "--force", "--out", lib, "--index", idx, "--lines", points});
        EXPECT_EQ(run.code, 1) << row.name << ": " << run.err;
        EXPECT_TRUE(Has(run.err, row.asNobody ? "is not taken (it belongs to another user)"
                                              : "is not taken (others than its owner may write it)"))
            << row.name << ": " << run.err;
        EXPECT_EQ(Tree(top.Path()), before) << row.name << ": " << run.err;
    }
}

// Runs the command line in a child process, which `prepare` arms; its exit
// status, or -1 where it did not exit.
template <class Prepare>
int InChild(const std::vector<std::string>& args, Prepare prepare) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        std::vector<const char*> argv = {"markweave"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        ::_exit(RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, err));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run killed after its journal was written (at its first second name:
// the earlier library's backup), then unrelated runs that write the same
// report, each clearing the killed run's temporary report and taking a file
// number that the system gives again at once: the report there is not the
// killed run's new one, whatever its number. The library is the earlier
// one, so the killed run put nothing in: nothing it names is touched.
TEST(KilledJournalTest, AReportWrittenSinceUnderAReusedNumberIsKept) {
    Planted p;
    const std::string report = p.Path("r.json");
    fs::remove(PathOf(report));
    const std::map<std::string, std::string> pair = {{"lib", Tree(p.folder)["m.lib"]}, {"idx", Tree(p.folder)["m.idx"]}};
    ASSERT_EQ(InChild({"convert", "--force", "--out", p.lib, "--index", p.idx, "--report", report, "--points", p.points},
                      [] { mwfault::CrashAt(mwfault::kLink, 1); }),
              mwfault::kCrashStatus);
    uint64_t killedNumber = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(PathOf(p.folder)))
        if (e.path().filename().string().rfind(".r.json.mw-", 0) == 0) killedNumber = mwcommit::IdentityOf(e.path().string()).node;
    ASSERT_NE(killedNumber, 0u) << "the killed run's temporary report";
    bool reused = false;
    for (int i = 0; i < 3; ++i) {
        const CliResult r = RunCli({"convert", "--force", "--out", p.Path("u.lib"), "--report", report, "--points", p.points});
        ASSERT_EQ(r.code, 0) << r.err;
        reused = reused || mwcommit::IdentityOf(report).node == killedNumber;
    }
    const std::string unrelated = ReadText(report);
    const CliResult r = p.Run();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_FALSE(Has(r.err, "was killed after it saved the library")) << r.err;
    EXPECT_TRUE(Exists(report)) << r.err << (reused ? " (its number was the killed run's)" : "");
    if (Exists(report)) {
        EXPECT_EQ(ReadText(report), unrelated);
    }
    std::map<std::string, std::string> now = Tree(p.folder);
    EXPECT_EQ(now["m.lib"], pair.at("lib"));
    EXPECT_EQ(now["m.idx"], pair.at("idx"));
    for (const auto& [name, bytes] : now) EXPECT_EQ(name.find(".m.lib.mwpairs-"), std::string::npos) << name;
    ASSERT_EQ(RunCli({"convert", "--force", "--out", p.lib, "--index", p.idx, "--points", p.points}).code, 0);
}

#endif

// What a power cut leaves of a journal that was written and not yet flushed,
// or of one just made: zeros where its text was, or nothing, with the bits it
// was made with. It was not on the disk, so nothing it names was made yet:
// the next run removes it without a word, and no later run speaks of it. One
// that others may write and that holds a journal's text is not taken.
struct ZerosCase {
    const char* name;
    std::string text;
    fs::perms mode;
    bool removed;
};

class NeverFlushedJournalTest : public ::testing::TestWithParam<ZerosCase> {};

TEST_P(NeverFlushedJournalTest, IsRemovedWhenItNamesNothing) {
    const ZerosCase& c = GetParam();
    Planted p;
    const std::string journal = mwfs::FreeNameBeside(p.lib, mwfs::kJournalMarker);
    WriteText(journal, c.text);
    fs::permissions(PathOf(journal), c.mode);
    const std::map<std::string, std::string> before = Tree(p.folder);
    CliResult r = RunCli({"convert", "--force", "--out", p.lib, "--index", p.idx, "--points", p.points});
    EXPECT_EQ(Exists(journal), !c.removed) << r.err;
    EXPECT_EQ(Has(r.err, "journal"), !c.removed) << r.err;
    if (c.removed) {
        EXPECT_EQ(r.code, 0) << r.err;
        r = RunCli({"convert", "--force", "--out", p.lib, "--index", p.idx, "--points", p.points});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(Has(r.err, "journal")) << r.err;
    } else {
        std::map<std::string, std::string> now = Tree(p.folder);
        EXPECT_EQ(now["m.lib"], before.at("m.lib"));
    }
}

const fs::perms kOwn = fs::perms::owner_read | fs::perms::owner_write;
const std::string kBegun = "markweave journal 2\nfile L 1 2049 77 5 1 2049 78 6 5:m.lib 0:\nfile I ";

INSTANTIATE_TEST_SUITE_P(
    Rows, NeverFlushedJournalTest,
    ::testing::Values(ZerosCase{"AllZeros", std::string(4096, '\0'), kOwn, true},
                      ZerosCase{"Nothing", "", kOwn, true},
                      ZerosCase{"ABeginningThenZeros", kBegun + std::string(300, '\0'), kOwn, true}
#if !defined(_WIN32)
                      ,
                      ZerosCase{"NothingAndOthersMayWrite", "", fs::perms::all, true},
                      ZerosCase{"ZerosAndOthersMayWrite", std::string(512, '\0'), kOwn | fs::perms::group_write, true},
                      ZerosCase{"ABeginningAndOthersMayWrite", kBegun, fs::perms::all, false}
#endif
                      ),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
