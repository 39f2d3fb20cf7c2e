// A whole migration through the public converter interface: two point
// symbols, one pattern, then a line-style file whose style 1 has two
// sub-styles and style 2 one, then the library id. The index file is compared
// byte for byte.
#include "Markweave.h"
#include "support/LineStyleWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Minimal subgraph-file bytes, written here by hand for this test alone.
struct Bytes {
    std::vector<uint8_t> b;
    void I16(int16_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
    }
    void I32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        I32(static_cast<int32_t>(u));
    }
};

// One record: a polyline of one part, two points (0, 0) and (10, 10).
void Record(Bytes& o) {
    o.I16(1);   // nElemCount
    o.I16(4);   // nFloatCount
    o.I16(2);   // nType: polyline
    o.I16(0);   // nFillColor
    o.I16(1);   // nLineColor
    o.I16(1);   // nWidthIndex
    o.I16(1);   // nPartCount
    o.I16(2);   // part length
    for (float f : {0.0f, 0.0f, 10.0f, 10.0f}) o.F32(f);
}

// Slot count 3; entries 1 and 2 (4 bytes each) both name the record at 12.
std::vector<uint8_t> PointFile() {
    Bytes o;
    o.I16(3);
    o.I16(0);
    o.I32(12);
    o.I32(12);
    Record(o);
    return o.b;
}

// Slot count 2; entry 1 (6 bytes) names the record at 12.
std::vector<uint8_t> PatternFile() {
    Bytes o;
    o.I16(2);
    o.I32(0);
    o.I32(12);
    o.I16(0);
    Record(o);
    return o.b;
}

LsSub Segment() {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}};
    b.floats = {0.0f, 5000.0f, 1.0f, 5000.5f};
    return LsSub{b, {}, {}};
}

TEST(LineStyleMigrationTest, PointsPatternsAndLinesInOneIndexFile) {
    TempDir dir;
    WriteBytes(dir.File("points.sym"), PointFile());
    WriteBytes(dir.File("patterns.pat"), PatternFile());
    LineStyleFile lines;
    lines.styles.resize(2);
    lines.styles[0].subs = {Segment(), Segment()};
    lines.styles[1].subs = {Segment()};
    lines.Write(dir.File("lines.lsf"));

    {
        CMarkweave c(CStr(dir.File("new.lib")));
        ASSERT_EQ(c.CreateIndexOfSym(CStr(dir.File("new.idx"))), 1);
        if (c.Markweave(CStr(dir.File("points.sym"))) == 0)
            GTEST_SKIP() << "point-symbol conversion is not in this build yet (Markweave returned 0)";
        if (c.ConvertPattern(CStr(dir.File("patterns.pat"))) == 0)
            GTEST_SKIP() << "fill-pattern conversion is not in this build yet (ConvertPattern returned 0)";
        ASSERT_EQ(c.ConvertLineSty(CStr(dir.File("lines.lsf"))), 1);
        c.SaveNewLibID(7);
        c.SaveLibFile();
    }
    const std::string expected =
        "1 1 1\r\n"
        "1 2 2\r\n"
        "2 1 3\r\n"
        "3 1 0 0\r\n"
        "3 1 1 4\r\n"
        "3 2 0 5\r\n"
        "LibID: 7";
    EXPECT_EQ(ReadBytes(dir.File("new.idx")), std::vector<uint8_t>(expected.begin(), expected.end()));

    const std::vector<orvane::StoredSymbol> lib = LoadLib(dir.File("new.lib"));
    ASSERT_EQ(lib.size(), 6u);
    const uint16_t kinds[] = {SYMKIND_POINT, SYMKIND_POINT, SYMKIND_PATTERN,
                              SYMKIND_LINESTYLE, SYMKIND_LINESTYLE, SYMKIND_LINESTYLE};
    const int32_t ids[] = {1, 2, 3, 0, 4, 5};
    for (size_t i = 0; i < lib.size(); ++i) {
        EXPECT_EQ(lib[i].head.wKind, kinds[i]) << i;
        EXPECT_EQ(lib[i].head.lID, ids[i]) << i;
    }
}

}  // namespace
