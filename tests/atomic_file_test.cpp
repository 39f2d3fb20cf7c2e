// The atomic file's positioned write: bytes written again over what was
// written, while the writes that follow go on at the end; refused past the
// end; a failure point like every write, kept as the file's failure. The
// clearing of what killed runs left for many targets at once: one look at
// each folder, and only names of the layer's exact form for those targets.
#include "platform/AtomicFile.h"
#include "platform/Faults.h"
#include "platform/MemoryFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A missing file reads as "(none)" and an empty one as "", so the tests can tell the two apart.
// The path alone decides which back end is asked.
std::string Held(const std::string& path) {
    if (mwmem::IsMemoryPath(path)) {
        std::vector<uint8_t> bytes;
        if (!mwmem::Get(path, bytes)) return "(none)";
        return std::string(bytes.begin(), bytes.end());
    }
    return mwtest::Exists(path) ? mwtest::ReadText(path) : "(none)";
}

// Each test runs twice: the parameter is false for the disk and true for the memory files.
class AtomicWriteAtTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) mwmem::Enable();
        path = GetParam() ? std::string("mem:target.bin") : dir.File("target.bin");
    }
    void TearDown() override {
        // The failure test expects nothing at the path, so no file of an earlier test may stay in
        // memory. On disk each test has its own temporary directory.
        if (GetParam()) mwmem::Clear();
    }
    mwtest::TempDir dir;
    std::string path;
};

TEST_P(AtomicWriteAtTest, WritesOverWhatWasWrittenAndAppendsOnAtTheEnd) {
    struct Case {
        uint64_t at;
        const char* over;
        const char* want;
    } cases[] = {
        {0, "AB", "ABcdefgh"},
        {2, "XY", "abXYefgh"},
        {5, "Z", "abcdeZgh"},
        {6, "", "abcdefgh"},
        {0, "ABCDEF", "ABCDEFgh"},
    };
    // With {2, "XY"}, "abcdef" becomes "abXYef", and the next write still lands at offset 6:
    // "abXYefgh". Offset 6 with no bytes is exactly the end and is accepted.
    for (const Case& c : cases) {
        mwfs::AtomicFile out;
        ASSERT_TRUE(out.Begin(path).Ok());
        ASSERT_TRUE(out.Write("abcdef").Ok());
        ASSERT_TRUE(out.WriteAt(c.at, c.over, std::string(c.over).size()).Ok()) << c.at;
        ASSERT_TRUE(out.Write("gh").Ok());
        // Eight is six bytes plus the two appended; the overwrites add nothing to the length.
        ASSERT_TRUE(out.Commit(8).Ok()) << c.at << " " << c.over;
        EXPECT_EQ(Held(path), c.want);
    }
}

TEST_P(AtomicWriteAtTest, PastTheEndOrFailingIsTheFilesFailure) {
    struct Case {
        const char* name;
        uint64_t at;
        size_t n;
        bool inject;
    } cases[] = {
        {"past the end", 5, 2, false},
        {"beyond the end", 100, 1, false},
        {"offset and length wrapping round", ~uint64_t{0}, 2, false},
        {"an injected write failure", 0, 2, true},
    };
    // Six bytes are written, so 5 + 2 = 7 is one too far. The largest offset plus 2 wraps to 1,
    // which a check of the plain sum would let through.
    for (const Case& c : cases) {
        mwfs::AtomicFile out;
        ASSERT_TRUE(out.Begin(path).Ok());
        ASSERT_TRUE(out.Write("abcdef").Ok());
        const std::string temp = out.TempPath();
        mwfs::Status wrote;
        {
            // The injected case is within range, so only the fault can make it fail. The scope
            // ends before the next write, whose failure therefore comes from the state the file
            // kept.
            mwfault::Scope armed(c.inject ? mwfault::kWrite : 0u, 1);
            wrote = out.WriteAt(c.at, "XYZ", c.n);
            EXPECT_EQ(mwfault::Fired(), c.inject) << c.name;
        }
        EXPECT_FALSE(wrote.Ok()) << c.name;
        EXPECT_FALSE(out.Write("gh").Ok()) << c.name << ": nothing is written after a failure";
        EXPECT_FALSE(out.Commit().Ok()) << c.name;
        EXPECT_EQ(Held(path), "(none)") << c.name;
        EXPECT_EQ(Held(temp), "(none)") << c.name << ": the temporary file is gone";
    }
}

// Disk writes started while the file is written (on Windows a flush on
// another thread, which the file's flush and close wait for) leave the file
// whole: written over, cut back and written on, then committed over an
// earlier file, or discarded with nothing left behind.
TEST_P(AtomicWriteAtTest, StartedDiskWritesLeaveTheFileWholeAndLetItGo) {
    struct Case {
        const char* name;
        bool rewind;
        bool commit;
    } cases[] = {
        {"committed", false, true},
        {"cut back, written on and committed", true, true},
        {"discarded", false, false},
    };
    const size_t kPiece = size_t{1} << 20;
    for (const Case& c : cases) {
        if (GetParam())
            mwmem::Put(path, std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        else
            mwtest::WriteText(path, "earlier");
        std::string want;
        mwfs::AtomicFile out;
        ASSERT_TRUE(out.Begin(path).Ok()) << c.name;
        const std::string temp = out.TempPath();
        for (int i = 0; i < 6; ++i) {
            const std::string piece(kPiece, static_cast<char>('a' + i));
            ASSERT_TRUE(out.Write(piece).Ok()) << c.name;
            want += piece;
            out.StartFlush();
            if (i == 3 && c.rewind) {
                ASSERT_TRUE(out.Rewind(kPiece + 5).Ok()) << c.name;
                want.resize(kPiece + 5);
                out.StartFlush();
            }
        }
        ASSERT_TRUE(out.WriteAt(2, "XY", 2).Ok()) << c.name;
        want.replace(2, 2, "XY");
        out.StartFlush();
        if (c.commit) {
            ASSERT_TRUE(out.Commit(want.size()).Ok()) << c.name;
            EXPECT_TRUE(Held(path) == want) << c.name << ": " << Held(path).size() << " bytes";
        } else {
            out.Discard();
            EXPECT_EQ(Held(path), "earlier") << c.name;
        }
        EXPECT_EQ(Held(temp), "(none)") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, AtomicWriteAtTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Memory" : "Disk"); });

TEST(ClearLeftBehindOfTest, LooksAtEachFolderOnceAndTakesOnlyTheTargetsExactNames) {
    mwtest::TempDir dir;
    mwtest::MakeFolder(dir.File("b"));
    std::vector<std::string> targets, left, kept;
    for (int n = 1; n <= 40; ++n) {
        const std::string target = dir.File((n % 2 ? "" : "b/") + std::to_string(n) + ".svg");
        targets.push_back(target);
        left.push_back(mwtest::LeftBehindPath(target, mwfs::kTempMarker));
    }
    kept.push_back(mwtest::LeftBehindPath(dir.File("99.svg"), mwfs::kTempMarker));  // no target of this run
    kept.push_back(mwtest::LeftBehindPath(dir.File("1.svg"), mwfs::kBackupMarker));  // another marker
    kept.push_back(dir.File(".1.svg.mw-notes1"));
    kept.push_back(dir.File("b/.2.svg.mw-draft"));
    std::string wrong = left[2];
    wrong.back() = wrong.back() == 'a' ? 'b' : 'a';  // its check part no longer matches
    kept.push_back(wrong);
    for (const std::string& path : left) mwtest::WriteText(path, "killed");
    for (const std::string& path : kept) mwtest::WriteText(path, "kept");

    mwfault::Arm(mwfault::kLook, 0);
    const mwfs::Status cleared = mwfs::ClearLeftBehindOf(targets, mwfs::kTempMarker);
    EXPECT_EQ(mwfault::Disarm(), 2u) << "one listing for each of the two folders";
    ASSERT_TRUE(cleared.Ok()) << cleared.Reason();
    for (const std::string& path : left) EXPECT_FALSE(mwtest::Exists(path)) << path;
    for (const std::string& path : kept) EXPECT_EQ(Held(path), "kept") << path;

    // One that a live run holds: not touched, and said.
    mwfs::Result<mwfs::Created> live = mwfs::CreateBeside(targets[0], mwfs::kTempMarker);
    ASSERT_TRUE(live.Ok()) << live.Reason();
    const mwfs::Status held = mwfs::ClearLeftBehindOf(targets, mwfs::kTempMarker);
    EXPECT_EQ(held.Code(), mwfs::Errc::kHeld) << held.Reason();
    EXPECT_TRUE(mwtest::Exists(live->path));
}

}  // namespace
