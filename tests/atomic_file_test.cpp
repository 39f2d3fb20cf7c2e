// The atomic file's positioned write: bytes written again over what was
// written, while the writes that follow go on at the end; refused past the
// end; a failure point like every write, kept as the file's failure.
#include "platform/AtomicFile.h"
#include "platform/Faults.h"
#include "platform/MemoryFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(BackEnds, AtomicWriteAtTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Memory" : "Disk"); });

}  // namespace
