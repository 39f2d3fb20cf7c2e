// The old-file layer's buffers: a file opened after a larger or a smaller one
// (whose buffer it may take over) holds exactly its own bytes, several open
// files never share one, and an empty file is empty.
#include "oldfile/OldFile.h"
#include "platform/Crew.h"
#include "platform/Faults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mwtest;

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

std::vector<uint8_t> Held(const OldFiles& files, HFILE h) {
    const OldFileBytes b = files.View(h);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

TEST(OldFileTest, EachOpenHoldsExactlyItsOwnBytes) {
    OldFiles files;
    TempDir dir;
    // Sizes in the order that reuses a buffer larger, smaller, equal and
    // (in the room a fresh one has past its file) a little larger.
    const std::vector<size_t> sizes = {70000, 10, 0, 70000, 70050, 200000, 1, 65537};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = dir.File(std::to_string(i).insert(0, 1, 'f'));
        const std::vector<uint8_t> want = Pattern(sizes[i], static_cast<uint8_t>(i));
        WriteBytes(path, want);
        const HFILE h = files.Open(path.c_str());
        ASSERT_NE(h, HFILE_ERROR) << i;
        EXPECT_TRUE(Held(files, h) == want) << "file " << i << " of " << sizes[i] << " bytes";
        files.Close(h);
    }
    // The kept buffer freed by a job, then a fresh one for the next open.
    {
        mwcrew::JobGroup dropping(nullptr);
        files.ReleaseSpare(&dropping);
        dropping.Wait();
    }
    const HFILE h = files.Open(dir.File("f0").c_str());
    EXPECT_TRUE(Held(files, h) == Pattern(sizes[0], 0));
    files.Close(h);
    files.ReleaseSpare();
}

TEST(OldFileTest, FilesOpenTogetherKeepTheirOwnBytes) {
    OldFiles files;
    TempDir dir;
    const std::vector<uint8_t> a = Pattern(5000, 1), b = Pattern(3000, 2);
    WriteBytes(dir.File("a"), a);
    WriteBytes(dir.File("b"), b);
    const HFILE ha = files.Open(dir.File("a").c_str());
    files.Close(files.Open(dir.File("b").c_str()));  // leaves a buffer behind
    const HFILE hb = files.Open(dir.File("b").c_str());
    const HFILE ha2 = files.Open(dir.File("a").c_str());
    EXPECT_TRUE(Held(files, ha) == a);
    EXPECT_TRUE(Held(files, hb) == b);
    EXPECT_TRUE(Held(files, ha2) == a);
    EXPECT_NE(files.View(ha).data, files.View(ha2).data);
    for (HFILE h : {ha, hb, ha2}) files.Close(h);
    std::string reason;
    EXPECT_EQ(files.Open(dir.File("missing").c_str(), &reason), HFILE_ERROR);
    EXPECT_FALSE(reason.empty());
    // Another table (another converter's) knows none of this one's handles.
    const HFILE mine = files.Open(dir.File("a").c_str());
    OldFiles other;
    EXPECT_EQ(other.View(mine).data, nullptr);
    other.Close(mine);
    EXPECT_TRUE(Held(files, mine) == a) << "closing it there leaves it open here";
    files.Close(mine);
}

// Bytes that tell every offset apart (a part read to the wrong place shows).
std::vector<uint8_t> Unrepeating(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = static_cast<uint8_t>(x);
    }
    return v;
}

// A file read in parts at once holds exactly what one plain read gives, for
// sizes at and around the parts' edges and any number of readers.
TEST(OldFileTest, ReadInPartsHoldsTheSameBytes) {
    OldFiles files;
    TempDir dir;
    constexpr size_t kMiB = size_t{1} << 20;
    const std::vector<uint8_t> big = Unrepeating(17 * kMiB + 3);
    struct Case {
        size_t size;
        int readers;
    };
    const Case cases[] = {{8 * kMiB - 1, 2}, {8 * kMiB, 2}, {8 * kMiB + 1, 3}, {12 * kMiB + 5, 3},
                          {17 * kMiB + 3, 4}, {17 * kMiB + 3, 8}, {1000, 8}, {0, 4}};
    for (const Case& c : cases) {
        std::string name = std::to_string(c.size);
        name.append(".old");
        const std::string path = dir.File(name);
        const std::vector<uint8_t> want(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(c.size));
        WriteBytes(path, want);
        const HFILE h = files.Open(path.c_str(), nullptr, c.readers);
        ASSERT_NE(h, HFILE_ERROR) << c.size;
        EXPECT_TRUE(Held(files, h) == want) << c.size << " bytes, " << c.readers << " readers";
        files.Close(h);
    }
    files.ReleaseSpare();
}

// A part whose read fails fails the open, with the system's reason.
TEST(OldFileTest, AFailedPartFailsTheOpen) {
    OldFiles files;
    TempDir dir;
    const std::string path = dir.File("big");
    WriteBytes(path, Unrepeating(size_t{9} << 20));
    std::string reason;
    HFILE h;
    {
        mwfault::Scope fail(mwfault::kRead, 1);  // the first part, read on this thread
        h = files.Open(path.c_str(), &reason, 2);
    }
    EXPECT_EQ(h, HFILE_ERROR);
    EXPECT_NE(reason.find("injected"), std::string::npos) << reason;
    files.ReleaseSpare();
}

}  // namespace
