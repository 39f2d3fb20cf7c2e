// What is not a plain file is refused by every command, at every role,
// before anything is opened for writing and without an open that could
// wait: a device, a named pipe, a socket, a folder, a link to nothing, a
// loop of links. A hang here shows as the test run's timeout. Also: links
// at an output are followed, permission bits are kept, a second run on the
// same library is refused, what a killed run left is cleared, and the limits
// on paths and sizes.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "subgraph/SubgraphReader.h"
#include "support/HostileFiles.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include "platform/Faults.h"
#include "platform/LeftBehind.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/wait.h>
#  include <unistd.h>
#endif

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// Every name in the folder, with the bytes of the plain files.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const fs::directory_entry& e : fs::directory_iterator(PathOf(folder))) {
        const std::string name = e.path().filename().string();
        const fs::file_status st = e.symlink_status();
        out[name] = fs::is_regular_file(st) ? ReadBytes(folder + "/" + name) : std::vector<uint8_t>{};
    }
    return out;
}

// A folder with inputs and an earlier library and index file.
class Migrated : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1), Area(2, 1)}));
        const CliResult r = RunCli({"convert", "--out", dir.File("old.lib"), "--index", dir.File("old.idx"),
                                    "--lib-id", "4", "--points", dir.File("p.sym"), "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    TempDir dir;
};

enum class Role { Out, Index, Input, Dump, Lookup };

struct HostileCase {
    Hostile kind;
    Role role;
};

std::string RoleName(Role r) {
    switch (r) {
        case Role::Out: return "Out";
        case Role::Index: return "Index";
        case Role::Input: return "Input";
        case Role::Dump: return "Dump";
        case Role::Lookup: return "Lookup";
    }
    return "Role";
}

class HostileTargetTest : public Migrated, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTargetTest, IsRefusedAndEveryFileStaysAsItWas) {
    const HostileCase& c = GetParam();
    const std::string h = dir.File("h");
    if (!MakeHostile(c.kind, h)) GTEST_SKIP() << "cannot make " << HostileName(c.kind) << " here";
    const auto before = Snapshot(dir.Path());
    const std::string lib = dir.File("old.lib"), idx = dir.File("old.idx"), points = dir.File("p.sym");
    CliResult r{};
    int want = 1;
    switch (c.role) {
        case Role::Out:
            r = RunCli({"convert", "--force", "--out", h, "--index", idx, "--lib-id", "1", "--points", points});
            want = 2;
            break;
        case Role::Index:
            r = RunCli({"convert", "--force", "--out", lib, "--index", h, "--lib-id", "1", "--points", points});
            want = 2;
            break;
        case Role::Input:
            r = RunCli({"convert", "--force", "--out", lib, "--index", idx, "--lib-id", "1", "--points", h});
            break;
        case Role::Dump: r = RunCli({"dump", h}); break;
        case Role::Lookup: r = RunCli({"lookup", h, "new", "point", "1"}); break;
    }
    EXPECT_EQ(r.code, want) << r.err;
    EXPECT_NE(r.err.find(h), std::string::npos) << "names the file: " << r.err;
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

std::vector<HostileCase> AllHostileCases() {
    std::vector<HostileCase> v;
    for (Hostile k : {Hostile::Device, Hostile::Fifo, Hostile::Socket, Hostile::Folder, Hostile::DanglingLink,
                      Hostile::LinkLoop})
        for (Role r : {Role::Out, Role::Index, Role::Input, Role::Dump, Role::Lookup}) v.push_back({k, r});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileTargetTest, ::testing::ValuesIn(AllHostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& i) {
                             return std::string(HostileName(i.param.kind)) + "As" + RoleName(i.param.role);
                         });

// The exported converter takes no pipe or folder as its index file either,
// and its library refuses one as its path.
TEST_F(Migrated, ConverterRefusesAPipeAsIndexAndLibrary) {
    const std::string fifo = dir.File("fifo");
    if (!MakeHostile(Hostile::Fifo, fifo)) GTEST_SKIP() << "no named pipes here";
    CStr lib(dir.File("n.lib")), i(fifo);
    CMarkweave c(lib);
    EXPECT_EQ(c.CreateIndexOfSym(i), -1);
    CStr asLib(fifo);
    CaughtMessages messages;
    CMarkweave onPipe(asLib);
    EXPECT_EQ(messages.Texts().size(), 1u) << "the library's one message, shown once";
    EXPECT_EQ(onPipe.CreateIndexOfSym(CStr(dir.File("x.idx"))), 0) << "no library, so nothing is done";
}

// A link at an output is followed: the file it names gets the new content,
// the link stays a link.
TEST_F(Migrated, LinksAtTheOutputsAreFollowedAndStay) {
    MakeFolder(dir.File("real"));
    WriteText(dir.File("real/t.lib"), "earlier");
    WriteText(dir.File("real/t.idx"), "earlier");
    if (!MakeLink(dir.File("real/t.lib"), dir.File("l.lib")) || !MakeLink(dir.File("real/t.idx"), dir.File("l.idx")))
        GTEST_SKIP() << "no links here";
    const CliResult r = RunCli({"convert", "--force", "--out", dir.File("l.lib"), "--index", dir.File("l.idx"),
                                "--lib-id", "4", "--points", dir.File("p.sym"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(PathOf(dir.File("l.lib"))));
    EXPECT_TRUE(fs::is_symlink(PathOf(dir.File("l.idx"))));
    EXPECT_EQ(ReadBytes(dir.File("real/t.lib")), ReadBytes(dir.File("old.lib")));
    EXPECT_EQ(ReadBytes(dir.File("real/t.idx")), ReadBytes(dir.File("old.idx")));
    EXPECT_EQ(Snapshot(dir.File("real")).size(), 2u) << "no temporary file is left beside the targets";
}

TEST_F(Migrated, ReplacedOutputsKeepTheirPermissionsAndNewOnesTakeTheUmasks) {
    if (Mode(dir.File("old.lib")) == 0) GTEST_SKIP() << "no permission bits here";
    SetMode(dir.File("old.lib"), 0640);
    SetMode(dir.File("old.idx"), 0604);
    ScopedUmask mask(027);
    const CliResult r = RunCli({"convert", "--force", "--out", dir.File("old.lib"), "--index", dir.File("old.idx"),
                                "--lib-id", "4", "--points", dir.File("p.sym"), "--quiet", "--report",
                                dir.File("new.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Mode(dir.File("old.lib")), 0640u);
    EXPECT_EQ(Mode(dir.File("old.idx")), 0604u);
    EXPECT_EQ(Mode(dir.File("new.json")), 0640u);
    const CliResult fresh = RunCli({"convert", "--out", dir.File("n.lib"), "--index", dir.File("n.idx"),
                                    "--points", dir.File("p.sym"), "--quiet"});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_EQ(Mode(dir.File("n.lib")), 0640u);
    EXPECT_EQ(Mode(dir.File("n.idx")), 0640u);
}

#if !defined(_WIN32)
// Temporary files have their target's permission bits from their creation
// on, never wider: a run killed while it writes leaves none readable by more
// than its target is, and the files put in place keep the bits.
class TemporaryModeTest : public Migrated, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TemporaryModeTest, TheTemporaryFilesAndTheResultsHaveTheTargetsBits) {
    const unsigned mode = GetParam();
    WriteText(dir.File("r.json"), "{}");
    for (const char* name : {"old.lib", "old.idx", "r.json"}) SetMode(dir.File(name), mode);
    ScopedUmask mask(022);
    const std::vector<std::string> args = {"convert", "--force", "--out", dir.File("old.lib"), "--index",
                                           dir.File("old.idx"), "--report", dir.File("r.json"), "--points",
                                           dir.File("p.sym"), "--quiet"};
    // Killed at its first flush: every temporary file is made and written,
    // none flushed or given its final bits yet.
    const pid_t pid = ::fork();
    if (pid == 0) {
        mwfault::CrashAt(mwfault::kFlush, 1);
        ::_exit(RunCli(args).code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == mwfault::kCrashStatus) << status;
    for (const char* prefix : {".old.lib.mwsymlib-", ".old.idx.mw-", ".r.json.mw-"}) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(PathOf(dir.Path())))
            if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().string());
        ASSERT_EQ(found.size(), 1u) << prefix;
        EXPECT_EQ(Mode(found[0]), mode) << found[0];
    }
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"old.lib", "old.idx", "r.json"}) EXPECT_EQ(Mode(dir.File(name)), mode) << name;
    EXPECT_EQ(Snapshot(dir.Path()).size(), 4u) << "what the killed run left went";
}

INSTANTIATE_TEST_SUITE_P(Modes, TemporaryModeTest, ::testing::Values(0600u, 0640u, 0644u, 0660u),
                         [](const auto& row) { return "Mode0" + std::to_string(row.param >> 6) +
                                                      std::to_string((row.param >> 3) & 7) +
                                                      std::to_string(row.param & 7); });
#endif

// A run holds its library from start to end: a second one on the same
// library is refused, not silently lost.
TEST_F(Migrated, ASecondRunOnTheSameLibraryIsRefused) {
    const auto before = Snapshot(dir.Path());
    CStr lib(dir.File("old.lib"));
    {
        CMarkweave running(lib);
        const CliResult r = RunCli({"convert", "--force", "--out", dir.File("old.lib"), "--index",
                                    dir.File("other.idx"), "--points", dir.File("p.sym"), "--quiet"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("another run is working on it"), std::string::npos) << r.err;
        CaughtMessages messages;
        CMarkweave second(lib);
        EXPECT_EQ(messages.Texts().size(), 1u) << "the library's one message, shown once";
        second.SaveLibFile();
        EXPECT_EQ(MarkweaveGetSaveResult(&second), 0) << "the exported class is refused too";
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// What a killed run leaves (its temporary files, the earlier library's
// second name) is recognised by the exact form of its name and cleared by
// the next run; another library's stays.
TEST_F(Migrated, WhatAKilledRunLeftIsClearedByTheNextRun) {
    const std::string other = LeftBehindPath(dir.File("other.lib"), mwfs::kLibraryTempMarker);
    for (const std::string& path :
         {LeftBehindPath(dir.File("old.lib"), mwfs::kLibraryTempMarker), LeftBehindPath(dir.File("old.idx"), mwfs::kTempMarker),
          LeftBehindPath(dir.File("old.lib"), mwfs::kBackupMarker)})
        WriteText(path, "left behind");
    WriteText(other, "another library's");
    const CliResult r = RunCli({"convert", "--force", "--out", dir.File("old.lib"), "--index", dir.File("old.idx"),
                                "--lib-id", "4", "--points", dir.File("p.sym"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Snapshot(dir.Path())) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{fs::path(PathOf(other)).filename().string(), "old.idx", "old.lib", "p.sym"}));
}

TEST_F(Migrated, AnIndexPathThatLookupsRefuseIsRefused) {
    const std::string idx = dir.File(std::string(256, 'i'));
    const CliResult r = RunCli({"convert", "--force", "--out", dir.File("old.lib"), "--index",
                                idx.substr(0, 256), "--points", dir.File("p.sym")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("lookups take paths of up to 255"), std::string::npos) << r.err;
}

// Files past the 2 GiB limit are refused before they are read (a sparse
// file, so that nothing is written).
TEST_F(Migrated, FilesLargerThanTheLimitAreRefused) {
    const std::string big = dir.File("big");
    WriteText(big, "");
    std::error_code ec;
    fs::resize_file(PathOf(big), (uint64_t{1} << 31) + 16, ec);
    if (ec) GTEST_SKIP() << "no file that large here: " << ec.message();
    const CliResult d = RunCli({"dump", big});
    EXPECT_EQ(d.code, 1);
    EXPECT_NE(d.err.find("larger than 2147483647 bytes"), std::string::npos) << d.err;
    const CliResult c = RunCli({"convert", "--force", "--out", dir.File("old.lib"), "--points", big});
    EXPECT_EQ(c.code, 1);
    EXPECT_NE(c.err.find("2 GiB"), std::string::npos) << c.err;
    const CliResult g = RunCli({"render", dir.File("old.lib"), "-o", dir.File("g.html"), "--index", big});
    EXPECT_EQ(g.code, 1);
    EXPECT_NE(g.err.find("larger than 2147483647 bytes"), std::string::npos) << g.err;
    EXPECT_FALSE(Exists(dir.File("g.html")));
    fs::remove(PathOf(big));
}

TEST(DumpNamesTest, ANameThatIsNotUtf8IsEscapedAndGivenInHex) {
    TempDir dir;
    orvane::StoredSymbol s{};
    s.head.lID = 1;
    s.head.wKind = SYMKIND_POINT;
    const char raw[] = {'a', '\xFF', '\xC3', 'b', 0};
    std::memcpy(s.head.szName, raw, sizeof raw);
    orvane::StoredSymbol t{};
    t.head.lID = 2;
    std::memcpy(t.head.szName, "\xE7\xAC\xA6", 4);  // valid UTF-8: as it is
    orvane::StoredSymbol u{};
    u.head.lID = 3;
    std::memcpy(u.head.szName, "c\xE7\xAC", 4);  // a sequence cut short: one U+FFFD a byte
    WriteBytes(dir.File("n.lib"), orvane::EncodeLibrary({s, t, u}));
    const CliResult r = RunCli({"dump", dir.File("n.lib")});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["symbols"][0]["szName"], "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    EXPECT_EQ(j["symbols"][0]["szNameHex"], "61ffc362");
    EXPECT_EQ(j["symbols"][1]["szName"], "\xE7\xAC\xA6");
    EXPECT_FALSE(j["symbols"][1].contains("szNameHex"));
    EXPECT_EQ(j["symbols"][2]["szName"], "c\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(j["symbols"][2]["szNameHex"], "63e7ac");
}

TEST(LibraryReaderTest, RefusesDuplicateIdsAndKeepsTheReservedField) {
    orvane::StoredSymbol s{};
    s.head.lID = 9;
    std::vector<orvane::StoredSymbol> out;
    std::string error;
    const std::vector<uint8_t> twice = orvane::EncodeLibrary({s, s});
    EXPECT_FALSE(orvane::DecodeLibrary(twice.data(), twice.size(), out, error));
    EXPECT_NE(error.find("duplicate id 9"), std::string::npos) << error;

    const std::vector<uint8_t> once = orvane::EncodeLibrary({s}, 0xBEEF);
    uint16_t reserved = 0;
    ASSERT_TRUE(orvane::DecodeLibrary(once.data(), once.size(), out, error, &reserved)) << error;
    EXPECT_EQ(reserved, 0xBEEF);
    EXPECT_EQ(orvane::EncodeLibrary(out, reserved), once) << "written again byte for byte";
}

}  // namespace
