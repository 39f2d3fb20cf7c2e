// The old-file layer's buffers: a file opened after a larger or a smaller one
// (whose buffer it may take over) holds exactly its own bytes, several open
// files never share one, and an empty file is empty.
#include "oldfile/OldFile.h"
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

std::vector<uint8_t> Held(HFILE h) {
    const OldFileBytes b = OldFileView(h);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

TEST(OldFileTest, EachOpenHoldsExactlyItsOwnBytes) {
    TempDir dir;
    // Sizes in the order that reuses a buffer larger, smaller and equal.
    const std::vector<size_t> sizes = {70000, 10, 0, 70000, 200000, 1, 65537};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = dir.File(std::to_string(i).insert(0, 1, 'f'));
        const std::vector<uint8_t> want = Pattern(sizes[i], static_cast<uint8_t>(i));
        WriteBytes(path, want);
        const HFILE h = OldFileOpen(path.c_str());
        ASSERT_NE(h, HFILE_ERROR) << i;
        EXPECT_TRUE(Held(h) == want) << "file " << i << " of " << sizes[i] << " bytes";
        OldFileClose(h);
    }
    OldFileReleaseSpare();
}

TEST(OldFileTest, FilesOpenTogetherKeepTheirOwnBytes) {
    TempDir dir;
    const std::vector<uint8_t> a = Pattern(5000, 1), b = Pattern(3000, 2);
    WriteBytes(dir.File("a"), a);
    WriteBytes(dir.File("b"), b);
    const HFILE ha = OldFileOpen(dir.File("a").c_str());
    OldFileClose(OldFileOpen(dir.File("b").c_str()));  // leaves a buffer behind
    const HFILE hb = OldFileOpen(dir.File("b").c_str());
    const HFILE ha2 = OldFileOpen(dir.File("a").c_str());
    EXPECT_TRUE(Held(ha) == a);
    EXPECT_TRUE(Held(hb) == b);
    EXPECT_TRUE(Held(ha2) == a);
    EXPECT_NE(OldFileView(ha).data, OldFileView(ha2).data);
    for (HFILE h : {ha, hb, ha2}) OldFileClose(h);
    std::string reason;
    EXPECT_EQ(OldFileOpen(dir.File("missing").c_str(), &reason), HFILE_ERROR);
    EXPECT_FALSE(reason.empty());
}

}  // namespace
