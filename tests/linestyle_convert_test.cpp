// Line-style conversion through the converter: the fixed transform, items,
// head and anchor, ids and index lines, and every drop rule.
#include "Markweave.h"
#include "linestyle/LineStyleExtent.h"
#include "linestyle/LineStyleReader.h"
#include "oldfile/OldFile.h"
#include "support/LineStyleWriter.h"
#include "support/MarkweaveTestAccess.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

using Symbols = std::vector<orvane::StoredSymbol>;

// What one conversion leaves behind, gathered so that a test can look at it after the converter is
// gone. result is the return value of the last ConvertLineSty call, and nextId, lineFile and
// lineCount are the converter's own state, read before the library is saved. lib and index are
// read back from the files on disk.
struct LinesRun {
    short result = 0;
    Symbols lib;
    std::string index;
    int32_t nextId = 0;
    HFILE lineFile = 0;
    int16_t lineCount = 0;
};

// Converts the file (once per entry of `times`) into a fresh library with
// the index file open, the counter starting at startId.
LinesRun Convert(const LineStyleFile& f, int32_t startId = 1, int times = 1) {
    TempDir dir;
    f.Write(dir.File("lines.lsf"));
    LinesRun run;
    {
        // The inner scope ends the converter before the library and the index are read back below.
        CMarkweave c(CStr(dir.File("out.lib")));
        EXPECT_EQ(c.CreateIndexOfSym(CStr(dir.File("out.idx"))), 1);
        // The counter is set after the index file is opened and before the first conversion, so a
        // test picks the first id that the counter hands out.
        MarkweaveTestAccess::SetNextID(c, startId);
        // With times above 1 the same file goes through one converter again, so the counter and
        // the library carry over from pass to pass.
        for (int i = 0; i < times; ++i) run.result = c.ConvertLineSty(CStr(dir.File("lines.lsf")));
        run.nextId = MarkweaveTestAccess::NextID(c);
        run.lineFile = MarkweaveTestAccess::LineFile(c);
        run.lineCount = MarkweaveTestAccess::LineCount(c);
        c.SaveLibFile();
    }
    run.lib = LoadLib(dir.File("out.lib"));
    run.index = ReadText(dir.File("out.idx"));
    return run;
}

// The one symbol that a one-sub-style file gives.
orvane::StoredSymbol ConvertOne(const LsBlob& blob) {
    // The one sub-style is style 1 sub-style 0, so its symbol has id 0 whatever the counter holds.
    LinesRun run = Convert(OneSubStyle(blob));
    EXPECT_EQ(run.lib.size(), 1u);
    // EXPECT_EQ records a failure but does not stop the test, so an empty library gives a blank
    // symbol here instead of an access to lib[0].
    return run.lib.empty() ? orvane::StoredSymbol{} : run.lib[0];
}

// Pairs have the equality and the printing that gtest needs, so a whole point list is compared in
// one EXPECT_EQ.
std::vector<std::pair<int, int>> Points(const orvane::StoredItem& it) {
    std::vector<std::pair<int, int>> p;
    for (const SYMPOINT& s : it.points) p.emplace_back(s.x, s.y);
    return p;
}

// The length is bounded by 12, so a name that fills the field without a terminating zero is still
// read correctly.
std::string Name(const orvane::StoredSymbol& s) { return std::string(s.head.szName, strnlen(s.head.szName, 12)); }

// One element whose coordinate index is 0, followed by the four floats it reads as two points. Y
// values near 5000 land near zero after the transform, which is why the tests use 5000 as their
// base line.
LsBlob Segment(float x0, float y0, float x1, float y1, int8_t type = 0, int8_t width = 1) {
    LsBlob b;
    b.elems = {LsElem{type, width, 0, 0}};
    b.floats = {x0, y0, x1, y1};
    return b;
}

// The two empty members leave the blob's place and size to the writer; tests that need a bad entry
// assign blobOffset or blobSize afterwards.
LsSub Sub(const LsBlob& b) { return LsSub{b, {}, {}}; }

// 4999.99755859375 = 5000 - 5/2048: Y = -24.414..., rounded toward zero -23.
constexpr float kYMinus23 = 4999.99755859375f;

// X becomes x * 10000 and Y becomes (y - 5000) * 10000, so 0.25 gives 2500 and 5001 gives 10000.
// The second element starts at float 4 and so reads (-0.25, 5000.5) and (1.5, 4999). Its last Y is
// -10000, which with 0.5 added is -9999.5 and truncates to -9999.
TEST(LineStyleConvertTest, FixedTransformScalesBy10000AndShiftsYBy5000) {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}, LsElem{5, 1, 0, 4}};
    b.floats = {0.25f, 5000.0f, 0.0f, 5001.0f, -0.25f, 5000.5f, 1.5f, 4999.0f};
    const orvane::StoredSymbol s = ConvertOne(b);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(Points(s.items[0]), (std::vector<std::pair<int, int>>{{2500, 0}, {0, 10000}}));
    // RoundCoord truncates toward zero after adding 0.5: -2500 -> -2499
    EXPECT_EQ(Points(s.items[1]), (std::vector<std::pair<int, int>>{{-2499, 5000}, {15000, -9999}}));
    for (const orvane::StoredItem& it : s.items) {
        EXPECT_EQ(it.header.byKind, SYMITEM_POLYLINE);
        EXPECT_EQ(it.header.byPartCount, 1);
        EXPECT_EQ(it.header.nPointCount, 2);  // bare list: no terminator
        EXPECT_EQ(it.header.lReserved, 0u);
    }
}

// The counter starts at 7 so that id 0 cannot be mistaken for a counted one. Sub-style (1, 0)
// takes 0, then (1, 1) takes 7 and (2, 0) takes 8, which leaves the counter at 9. After the
// leading 3, an index line holds style, sub-style and new id.
TEST(LineStyleConvertTest, StyleOneSubZeroTakesIdZeroAndLeavesTheCounter) {
    LineStyleFile f;
    f.styles = {LsStyle{{Sub(Segment(0, 5000, 1, 5000)), Sub(Segment(0, 5000, 2, 5000))}, {}, {}},
                LsStyle{{Sub(Segment(0, 5000, 3, 5000))}, {}, {}}};
    const LinesRun run = Convert(f, 7);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.index, "3 1 0 0\r\n3 1 1 7\r\n3 2 0 8\r\n");
    ASSERT_EQ(run.lib.size(), 3u);
    const int32_t ids[] = {0, 7, 8};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.lib[i].head.lID, ids[i]);
        EXPECT_EQ(Name(run.lib[i]), std::to_string(ids[i]));
        EXPECT_EQ(run.lib[i].head.wKind, SYMKIND_LINESTYLE);
        EXPECT_EQ(run.lib[i].head.nAnchorX, 0);
    }
    EXPECT_EQ(run.nextId, 9);
}

// Two passes over two sub-styles write four index lines but store three symbols: 0, 1 and 2. The
// second (1, 0) asks for id 0 again and is refused, while the second (1, 1) takes the next counted
// id.
TEST(LineStyleConvertTest, SecondFileOfTheSameConverterHasItsIdZeroRefused) {
    LineStyleFile f;
    f.styles = {LsStyle{{Sub(Segment(0, 5000, 1, 5000)), Sub(Segment(0, 5000, 2, 5000))}, {}, {}}};
    const LinesRun run = Convert(f, 1, 2);
    // The index line of the refused (1, 0) stays; (1, 0) never moves the counter.
    EXPECT_EQ(run.index, "3 1 0 0\r\n3 1 1 1\r\n3 1 0 0\r\n3 1 1 2\r\n");
    EXPECT_EQ(run.lib.size(), 3u);
    EXPECT_EQ(run.nextId, 3);
}

// Feeds the extent directly, without a file. It starts with min Y 10000 and max Y 0, and values
// only widen these bounds, so points at 12000 and 13000 leave the min at 10000. The anchor is half
// of min plus max, truncated toward zero: (10000 + 13000) / 2 = 11500, and (-3 + 0) / 2 = -1.
TEST(LineStyleConvertTest, ExtentRulesFromTheirStartValues) {
    struct Case {
        const char* name;
        int16_t minY, maxY, anchor;
        // Makes the calls under test on a fresh extent. Their order can matter, because each call
        // compares with the bounds left by the one before.
        std::function<void(LineStyleExtent&)> feed;
    };
    const std::vector<Case> cases = {
        {"points above the start bounds", 10000, 13000, 11500, [](LineStyleExtent& e) { e.Point(12000); e.Point(13000); }},
        {"points below zero", -300, 0, -150, [](LineStyleExtent& e) { for (int y = -300; y <= -100; y += 100) e.Point(static_cast<int16_t>(y)); }},
        {"anchor truncates toward zero", -3, 0, -1, [](LineStyleExtent& e) { e.Point(-3); }},
        {"nothing fed", 10000, 0, 5000, [](LineStyleExtent&) {}},
        // the arc's circle: 5000 + R first lowers min y to 6000, then 5000 - R
        // (R slightly above 1000) to 3999
        {"circle steps in order", 3999, 6000, 4999, [](LineStyleExtent& e) { e.Circle(5000, 0.1f * 10000.0); }},
        {"negative radius", -500, 500, 0, [](LineStyleExtent& e) { e.Circle(0, -500.0); }},
        {"extremes sum in 32 bits", -32768, 32767, 0, [](LineStyleExtent& e) { e.Point(32767); e.Point(-32768); }},
    };
    for (const Case& c : cases) {
        // A new extent for each case, since bounds never shrink back to their start values.
        LineStyleExtent e;
        c.feed(e);
        EXPECT_EQ(e.minY, c.minY) << c.name;
        EXPECT_EQ(e.maxY, c.maxY) << c.name;
        EXPECT_EQ(e.AnchorY(), c.anchor) << c.name;
    }
}

// The same start bounds as in the extent test, now reached through whole blobs. For Y 15000 and
// 20000 the anchor is (10000 + 20000) / 2 = 15000, and for -4999 and -2499 it is (-4999 + 0) / 2 =
// -2499.
TEST(LineStyleConvertTest, AnchorYFromTheConvertedGeometry) {
    struct Case {
        const char* name;
        LsBlob blob;
        int16_t anchor;
    };
    // Elements of ignored kinds feed nothing to the extent, so the anchor comes from the start
    // values: (10000 + 0) / 2 = 5000.
    LsBlob ignoredOnly;
    ignoredOnly.elems = {LsElem{LsType(7, true), 0, 0, 0}, LsElem{-1, 0, 0, 0}};
    // A negative element count still gives a symbol, with no items, whereas a count of 0 drops the
    // sub-style.
    LsBlob noElements;
    noElements.elementCount = -3;
    // The arc feeds its full circle, not just its rim points. Centre Y 5000 and radius 1000 give
    // bounds 3999 and 6000 and so anchor 4999; the points at 5000 and 6000 alone would give 5500.
    LsBlob arc;
    arc.elems = {LsElem{LsType(LS_ARC), 0, 0, 0}};
    arc.floats = {0.5f, 5000.5f, 0.1f, 0.0f, 90.0f};
    const std::vector<Case> cases = {
        {"Y 15000 and 20000: min stays 10000", Segment(0, 5001.5f, 0, 5002.0f), 15000},
        {"Y -4999 and -2499 (-5000 and -2500 rounded toward zero): max stays 0", Segment(0, 4999.5f, 0, 4999.75f), -2499},
        {"min -23, max 0: truncated toward zero", Segment(0, kYMinus23, 0, 5000.0f), -11},
        {"only ignored kinds", ignoredOnly, 5000},
        {"negative element count", noElements, 5000},
        {"arc", arc, 4999},
    };
    for (const Case& c : cases) {
        const orvane::StoredSymbol s = ConvertOne(c.blob);
        EXPECT_EQ(s.head.nAnchorY, c.anchor) << c.name;
    }
}

// An arc reads five floats: centre X and Y, radius, start and end angle in degrees. It is stored
// as the centre and the two rim points, here at 0 and 90 degrees. A circle or disc reads three
// floats and is stored as the centre and one point to its right.
TEST(LineStyleConvertTest, ArcAndCirclePoints) {
    LsBlob b;
    b.elems = {LsElem{LsType(LS_ARC), 0, 0, 0}, LsElem{LsType(LS_CIRCLE), 0, 0, 5}, LsElem{LsType(LS_DISC, true), 0, 0, 5}};
    // The first five floats belong to the arc; the circle and the disc both start at float 5, with
    // a radius of 0.00009, or 0.9 after scaling.
    b.floats = {0.5f, 5000.5f, 0.1f, 0.0f, 90.0f, 0.1f, 5000.0f, 0.00009f};
    const orvane::StoredSymbol s = ConvertOne(b);
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items[0].header.byKind, SYMITEM_ARC);
    EXPECT_EQ(s.items[0].header.byPartCount, 0);
    EXPECT_EQ(s.items[0].header.nPointCount, 3);
    EXPECT_EQ(Points(s.items[0]), (std::vector<std::pair<int, int>>{{5000, 5000}, {6000, 5000}, {5000, 6000}}));
    // the rim is truncated, not rounded: 1000 + 0.9 gives 1000, not 1001
    EXPECT_EQ(s.items[1].header.byKind, SYMITEM_CIRCLE);
    EXPECT_EQ(s.items[1].header.nPointCount, 2);
    EXPECT_EQ(Points(s.items[1]), (std::vector<std::pair<int, int>>{{1000, 0}, {1000, 0}}));
    EXPECT_EQ(s.items[2].header.byKind, SYMITEM_DISC);
    EXPECT_EQ(Points(s.items[2]), Points(s.items[1]));  // the same floats, shared
}

// Adding 32 to a type code keeps the kind and turns the colour from 0 to 1: code 3 is a disc of
// colour 0 and code 35 a disc of colour 1. Code 39 is 32 + 7 and gives no item, just as 7 does.
TEST(LineStyleConvertTest, TypeCodesGiveKindAndColour) {
    struct Case {
        int8_t code;
        int kind;  // byKind, or 0 for no item
        int32_t colour;
    };
    const Case cases[] = {
        {33, SYMITEM_POLYGON, 1}, {1, SYMITEM_POLYGON, 0},   {38, SYMITEM_POLYGON, 1}, {35, SYMITEM_DISC, 1},
        {3, SYMITEM_DISC, 0},     {2, SYMITEM_CIRCLE, 0},    {36, SYMITEM_ARC, 1},     {32, SYMITEM_POLYLINE, 1},
        {5, SYMITEM_POLYLINE, 0}, {39, 0, 0},                {7, 0, 0},                {-1, 0, 0},
    };
    for (const Case& c : cases) {
        LsBlob b;
        b.elems = {LsElem{c.code, 3, 2, 0}};
        // Five floats are enough for any kind in the table: an arc reads all five, a circle or
        // disc three, and a segment or an area of two points four.
        b.floats = {0.0f, 5000.0f, 0.01f, 5000.0f, 0.0f};
        const orvane::StoredSymbol s = ConvertOne(b);
        if (c.kind == 0) {
            // ConvertOne has already checked that the symbol exists, so an ignored element leaves
            // an empty symbol and does not drop the sub-style.
            EXPECT_TRUE(s.items.empty()) << "code " << int(c.code);
            continue;
        }
        ASSERT_EQ(s.items.size(), 1u) << "code " << int(c.code);
        EXPECT_EQ(s.items[0].header.byKind, c.kind) << "code " << int(c.code);
        EXPECT_EQ(s.items[0].header.lColor, c.colour) << "code " << int(c.code);
        // The colour flag is the reverse of the colour: 1 for colour 0, and 0 for colour 1.
        EXPECT_EQ(s.items[0].header.byColorFlag, c.colour == 0 ? 1 : 0) << "code " << int(c.code);
        EXPECT_EQ(s.items[0].header.nWidth, 10) << "code " << int(c.code);
    }
}

// Index 32 is the last with a width of its own. Indexes past it and negative ones fall back to
// width 5, as index 1 has, without an error. Only index 0 sets the width flag.
TEST(LineStyleConvertTest, WidthIndexInAndOutsideTheTable) {
    struct Case {
        int8_t index;
        int16_t width;
        uint8_t flag;
    };
    const Case cases[] = {{0, 5, 1}, {1, 5, 0}, {28, 229, 0}, {32, 270, 0}, {33, 5, 0}, {-1, 5, 0}, {127, 5, 0}};
    for (const Case& c : cases) {
        const orvane::StoredSymbol s = ConvertOne(Segment(0, 5000, 1, 5000, 0, c.index));
        ASSERT_EQ(s.items.size(), 1u);
        EXPECT_EQ(s.items[0].header.nWidth, c.width) << "index " << int(c.index);
        EXPECT_EQ(s.items[0].header.byWidthFlag, c.flag) << "index " << int(c.index);
    }
}

// The areas and the segment share one float list through their coordinate indexes, which count
// floats: the segment's index 2 starts at the second point.
TEST(LineStyleConvertTest, AreaItemsCarryABareList) {
    LsBlob b;
    b.elems = {LsElem{LsType(LS_AREA), 0, 3, 0}, LsElem{LsType(LS_AREA2), 0, 0, 0},
               LsElem{LsType(LS_AREA), 0, -4, 0}, LsElem{LsType(LS_SEGMENT), 0, 0, 2}};
    b.floats = {0.0f, 5000.0f, 0.5f, 5000.5f, 1.0f, 5000.0f};
    const orvane::StoredSymbol s = ConvertOne(b);
    // the area with a negative point count gives no item; the rest do
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items[0].header.byKind, SYMITEM_POLYGON);
    EXPECT_EQ(s.items[0].header.byPartCount, 1);
    EXPECT_EQ(s.items[0].header.nPointCount, 3);
    EXPECT_EQ(Points(s.items[0]), (std::vector<std::pair<int, int>>{{0, 0}, {5000, 5000}, {10000, 0}}));
    // An area with a point count of 0 still gives an item with an empty list; only a negative
    // count leaves the item out.
    EXPECT_EQ(s.items[1].header.nPointCount, 0);
    EXPECT_TRUE(s.items[1].points.empty());
    EXPECT_EQ(s.items[2].header.byKind, SYMITEM_POLYLINE);
    EXPECT_EQ(Points(s.items[2]), (std::vector<std::pair<int, int>>{{5000, 5000}, {10000, 0}}));
}

// Style 1 has a good sub-style at each end and four bad ones between. The last one has sub-style
// number 5 but id 1, which shows that a dropped sub-style uses up no id.
TEST(LineStyleConvertTest, DroppedSubStylesTakeNoIdAndNoLine) {
    LsBlob ok = Segment(0, 5000, 1, 5000);
    LsBlob empty = ok;
    empty.elementCount = 0;
    LsBlob lastNegative = ok;
    lastNegative.elems.push_back(LsElem{0, 0, 0, 0});
    // The negative index stands in the last element, after two good ones, and still drops the
    // whole sub-style rather than that element alone.
    lastNegative.elems.push_back(LsElem{LsType(9), 0, 0, -2});
    // 3.3 scales to 33000, above the 16-bit limit of 32767.
    LsBlob tooWide = Segment(0, 5000, 3.3f, 5000);
    LsBlob shortFloats = ok;
    // The element needs four floats and the blob holds three.
    shortFloats.floats.resize(3);

    LineStyleFile f;
    f.styles.resize(4);
    f.styles[0].subs = {Sub(ok), Sub(empty), Sub(lastNegative), Sub(tooWide), Sub(shortFloats), Sub(ok)};
    f.styles[1].subs = {Sub(ok), Sub(ok)};
    f.styles[1].subs[0].blobSize = -1;  // no blob
    f.styles[1].subs[1].blobOffset = -10;
    f.styles[2].subs = {Sub(ok)};
    // The count in the style entry decides, not the sub-styles that were written, so this good
    // sub-style is not visited.
    f.styles[2].subCount = 0;           // no sub-styles
    f.styles[3].subs = {Sub(ok), Sub(ok)};
    f.styles[3].subCount = -2;
    const LinesRun run = Convert(f);
    EXPECT_EQ(run.index, "3 1 0 0\r\n3 1 5 1\r\n");
    EXPECT_EQ(run.lib.size(), 2u);
    EXPECT_EQ(run.nextId, 2);
}

// The missing bytes cost the second sub-style only: the first is converted, and the call still
// returns 1.
TEST(LineStyleConvertTest, FileCutShortInsideABlob) {
    LineStyleFile f;
    f.styles = {LsStyle{{Sub(Segment(0, 5000, 1, 5000)), Sub(Segment(0, 5000, 2, 5000))}, {}, {}}};
    f.cutTo = f.Encode().size() - 3;
    const LinesRun run = Convert(f);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.index, "3 1 0 0\r\n");
}

// Styles are numbered from 1 and the slot count includes slot 0, so a count of 2 is the smallest
// that holds a style. The call succeeds all the same, and the converter keeps the count as it
// stands in the file, even -5.
TEST(LineStyleConvertTest, SlotCountsZeroAndOneHoldNoStyles) {
    for (const int16_t count : {int16_t{0}, int16_t{1}, int16_t{-5}}) {
        LineStyleFile f = OneSubStyle(Segment(0, 5000, 1, 5000));
        f.slotCount = count;
        const LinesRun run = Convert(f);
        EXPECT_EQ(run.result, 1) << count;
        EXPECT_TRUE(run.lib.empty()) << count;
        EXPECT_EQ(run.index, "") << count;
        EXPECT_EQ(run.lineCount, count);
    }
}

TEST(LineStyleConvertTest, HandleIsBackToMinusOneAfterTheFileIsClosed) {
    const LinesRun run = Convert(OneSubStyle(Segment(0, 5000, 1, 5000)));
    EXPECT_EQ(run.lineFile, HFILE_ERROR);

    TempDir dir;
    CMarkweave c(CStr(dir.File("out.lib")));
    // A file that cannot be opened gives 0, unlike a file that opens but holds no styles, which
    // gives 1.
    EXPECT_EQ(c.ConvertLineSty(CStr(dir.File("missing.lsf"))), 0);
    EXPECT_EQ(MarkweaveTestAccess::LineFile(c), HFILE_ERROR);
    // and ConvertALineSty is refused once the file is closed
    EXPECT_EQ(c.ConvertALineSty(1, 0), 0);
}

// The exception comes from the library's append, in the middle of the walk while the line-style
// file is open. The handle member must be reset on this path too, or later direct calls would take
// the file for open.
TEST(LineStyleConvertTest, HandleIsBackToMinusOneWhenAnExceptionLeaves) {
    TempDir dir;
    OneSubStyle(Segment(0, 5000, 1, 5000)).Write(dir.File("lines.lsf"));
    // Declared before the converter, so the replacement library outlives it: locals are destroyed
    // in reverse order.
    ScopedTestLibrary scope([](CMapSymbol*) -> long { throw std::runtime_error("append failed"); });
    CMarkweave c(CStr(dir.File("out.lib")));
    EXPECT_THROW(c.ConvertLineSty(CStr(dir.File("lines.lsf"))), std::runtime_error);
    EXPECT_EQ(MarkweaveTestAccess::LineFile(c), HFILE_ERROR);
}

TEST(LineStyleConvertTest, NothingWithoutALibrary) {
    TempDir dir;
    OneSubStyle(Segment(0, 5000, 1, 5000)).Write(dir.File("lines.lsf"));
    ScopedTestLibrary scope(nullptr);  // the library cannot be created
    CMarkweave c(CStr(dir.File("out.lib")));
    EXPECT_EQ(c.ConvertLineSty(CStr(dir.File("lines.lsf"))), 0);
    EXPECT_EQ(MarkweaveTestAccess::LineFile(c), HFILE_ERROR);
    // even with a file handed over by hand
    const HFILE h = MarkweaveTestAccess::Files(c).Open(dir.File("lines.lsf").c_str());
    // With an open file and slot count 2, style 1 is in range, so the 0 below can only come from
    // the absent library.
    MarkweaveTestAccess::SetLineFile(c, h, 2);
    EXPECT_EQ(c.ConvertALineSty(1, 0), 0);
    // The test opened this handle itself, so it closes it and also clears the member, which would
    // otherwise still name a closed file.
    MarkweaveTestAccess::Files(c).Close(h);
    MarkweaveTestAccess::SetLineFile(c, HFILE_ERROR, 0);
}

TEST(LineStyleConvertTest, DirectCallsTestTheRangeAsTheWalkDoesNot) {
    // Two styles written, slot count 2: the walk converts style 1 only, but a
    // direct call with style == slot count passes the range test and reads
    // the 6 bytes after the last slot as its entry.
    LineStyleFile f;
    f.styles = {LsStyle{{Sub(Segment(0, 5000, 1, 5000))}, {}, {}},
                LsStyle{{Sub(Segment(0, 5000, 2, 5000)), Sub(Segment(0, 5000, 3, 5000))}, {}, {}}};
    f.slotCount = 2;
    TempDir dir;
    f.Write(dir.File("lines.lsf"));
    Symbols lib;
    {
        CMarkweave c(CStr(dir.File("out.lib")));
        ASSERT_EQ(c.CreateIndexOfSym(CStr(dir.File("out.idx"))), 1);
        const HFILE h = MarkweaveTestAccess::Files(c).Open(dir.File("lines.lsf").c_str());
        // Everything below needs an open file, so the test stops here if there is none.
        ASSERT_NE(h, HFILE_ERROR);
        // Puts the converter in the state it has during ConvertLineSty's walk, so that single
        // sub-styles can be asked for in any order.
        MarkweaveTestAccess::SetLineFile(c, h, 2);
        EXPECT_EQ(c.ConvertALineSty(2, 1), 1);   // admitted
        // A return of 1 does not mean that a symbol was made. This call and the next three also
        // return 1 but leave no index line, no symbol and no used id; 0 is kept for a closed file
        // or an absent library.
        EXPECT_EQ(c.ConvertALineSty(3, 0), 1);   // above the slot count
        EXPECT_EQ(c.ConvertALineSty(0, 0), 1);
        EXPECT_EQ(c.ConvertALineSty(1, -1), 1);  // negative sub-style: refused
        EXPECT_EQ(c.ConvertALineSty(1, 1), 1);   // not below nSubCount
        EXPECT_EQ(c.ConvertALineSty(1, 0), 1);
        // Sub-style (2, 1) took id 1 from a counter that starts at 1, and (1, 0) took id 0 without
        // moving it.
        EXPECT_EQ(MarkweaveTestAccess::NextID(c), 2);
        MarkweaveTestAccess::Files(c).Close(h);
        MarkweaveTestAccess::SetLineFile(c, HFILE_ERROR, 2);
        c.SaveLibFile();
    }
    EXPECT_EQ(ReadText(dir.File("out.idx")), "3 2 1 1\r\n3 1 0 0\r\n");
    lib = LoadLib(dir.File("out.lib"));
    ASSERT_EQ(lib.size(), 2u);
    // Symbols are stored in the order they were committed, so the first is (2, 1), whose segment
    // ends at X 3, scaled to 30000.
    EXPECT_EQ(lib[0].items[0].points[1].x, 30000);
}

}  // namespace
