// A whole migration through the public converter interface: two point
// symbols, one pattern, then a line-style file whose style 1 has two
// sub-styles and style 2 one, then the library id. The index file is compared
// byte for byte.
#include "Markweave.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// One record: a polyline of one part, two points (0, 0) and (0.5, 0.5)
// (small enough for a pattern's fixed factor).
SgRecord Polyline() {
    SgRecord r;
    r.elements = {SgElement{2, 0, 1, 1, 1}};
    r.partLengths = {2};
    r.floats = {0.0f, 0.0f, 0.5f, 0.5f};
    return r;
}

// Slot count 3; entries 1 and 2 both name the one record.
SgFile PointFile() {
    SgFile f = SgFileOf(false, {Polyline()});
    f.entries = {SgEntry{0, 0}, SgEntry{0, 0}};
    return f;
}

LsSub Segment() {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}};
    b.floats = {0.0f, 5000.0f, 1.0f, 5000.5f};
    return LsSub{b, {}, {}};
}

TEST(LineStyleMigrationTest, PointsPatternsAndLinesInOneIndexFile) {
    TempDir dir;
    WriteSubgraphFile(dir.File("points.sym"), PointFile());
    WriteSubgraphFile(dir.File("patterns.pat"), SgFileOf(true, {Polyline()}));
    LineStyleFile lines;
    lines.styles.resize(2);
    lines.styles[0].subs = {Segment(), Segment()};
    lines.styles[1].subs = {Segment()};
    lines.Write(dir.File("lines.lsf"));

    {
        CMarkweave c(CStr(dir.File("new.lib")));
        ASSERT_EQ(c.CreateIndexOfSym(CStr(dir.File("new.idx"))), 1);
        ASSERT_EQ(c.Markweave(CStr(dir.File("points.sym"))), 1);
        ASSERT_EQ(c.ConvertPattern(CStr(dir.File("patterns.pat"))), 1);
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
