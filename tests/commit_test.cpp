// The commit of a migration's files (converter/Commit.h). Its journal
// reads back whatever the names hold and tells a journal cut by a kill from
// one that is no journal. A whole `convert` with an index file and a report,
// failing once at every call of the file layer, killed at every call, and
// killed at random moments (also in a folder whose name holds a line end),
// leaves the earlier library, index file and report, or the new ones, or a
// journal from which the next run repairs them; the next run then succeeds
// and nothing is left behind. The rows of the faults that a hostile pass
// found each show the file kept.
#include "platform/Faults.h"
#include "platform/Files.h"
#include "platform/LeftBehind.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"
#include "tools/markweave/Cli.h"
#include "converter/Commit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <climits>
#  include <fcntl.h>
#  include <signal.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- The journal ----

mwcommit::Journal JournalOf(const std::string& library, const std::string& index, const std::string& backup) {
    mwcommit::JournalFile lib{'L', library, {true, 2049, 77, 1798876372000000001ull}, {true, 2049, 78, 5}, backup,
                              backup.empty() ? mwcommit::Identity{} : mwcommit::Identity{true, 2049, 79, 6}};
    mwcommit::JournalFile idx{'I', index, {false, 0, 0, 0}, {true, 18446744073709551615ull, 1, 18446744073709551615ull},
                              "", {}};
    return mwcommit::Journal{{lib, idx}};
}

struct NameCase {
    const char* name;
    std::string library, index, backup;
};

class JournalNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(JournalNamesTest, ReadsBackWhatWasWrittenAndACutIsACut) {
    const NameCase& c = GetParam();
    const mwcommit::Journal written = JournalOf(c.library, c.index, c.backup);
    const std::string text = mwcommit::EncodeJournal(written);
    mwcommit::Journal read;
    std::string why;
    ASSERT_EQ(mwcommit::DecodeJournal(text, read, why), mwcommit::JournalText::kWhole) << why;
    ASSERT_EQ(read.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.files[i].role, written.files[i].role);
        EXPECT_EQ(read.files[i].path, written.files[i].path);
        EXPECT_EQ(read.files[i].backup, written.files[i].backup);
        EXPECT_TRUE(read.files[i].before == written.files[i].before);
        EXPECT_TRUE(read.files[i].after == written.files[i].after);
        EXPECT_TRUE(read.files[i].copy == written.files[i].copy);
    }
    // A kill while it is written leaves a beginning of it, and a power cut
    // before its flush may leave zeros in the place of the rest: never taken
    // for a whole journal, never for something else. The copies' lines come
    // after the end mark, each added once its copy is made: one cut short
    // names no copy.
    mwcommit::Journal bare = written;
    for (mwcommit::JournalFile& f : bare.files) f.copy = {};
    const size_t whole = mwcommit::EncodeJournal(bare).size();
    for (size_t n = 0; n < text.size(); ++n) {
        for (const std::string& cut : {text.substr(0, n), text.substr(0, n) + std::string(text.size() - n, '\0')}) {
            if (n < whole) {
                ASSERT_EQ(mwcommit::DecodeJournal(cut, read, why), mwcommit::JournalText::kCut) << n;
            } else {
                ASSERT_EQ(mwcommit::DecodeJournal(cut, read, why), mwcommit::JournalText::kWhole) << n << why;
                EXPECT_FALSE(read.files.front().copy.exists) << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, JournalNamesTest,
    ::testing::Values(NameCase{"Plain", "good.lib", "good.idx", ".good.lib.mwprev-abc123"},
                      NameCase{"LineEndsAndSpaces", "a\nb.lib", "/x/line\nend/ a b.idx", ".a\nb.lib.mwprev-x"},
                      NameCase{"DigitsAndColons", "12:34 5", "6:7\n8", "9:"},
                      NameCase{"NoBackup", "new.lib", "new.idx", ""},
                      NameCase{"LongerThanAnyPathLimit", std::string(5000, 'l'), std::string(9000, 'i').insert(0, 1, '/'),
                               std::string(300, 'b')}),
    [](const auto& row) { return std::string(row.param.name); });

struct BadCase {
    const char* name;
    std::string text;
};

class JournalBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(JournalBadTest, IsUnreadableNotCut) {
    mwcommit::Journal read;
    std::string why;
    EXPECT_EQ(mwcommit::DecodeJournal(GetParam().text, read, why), mwcommit::JournalText::kUnreadable);
    EXPECT_FALSE(why.empty());
}

const std::string kGood = mwcommit::EncodeJournal(JournalOf("a.lib", "a.idx", ""));

INSTANTIATE_TEST_SUITE_P(
    Texts, JournalBadTest,
    ::testing::Values(BadCase{"AnotherFile", "1 1 1\r\nLibID: 4"},
                      BadCase{"AnotherVersion", "markweave journal 3\nend\n"},
                      BadCase{"UnknownRole", "markweave journal 2\nfile X 0 0 0 0 0 0 0 0 1:a 0:\nend\n"},
                      BadCase{"NotANumber", "markweave journal 2\nfile L 0 0x1 0 0 0 0 0 0 1:a 0:\nend\n"},
                      BadCase{"ANumberBeyond64Bits", "markweave journal 2\nfile L 0 18446744073709551616 0 0 0 0 0 0 1:a 0:\nend\n"},
                      BadCase{"ALengthThatDoesNotMatch", "markweave journal 2\nfile L 0 0 0 0 0 0 0 0 3:a 0:\nend\nfile"},
                      BadCase{"TextAfterTheEnd", kGood + "x"},
                      BadCase{"NoFileAfterTheLibrary", "markweave journal 2\nfile L 0 0 0 0 0 0 0 0 1:a 0:\nend\n"},
                      BadCase{"TheIndexFirst", "markweave journal 2\nfile I 0 0 0 0 0 0 0 0 1:a 0:\nfile L 0 0 0 0 0 0 0 0 1:b 0:\nend\n"},
                      BadCase{"TheFormerVersion", "markweave journal 1\nfile L 0 0 0 0 0 0 1:a 0:\nfile I 0 0 0 0 0 0 1:b 0:\nend\n"},
                      BadCase{"ZerosInTheMiddle", kGood.substr(0, 25) + std::string(8, '\0') + kGood.substr(33)},
                      BadCase{"ACopyOfTheLastFile", kGood + "copy 1 1 2 3 4\n"},
                      BadCase{"ACopyOfAFileWithoutBackup", kGood + "copy 0 1 2 3 4\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Whole runs ----

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(PathOf(folder))) out.insert(e.path().filename().string());
    return out;
}

std::vector<uint8_t> BytesOrNone(const std::string& path) { return Exists(path) ? ReadBytes(path) : std::vector<uint8_t>{}; }

struct Files {
    std::vector<uint8_t> lib, idx, report;
    bool operator==(const Files& o) const { return lib == o.lib && idx == o.idx && report == o.report; }
};

// A folder (in `parent`, named `name`) with inputs, and the library, index
// file and report of an earlier run; the run under test converts more
// inputs over them.
class Migration {
public:
    explicit Migration(const std::string& name = "work", int records = 40) : m_folder(m_dir.File(name)) {
        MakeFolder(m_folder);
        Prepare(records);
    }
    // In the working folder, named by relative paths only; the index file
    // at `index` in it.
    struct Here {};
    Migration(Here, const std::string& index) : m_folder("."), m_index(index) { Prepare(40); }
    // In `folder` of the working folder; the index file at `index` from the
    // working folder, not from `folder`.
    struct Beside {};
    Migration(Beside, const std::string& folder, const std::string& index)
        : m_folder(folder), m_index(index), m_indexFromHere(true) {
        Prepare(40);
    }

    void Prepare(int records) {
        std::vector<SgRecord> recs;
        for (int i = 0; i < records; ++i) recs.push_back(Area(1.0f + static_cast<float>(i % 7), 1.0f));
        WriteSubgraphFile(File("p.sym"), SgFileOf(false, recs));
        WriteSubgraphFile(File("q.pat"), SgFileOf(true, {Area(0.5f, 0.5f)}));
        SegmentStyles(records / 4 + 1, 2).Write(File("l.lin"));
        EXPECT_EQ(Run({"--patterns", File("q.pat")}), 0) << m_err;
        earlier = Now();
        names = Names(m_folder);
        EXPECT_EQ(Run(Full()), 0) << m_err;
        later = Now();
        Restore();
    }

    std::string File(const std::string& name) const { return (PathOf(m_folder) / PathOf(name)).string(); }
    std::string Index() const { return m_indexFromHere ? m_index : File(m_index); }
    const std::string& Folder() const { return m_folder; }
    const std::string& Err() const { return m_err; }

    // The inputs of the run under test.
    std::vector<std::string> Full() const {
        return {"--points", File("p.sym"), "--patterns", File("q.pat"), "--lines", File("l.lin")};
    }
    // The run's arguments: the outputs, then `inputs`.
    std::vector<std::string> Args(const std::vector<std::string>& inputs) const {
        std::vector<std::string> args = {"markweave", "convert", "--force", "--quiet", "--out", File("old.lib"),
                                         "--index", Index(), "--lib-id", "4", "--report", File("r.json")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return args;
    }
    // Runs it in this process.
    int Run(const std::vector<std::string>& inputs) {
        const std::vector<std::string> args = Args(inputs);
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int code = RunMarkweave(static_cast<int>(argv.size()), argv.data(), out, err);
        m_err = err.str();
        return code;
    }

    Files Now() const { return {BytesOrNone(File("old.lib")), BytesOrNone(Index()), BytesOrNone(File("r.json"))}; }
    void Restore() {
        WriteBytes(File("old.lib"), earlier.lib);
        WriteBytes(Index(), earlier.idx);
        WriteBytes(File("r.json"), earlier.report);
    }
    bool JournalLeft() const {
        for (const std::string& n : Names(m_folder))
            if (n.rfind(".old.lib.mwpairs-", 0) == 0) return true;
        return false;
    }

    // After a run that failed (`code` not 0) or was killed (kKilled): the
    // files are the earlier or the new ones, unless a journal is left; the
    // next run (repairing what the journal says) then succeeds, gives the new
    // files, and nothing is left behind.
    //
    // A run that failed writes the report of its failure: the report is then
    // the earlier one or one that says so. A killed run writes none: all
    // three files are the earlier or the new ones.
    static constexpr int kKilled = -1;
    void ExpectWholeThenRepaired(int code, const std::string& what) {
        const Files now = Now();
        if (!JournalLeft()) {
            if (code == 0)
                EXPECT_TRUE(now == later) << what << ": exit 0 with files that are not the new ones";
            else if (code == kKilled)
                EXPECT_TRUE(now == earlier || now == later) << what << ": the files are neither the earlier nor the new ones";
            else
                ExpectEarlier(what);
        }
        ASSERT_EQ(Run(Full()), 0) << what << ": the next run: " << m_err;
        // Its report may tell what it repaired.
        const Files repaired = Now();
        EXPECT_TRUE(repaired.lib == later.lib && repaired.idx == later.idx) << what;
        EXPECT_TRUE(Has(std::string(repaired.report.begin(), repaired.report.end()), "\"exit_code\": 0")) << what;
        EXPECT_EQ(Names(m_folder), names) << what << ": " << m_err;
        Restore();
    }

    // The earlier library and index file, and the earlier report or one
    // that tells of a failure.
    void ExpectEarlier(const std::string& what) const {
        const Files now = Now();
        EXPECT_TRUE(now.lib == earlier.lib && now.idx == earlier.idx)
            << what << ": a failed run, and the library and index file are not the earlier ones: " << m_err;
        const std::string report(now.report.begin(), now.report.end());
        EXPECT_TRUE(now.report == earlier.report || Has(report, "\"exit_code\": 1") || Has(report, "\"exit_code\": 2"))
            << what << ": " << report;
    }

    Files earlier, later;
    std::set<std::string> names;

private:
    TempDir m_dir;
    std::string m_folder;
    std::string m_index = "old.idx";
    bool m_indexFromHere = false;
    std::string m_err;
};

TEST(CommitFaultTest, AFailureAtEveryFileCallLeavesWholeFilesAndTheNextRunRepairs) {
    Migration m;
    mwfault::Arm(mwfault::kFileCalls, 0);
    ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
    const uint64_t calls = mwfault::Disarm();
    m.Restore();
    ASSERT_GT(calls, 20u);
    for (uint64_t n = 1; n <= calls; ++n) {
        mwfault::Arm(mwfault::kFileCalls, n);
        const int code = m.Run(m.Full());
        mwfault::Disarm();
        ASSERT_NO_FATAL_FAILURE(m.ExpectWholeThenRepaired(code, "call " + std::to_string(n) + " of " +
                                                                    std::to_string(calls) + " failed"));
    }
}

// A file system without second names: the earlier library's backup is a
// copy, and a failure after the save still puts the earlier files back.
TEST(CommitFaultTest, WithoutSecondNamesTheBackupIsACopy) {
    Migration m;
    struct NoSecondNames {
        NoSecondNames() { mwfault::SetNoSecondNames(true); }
        ~NoSecondNames() { mwfault::SetNoSecondNames(false); }
    } none;
    ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
    EXPECT_TRUE(m.Now() == m.later);
    m.Restore();
    mwfault::Arm(mwfault::kRename | mwfault::kFlush, 0);
    ASSERT_EQ(m.Run(m.Full()), 0);
    const uint64_t calls = mwfault::Disarm();
    m.Restore();
    ASSERT_GT(calls, 3u);
    for (uint64_t n = 1; n <= calls; ++n) {
        mwfault::Arm(mwfault::kRename | mwfault::kFlush, n);
        const int code = m.Run(m.Full());
        mwfault::Disarm();
        EXPECT_EQ(code, 1) << "call " << n;
        m.ExpectEarlier("call " + std::to_string(n));
        EXPECT_EQ(Names(m.Folder()), m.names) << "call " << n << ": " << m.Err();
        m.Restore();
    }
}

#if !defined(_WIN32)

// Runs the migration in a child process, which `prepare` arms; its wait status.
template <class Prepare>
int InChild(Migration& m, const std::vector<std::string>& inputs, Prepare prepare, int killAfterMicros = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        ::_exit(m.Run(inputs));
    }
    if (killAfterMicros >= 0) {
        ::usleep(static_cast<useconds_t>(killAfterMicros));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A kill at each call of the file layer in turn, in an ordinary folder and
// in one whose name holds a line end.
class CommitKillTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CommitKillTest, AtEveryFileCallLeavesWholeFilesOrAJournalTheNextRunRepairs) {
    Migration m(GetParam());
    mwfault::Arm(mwfault::kFileCalls, 0);
    ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
    const uint64_t calls = mwfault::Disarm();
    m.Restore();
    for (uint64_t n = 1; n <= calls; ++n) {
        const int status = InChild(m, m.Full(), [n] { mwfault::CrashAt(mwfault::kFileCalls, n); });
        const int code = ExitOf(status);
        ASSERT_TRUE(code == mwfault::kCrashStatus || code == 0) << "call " << n << ": status " << status;
        ASSERT_NO_FATAL_FAILURE(
            m.ExpectWholeThenRepaired(code == 0 ? 0 : Migration::kKilled, "killed at call " + std::to_string(n)));
    }
}

TEST_P(CommitKillTest, AtRandomMomentsLeavesWholeFilesOrAJournalTheNextRunRepairs) {
    Migration m(GetParam(), 3000);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ExitOf(InChild(m, m.Full(), [] {})), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    m.Restore();
    std::mt19937 random(16);
    std::uniform_int_distribution<int> moment(0, static_cast<int>(whole.count() * 11 / 10));
    for (int i = 0; i < 40; ++i) {
        const int at = moment(random);
        const int status = InChild(m, m.Full(), [] {}, at);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : Migration::kKilled;
        ASSERT_NO_FATAL_FAILURE(m.ExpectWholeThenRepaired(code, "killed after " + std::to_string(at) + " us"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, CommitKillTest, ::testing::Values("work", "line\nend"),
                         [](const auto& row) { return std::string(row.index == 0 ? "Ordinary" : "NameWithALineEnd"); });

// The rows of the hostile pass's table about kills: a file system without
// second names, and a folder whose name holds a line end; each killed
// between the library's save and the index file's rename (the library's
// rename is the first, the index file's the third, after the report's),
// then a run that fails: the earlier library is back, beside the earlier
// index file; the run after that succeeds.
TEST(CommitKillTest, BetweenTheSaveAndTheIndexFileTheNextRunPutsTheEarlierLibraryBack) {
    struct Row {
        const char* folder;
        bool noSecondNames;
    };
    for (const Row row : {Row{"no links", true}, Row{"line\nend", false}}) {
        Migration m(row.folder);
        const int status = InChild(m, m.Full(), [&] {
            mwfault::SetNoSecondNames(row.noSecondNames);
            mwfault::CrashAt(mwfault::kRename, 3);
        });
        ASSERT_EQ(ExitOf(status), mwfault::kCrashStatus) << row.folder;
        ASSERT_TRUE(m.JournalLeft());
        EXPECT_EQ(m.Now().lib, m.later.lib) << "the kill came after the save";
        // A failing run: a point-symbol file is no line-style file.
        EXPECT_EQ(m.Run({"--lines", m.File("p.sym")}), 1) << m.Err();
        EXPECT_TRUE(Has(m.Err(), "went in place; the library it replaced is back; its report ")) << m.Err();
        EXPECT_TRUE(Has(m.Err(), "r.json is as it was, so that the two match again")) << m.Err();
        m.ExpectEarlier(row.folder);
        EXPECT_EQ(Names(m.Folder()), m.names) << row.folder;
        ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
        EXPECT_TRUE(m.Now() == m.later) << row.folder;
    }
}

// A power cut may undo a removal whose folder was not flushed. The
// backups' removals are on the disk before the journal goes, which alone
// tells what a backup is: killed at each folder flush in turn, one kill
// finds the backups gone and the journal still there.
TEST(CommitKillTest, TheBackupsGoOnTheDiskBeforeTheJournal) {
    Migration m;
    mwfault::Arm(mwfault::kFolderFlush, 0);
    ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
    const uint64_t flushes = mwfault::Disarm();
    m.Restore();
    bool between = false;
    for (uint64_t n = 1; n <= flushes; ++n) {
        const int code = ExitOf(InChild(m, m.Full(), [n] { mwfault::CrashAt(mwfault::kFolderFlush, n); }));
        ASSERT_TRUE(code == mwfault::kCrashStatus || code == 0) << n;
        bool backups = false;
        for (const std::string& name : Names(m.Folder()))
            if (name.find(".mwprev-") != std::string::npos) backups = true;
        if (!backups && m.JournalLeft() && m.Now() == m.later) between = true;
        ASSERT_NO_FATAL_FAILURE(m.ExpectWholeThenRepaired(code == 0 ? 0 : Migration::kKilled,
                                                          "killed at folder flush " + std::to_string(n)));
    }
    EXPECT_TRUE(between) << "no folder flush between the backups' removals and the journal's";
}

// A folder nested so deep that its path from the root is longer than any
// path the system takes (PATH_MAX), made and removed step by step from the
// working folder, which is there for the time of the object.
class DeepFolder {
public:
    explicit DeepFolder(const std::string& top) : m_saved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(m_saved, 0);
        if (m_saved < 0 || ::chdir(top.c_str()) != 0) {
            ADD_FAILURE() << "cannot enter " << top;
            return;
        }
        m_inTop = true;
        for (; m_depth < kLevels; ++m_depth) {
            if (::mkdir(kName.c_str(), 0700) != 0) break;
            if (::chdir(kName.c_str()) != 0) {
                ::rmdir(kName.c_str());
                break;
            }
        }
        EXPECT_EQ(m_depth, kLevels) << "levels made";
    }
    ~DeepFolder() {
        // Only what lies in the deepest level of our own making is removed:
        // never the folder the test started in, whatever failed on the way.
        if (m_inTop && m_depth == kLevels) {
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path().filename(), ec);
        }
        for (int i = 0; m_inTop && i < m_depth; ++i) {
            if (::chdir("..") != 0 || ::rmdir(kName.c_str()) != 0) ADD_FAILURE() << "cannot remove level " << i;
        }
        if (m_saved >= 0) {
            if (::fchdir(m_saved) != 0) ADD_FAILURE() << "cannot go back";
            ::close(m_saved);
        }
    }
    // Whether every level was made and the process is in the deepest.
    bool Ok() const { return m_inTop && m_depth == kLevels; }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    static constexpr int kLevels = 20;
    static inline const std::string kName = std::string(250, 'd');

private:
    int m_saved;
    bool m_inTop = false;  // the process's folder is the test's top folder or below it
    int m_depth = 0;       // levels made and entered
};

// A migration in such a folder, named by relative paths, killed at each
// file call in turn; then a run that fails: the library and the index file
// are a pair (the earlier ones or the new ones); then a run that succeeds,
// with nothing left behind. A kill between the library's save and the index
// file's rename (the first and the third rename, the report's between them)
// leaves a journal, and the failing run puts the earlier library back. The
// index file beside the library, and in a folder below it (the journal then
// holds its path from the root, longer than PATH_MAX).
TEST(CommitKillTest, InAFolderBeyondThePathLimitTheNextRunRepairs) {
    for (const std::string index : {"old.idx", "sub/old.idx"}) {
        TempDir top;
        DeepFolder deep(top.Path());
    ASSERT_TRUE(deep.Ok());
        ASSERT_TRUE(deep.Ok());
        std::vector<char> cwd(PATH_MAX);
        ASSERT_EQ(::getcwd(cwd.data(), cwd.size()), nullptr) << "the folder's path fits in PATH_MAX";
        const bool below = index.find('/') != std::string::npos;
        if (below) MakeFolder("sub");
        Migration m(Migration::Here{}, index);
        ASSERT_FALSE(m.later.lib.empty()) << m.Err();
        mwfault::Arm(mwfault::kFileCalls, 0);
        ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
        const uint64_t calls = mwfault::Disarm();
        m.Restore();
        const auto afterAKill = [&](const std::string& what) -> std::string {
            // A point-symbol file is no line-style file.
            EXPECT_EQ(m.Run({"--lines", m.File("p.sym")}), 1) << what << ": " << m.Err();
            const Files now = m.Now();
            EXPECT_TRUE((now.lib == m.earlier.lib && now.idx == m.earlier.idx) ||
                        (now.lib == m.later.lib && now.idx == m.later.idx))
                << what << ": the library and the index file are no pair: " << m.Err();
            EXPECT_FALSE(m.JournalLeft()) << what << ": " << m.Err();
            const std::string failed = m.Err();
            EXPECT_EQ(m.Run(m.Full()), 0) << what << ": " << m.Err();
            EXPECT_TRUE(m.Now().lib == m.later.lib && m.Now().idx == m.later.idx) << what;
            EXPECT_EQ(Names("."), m.names) << what;
            if (below) {
                EXPECT_EQ(Names("sub"), std::set<std::string>{"old.idx"}) << what;
            }
            m.Restore();
            return failed;
        };
        for (uint64_t n = 1; n <= calls; ++n) {
            const std::string what = index + ", killed at call " + std::to_string(n);
            const int status = InChild(m, m.Full(), [n] { mwfault::CrashAt(mwfault::kFileCalls, n); });
            const int code = ExitOf(status);
            ASSERT_TRUE(code == mwfault::kCrashStatus || code == 0) << what << ": status " << status;
            afterAKill(what);
        }
        const std::string what = index + ", killed at the index file's rename";
        ASSERT_EQ(ExitOf(InChild(m, m.Full(), [] { mwfault::CrashAt(mwfault::kRename, 3); })), mwfault::kCrashStatus);
        ASSERT_TRUE(m.JournalLeft()) << what;
        EXPECT_EQ(m.Now().lib, m.later.lib) << what << ": the kill came after the save";
        const std::string failed = afterAKill(what);
        EXPECT_TRUE(Has(failed, "the library it replaced is back")) << what << ": " << failed;
    }
}

// The library in a folder of such a folder and the index file in another
// (`--out lib/old.lib --index other/old.idx`): the journal holds the index
// file's path from the library's folder ("../other/old.idx"), which stays
// short, so that after a kill at any file call the next run can tell which
// side of the point of commit the kill came, and a failing run leaves a
// pair; never the new library beside the earlier index file.
TEST(CommitKillTest, InAFolderBeyondThePathLimitAnIndexFileInAnotherFolderIsRepaired) {
    TempDir top;
    DeepFolder deep(top.Path());
    ASSERT_TRUE(deep.Ok());
    MakeFolder("lib");
    MakeFolder("other");
    Migration m(Migration::Beside{}, "lib", "other/old.idx");
    ASSERT_FALSE(m.later.lib.empty()) << m.Err();
    mwfault::Arm(mwfault::kFileCalls, 0);
    ASSERT_EQ(m.Run(m.Full()), 0) << m.Err();
    const uint64_t calls = mwfault::Disarm();
    m.Restore();
    int journals = 0;
    for (uint64_t n = 1; n <= calls + 1; ++n) {
        // The last round: killed at the index file's rename, after the save.
        const bool atRename = n > calls;
        const std::string what = atRename ? std::string("killed at the index file's rename")
                                          : "killed at call " + std::to_string(n);
        const int status = InChild(m, m.Full(), [&] {
            if (atRename)
                mwfault::CrashAt(mwfault::kRename, 3);
            else
                mwfault::CrashAt(mwfault::kFileCalls, n);
        });
        const int code = ExitOf(status);
        ASSERT_TRUE(code == mwfault::kCrashStatus || code == 0) << what << ": status " << status;
        if (m.JournalLeft()) ++journals;
        if (atRename) {
            ASSERT_TRUE(m.JournalLeft() && m.Now().lib == m.later.lib) << what;
        }
        EXPECT_EQ(m.Run({"--lines", m.File("p.sym")}), 1) << what << ": " << m.Err();  // a point-symbol file is no line-style file
        const Files now = m.Now();
        EXPECT_TRUE((now.lib == m.earlier.lib && now.idx == m.earlier.idx) ||
                    (now.lib == m.later.lib && now.idx == m.later.idx))
            << what << ": the library and the index file are no pair: " << m.Err();
        EXPECT_FALSE(m.JournalLeft()) << what << ": " << m.Err();
        if (atRename) {
            EXPECT_TRUE(Has(m.Err(), "the library it replaced is back")) << m.Err();
        }
        EXPECT_EQ(m.Run(m.Full()), 0) << what << ": " << m.Err();
        EXPECT_TRUE(m.Now().lib == m.later.lib && m.Now().idx == m.later.idx) << what;
        EXPECT_EQ(Names("lib"), m.names) << what;
        EXPECT_EQ(Names("other"), std::set<std::string>{"old.idx"}) << what;
        m.Restore();
    }
    EXPECT_GT(journals, 1) << "kills that left a journal";
}

#endif

// The rows of the hostile pass's table about files named like what runs
// leave behind: each file named on the command line with exactly the form of
// one is refused and kept, byte for byte.
struct NamedCase {
    const char* name;
    const char* target;              // the file that `marker` is for, in the folder
    const char* marker;
    std::vector<std::string> args;   // after "convert"; D/ stands for the folder, F for the file so named
};

class NamedLikeLeftBehindTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedLikeLeftBehindTest, IsKept) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1)}));
    const std::string file = LeftBehindPath(dir.File(GetParam().target), GetParam().marker);
    WriteText(file, "a user's file");
    std::vector<std::string> args = {"convert"};
    for (const std::string& a : GetParam().args)
        args.push_back(a == "F" ? file : a.rfind("D/", 0) == 0 ? dir.File(a.substr(2)) : a);
    const CliResult r = RunCli(args);
    EXPECT_NE(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "is named like a file that a killed run")) << r.err;
    EXPECT_EQ(ReadText(file), "a user's file");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NamedLikeLeftBehindTest,
    ::testing::Values(NamedCase{"IndexNamedLikeTheLibrarysBackup", "m.lib", mwfs::kBackupMarker,
                                {"--force", "--out", "D/m.lib", "--index", "F", "--lines", "D/p.sym"}},
                      NamedCase{"LibraryNamedLikeTheReportsTemporaryFile", "r.json", mwfs::kTempMarker,
                                {"--force", "--out", "F", "--report", "D/r.json", "--points", "D/missing.sym"}},
                      NamedCase{"IndexNamedLikeTheJournal", "old.lib", mwfs::kJournalMarker,
                                {"--force", "--out", "D/old.lib", "--index", "F", "--points", "D/missing.sym"}},
                      NamedCase{"ReportNamedLikeTheLibrarysTemporaryFile", "old.lib", mwfs::kLibraryTempMarker,
                                {"--force", "--out", "D/old.lib", "--report", "F", "--points", "D/p.sym"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A user's files whose names look like what runs leave beside m.lib, m.idx
// and r.json, none of them on the command line: no run touches them, neither
// one that fails nor one that succeeds. Only a name of exactly the file
// layer's form is cleared: these are the rows of the hostile pass's table
// and the names nearest to that form that are not it.
std::string ExactName(const std::string& target, const char* marker) {
    return fs::path(PathOf(LeftBehindPath(target, marker))).filename().string();
}

std::vector<std::string> UserNamesLikeLeftBehind(const TempDir& dir) {
    std::vector<std::string> names = {".m.lib.mwprev-notes", ".m.idx.mw-draft", ".m.lib.mwsymlib-old",
                                      // the earlier release's form: six characters from [0-9a-z]
                                      ".m.lib.mwprev-notes1", ".m.idx.mw-a1b2c3", ".m.lib.mwpairs-k1ll3d",
                                      ".r.json.mw-report", ".m.lib.mwsymlib-", ".m.lib.mwprev-"};
    // The exact form with one thing changed: a check part that does not
    // match, upper case, one character more or less, a character from
    // outside the alphabet, the form for another target or marker.
    const std::string exact = ExactName(dir.File("m.lib"), mwfs::kBackupMarker);
    std::string wrongCheck = exact;
    wrongCheck.back() = wrongCheck.back() == '0' ? '1' : '0';
    std::string upper = exact;
    for (size_t i = upper.size() - 14; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    std::string dash = exact;
    dash[dash.size() - 9] = '-';
    names.insert(names.end(), {wrongCheck, exact + "x", exact.substr(0, exact.size() - 1), dash,
                               exact + ".bak", "." + exact, ExactName(dir.File("m.lib.bak"), mwfs::kBackupMarker)});
    if (upper != exact) names.push_back(upper);
    // A tail made for m.idx, given to m.lib: its check part is m.idx's.
    const std::string forIndex = ExactName(dir.File("m.idx"), mwfs::kTempMarker);
    names.push_back(".m.lib" + forIndex.substr(std::string(".m.idx").size()));
    return names;
}

TEST(UserFilesNamedLikeLeftBehindTest, StayByteForByteThroughFailingAndSucceedingRuns) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1)}));
    const std::vector<std::string> names = UserNamesLikeLeftBehind(dir);
    for (const std::string& name : names) WriteText(dir.File(name), "a user's file called " + name);
    const auto kept = [&](const std::string& when) {
        for (const std::string& name : names) {
            ASSERT_TRUE(Exists(dir.File(name))) << name << " went with " << when;
            EXPECT_EQ(ReadText(dir.File(name)), "a user's file called " + name) << when;
        }
    };
    const std::vector<std::string> outputs = {"--out", dir.File("m.lib"), "--index", dir.File("m.idx"), "--report",
                                              dir.File("r.json"), "--force"};
    const auto run = [&](std::vector<std::string> inputs) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        return RunCli(args);
    };
    // Fails before the library exists, then with one in place (a point
    // file is no line-style file), then succeeds twice.
    CliResult r = run({"--points", dir.File("missing.sym")});
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_NO_FATAL_FAILURE(kept("a failing run"));
    r = run({"--points", dir.File("p.sym")});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NO_FATAL_FAILURE(kept("a run that succeeds"));
    r = run({"--lines", dir.File("p.sym")});
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_NO_FATAL_FAILURE(kept("a failing run over an earlier pair"));
    r = run({"--points", dir.File("p.sym")});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NO_FATAL_FAILURE(kept("a run over an earlier pair"));
    // The same names for a page and an SVG file: render leaves them too.
    ASSERT_EQ(RunCli({"render", dir.File("m.lib"), "-o", dir.File("r.json"), "--force"}).code, 0);
    ASSERT_NO_FATAL_FAILURE(kept("render"));
}

// What a killed run left (no process holds it) goes with the next run on the
// same target; a file that a live run holds is not touched, and the run says
// that another run is working on it.
TEST(KilledRunsLeftBehindTest, AreClearedUnlessALiveRunHoldsThem) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1)}));
    std::vector<std::string> left;
    for (const auto& [target, marker] : std::vector<std::pair<std::string, const char*>>{
             {"m.lib", mwfs::kLibraryTempMarker}, {"m.lib", mwfs::kBackupMarker}, {"m.idx", mwfs::kTempMarker},
             {"r.json", mwfs::kTempMarker}}) {
        mwfs::Result<mwfs::Created> made = mwfs::CreateBeside(dir.File(target), marker);
        ASSERT_TRUE(made.Ok()) << made.Reason();
        ASSERT_TRUE(made->file.Write("killed", 6).Ok());
        left.push_back(made->path);  // closed as it goes: its run is gone
    }
    const std::vector<std::string> args = {"convert", "--force", "--out", dir.File("m.lib"), "--index", dir.File("m.idx"),
                                           "--report", dir.File("r.json"), "--points", dir.File("p.sym")};
    // One held by a live run: refused, and nothing it holds is touched.
    {
        mwfs::Result<mwfs::Created> live = mwfs::CreateBeside(dir.File("m.idx"), mwfs::kTempMarker);
        ASSERT_TRUE(live.Ok()) << live.Reason();
        ASSERT_TRUE(live->file.Write("live", 4).Ok());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(Has(r.err, "another run is working on it now")) << r.err;
        EXPECT_FALSE(Exists(dir.File("m.lib")));
        live->file.Close();  // first: on Windows a held file cannot be read by another open
        EXPECT_EQ(ReadText(live->path), "live");
        fs::remove(PathOf(live->path));
    }
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& path : left) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"m.idx", "m.lib", "p.sym", "r.json"}));
}

// The row about render: a page that a killed render left under its
// temporary name goes with the next render of the same page; for --svg, the
// files left for every symbol go with one look at the folder.
TEST(RenderLeftBehindTest, AKilledRendersTemporaryPageIsClearedByTheNextRender) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1), Area(2, 1)}));
    ASSERT_EQ(RunCli({"convert", "--out", dir.File("a.lib"), "--points", dir.File("p.sym")}).code, 0);
    const std::string page = LeftBehindPath(dir.File("page.html"), mwfs::kTempMarker);
    WriteText(page, std::string(4096, 'x'));
    CliResult r = RunCli({"render", dir.File("a.lib"), "-o", dir.File("page.html")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Exists(page));
    EXPECT_TRUE(Exists(dir.File("page.html")));

    MakeFolder(dir.File("svg"));
    const std::vector<std::string> left = {LeftBehindPath(dir.File("svg/1.svg"), mwfs::kTempMarker),
                                           LeftBehindPath(dir.File("svg/2.svg"), mwfs::kTempMarker)};
    const std::string others = LeftBehindPath(dir.File("svg/3.svg"), mwfs::kTempMarker);  // no symbol 3
    for (const std::string& path : left) WriteText(path, "killed");
    WriteText(others, "another run's");
    WriteText(dir.File("svg/.1.svg.mw-notes"), "a user's");
    r = RunCli({"render", dir.File("a.lib"), "--svg", dir.File("svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& path : left) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_EQ(ReadText(others), "another run's");
    EXPECT_EQ(ReadText(dir.File("svg/.1.svg.mw-notes")), "a user's");
}

}  // namespace
