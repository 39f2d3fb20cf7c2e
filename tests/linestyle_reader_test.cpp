// The line-style reader alone: decoding, the type code, the walk, and the
// reason it gives for every malformed sub-style (never a read outside the
// bytes; the sanitizer builds check that).
#include "linestyle/LineStyleReader.h"
#include "linestyle/LineStyleTransform.h"
#include "support/LineStyleWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace mwtest;

namespace {

// Parses the encoded bytes with the slot count that the bytes themselves declare, so a case can
// lie about that count simply by encoding another one. LoadLineSubStyle also judges the converted
// range, which ReadLineSubStyle does not.
LineStyleReason Load(const std::vector<uint8_t>& bytes, int16_t style, int16_t sub, LineSubStyle& out) {
    const ByteReader file(bytes.data(), bytes.size());
    return LoadLineSubStyle(file, ReadLineSlotCount(file), style, sub, out);
}

// For checks where only the verdict matters: the decoded sub-style is dropped. The defaults ask
// for the first sub-style of the first style; styles count from 1, sub-styles from 0.
LineStyleReason Load(const LineStyleFile& f, int16_t style = 1, int16_t sub = 0) {
    LineSubStyle out;
    return Load(f.Encode(), style, sub, out);
}

// One element whose coordinates start at float 0. Its point count stays 0 because a segment takes
// four floats whatever that field says. A y of 5000 is the zero line: y converts as (y - 5000) *
// 10000 and x as x * 10000.
LsBlob Segment(float x0, float y0, float x1, float y1, int8_t type = 0) {
    LsBlob b;
    b.elems = {LsElem{type, 1, 0, 0}};
    b.floats = {x0, y0, x1, y1};
    return b;
}

// Goes through ReadLineSubStyle and not Load: the segment starts at float 0, so its x of 9.0 would
// convert to 90000 and Load would answer OutOfRange. Only the decoding is under test here.
TEST(LineStyleReaderTest, DecodesEntriesElementsAndFloatsLittleEndian) {
    LsBlob blob;
    // The fields are type, width index, point count and float index. The negative width shows that
    // the byte is read as signed, and 0x1234 has two different bytes, so a swapped byte order
    // would show up as 0x3412.
    blob.elems = {LsElem{LsType(LS_AREA, true), 7, 2, 1}, LsElem{LsType(LS_SEGMENT), -5, 0x1234, 0}};
    // The area takes two points from float 1, floats 1 to 4, and the segment takes floats 0 to 3.
    // Both fit in five floats although they overlap.
    blob.floats = {9.0f, 0.25f, 5000.5f, -1.5f, 5001.0f};
    blob.tail = {0xAB, 0xCD, 0xEF};  // three bytes: not a float
    LineStyleFile f = OneSubStyle(blob);
    f.headerRest[0] = 0xFF;  // bytes 2 to 5 are never read
    f.headerRest[3] = 0x7F;
    const std::vector<uint8_t> bytes = f.Encode();

    const ByteReader file(bytes.data(), bytes.size());
    LineSubStyle s;
    ASSERT_EQ(ReadLineSubStyle(file, ReadLineSlotCount(file), 1, 0, s), LineStyleReason::None);
    // Style 1's entry fills bytes 6 to 11, so the sub-style table starts at 12. Its single 6-byte
    // entry ends at 17, which puts the blob at 18.
    EXPECT_EQ(s.style.lSubTable, 12);
    EXPECT_EQ(s.style.nSubCount, 1);
    EXPECT_EQ(s.sub.lBlobOffset, 18);
    // Element count, two elements of 6 bytes, five floats, and the three tail bytes. The size
    // covers the tail, yet the 23 bytes after the elements give only five whole floats.
    EXPECT_EQ(s.sub.nBlobSize, 2 + 12 + 20 + 3);
    EXPECT_EQ(s.nElements, 2);
    ASSERT_EQ(s.elements.size(), 2u);
    EXPECT_EQ(s.elements[0].cType, 33);
    EXPECT_EQ(s.elements[0].cWidthIndex, 7);
    EXPECT_EQ(s.elements[0].nPoints, 2);
    EXPECT_EQ(s.elements[0].nCoordIndex, 1);
    EXPECT_EQ(s.elements[1].cWidthIndex, -5);
    EXPECT_EQ(s.elements[1].nPoints, 0x1234);
    EXPECT_EQ(s.floats, (std::vector<float>{9.0f, 0.25f, 5000.5f, -1.5f, 5001.0f}));
    // -1 means that no element is to blame.
    EXPECT_EQ(s.nFailedElement, -1);
}

// From 32 up, a code carries the colour flag and its kind is the code less 32: 39 gives 7, 127
// gives 95. Lower codes, negative ones included, are their own kind and have no colour. The pairs
// 31 and 32, then 38 and 39, sit on either side of a boundary.
TEST(LineStyleReaderTest, TypeCodeSplitsIntoKindAndColourFlag) {
    struct Case {
        int8_t code;
        int kind;
        bool coloured;
        // False for kinds outside the handled set; the reader then ignores the element's floats
        // but still accepts the sub-style.
        bool convertible;
    };
    const Case cases[] = {
        {33, LS_AREA, true, true},    {1, LS_AREA, false, true},    {35, LS_DISC, true, true},
        {3, LS_DISC, false, true},    {32, LS_SEGMENT, true, true}, {38, LS_AREA2, true, true},
        {39, 7, true, false},         {7, 7, false, false},         {-1, -1, false, false},
        {-128, -128, false, false},   {127, 95, true, false},       {31, 31, false, false},
    };
    for (const Case& c : cases) {
        // Only the code matters to the three queries, so the other fields stay 0.
        const LINESTYLEELEM e{c.code, 0, 0, 0};
        // The cast makes a failure print the code as a number; an int8_t would be streamed as a
        // character.
        EXPECT_EQ(e.Kind(), c.kind) << "code " << int(c.code);
        EXPECT_EQ(e.Colored(), c.coloured) << "code " << int(c.code);
        EXPECT_EQ(e.Convertible(), c.convertible) << "code " << int(c.code);
    }
}

// The walk runs over styles 1 to slot count - 1, so a count of 0, 1 or below visits nothing.
// Styles and sub-styles are recorded separately because a style can be visited without yielding a
// sub-style.
TEST(LineStyleReaderTest, WalkVisitsStylesFromOneBelowTheSlotCount) {
    struct Case {
        const char* name;
        std::function<LineStyleFile()> make;
        std::vector<std::pair<int, int>> subs;  // (style, sub) visited
        int styles;                             // styles visited
    };
    const std::vector<Case> cases = {
        {"slot count 0", [] { LineStyleFile f; f.styles.resize(2); f.styles[0].subs.resize(1); f.slotCount = 0; return f; }, {}, 0},
        {"slot count 1", [] { LineStyleFile f; f.styles.resize(1); f.styles[0].subs.resize(2); f.slotCount = 1; return f; }, {}, 0},
        {"negative slot count", [] { LineStyleFile f; f.styles.resize(1); f.slotCount = -4; return f; }, {}, 0},
        {"file of one byte", [] { LineStyleFile f; f.cutTo = 1; return f; }, {}, 0},
        {"no, negative and two sub-styles",
         [] {
             // Style 1 has no sub-styles and style 2 declares -1 although one is written. Both are
             // still visited as styles, but neither yields a sub-style, and the walk goes on to
             // style 3.
             LineStyleFile f;
             f.styles.resize(3);
             f.styles[1].subs.resize(1);
             f.styles[1].subCount = -1;
             f.styles[2].subs.resize(2);
             return f;
         },
         {{3, 0}, {3, 1}}, 3},
        // Slot count 9 over one written style: style 2's entry is the first
        // 6 bytes after the table (lSubTable 18, nSubCount 2, the size of
        // style 1's empty blob), style 3 on lie past the end.
        {"styles beyond the file end",
         [] { LineStyleFile f; f.styles.resize(1); f.styles[0].subs.resize(1); f.slotCount = 9; return f; },
         {{1, 0}, {2, 0}, {2, 1}}, 8},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.make().Encode();
        const ByteReader file(bytes.data(), bytes.size());
        std::vector<std::pair<int, int>> seen;
        int styles = 0, cut = 0;
        // The first callback runs once for each style, with the verdict on its entry; the second
        // runs once for each sub-style index that the entry declares. The second does not depend
        // on the sub-style being readable.
        WalkLineStyles(
            file, ReadLineSlotCount(file),
            [&](int16_t, LineStyleReason r, const LINESTYLEENTRY&) {
                ++styles;
                // Cut entries are counted apart from the total, since a style whose entry is cut
                // is visited too.
                if (r == LineStyleReason::StyleEntryCut) ++cut;
            },
            [&](int16_t s, int16_t j) { seen.emplace_back(s, j); });
        EXPECT_EQ(seen, c.subs) << c.name;
        EXPECT_EQ(styles, c.styles) << c.name;
        if (std::string(c.name) == "styles beyond the file end") {
            // The file has 20 bytes: 6 of header, one style entry, one sub-style entry and a
            // 2-byte blob. Style 3's entry would start at byte 18 and need six, so styles 3 to 8
            // are cut.
            EXPECT_EQ(cut, 6) << c.name;
        }
    }
}

// One row: a file, the (style, sub) asked for, the verdict and the element
// that it names.
struct ReasonCase {
    const char* name;
    // A function and not a finished file, so the bytes are built when the test runs and each row
    // gets its own copy to damage.
    std::function<LineStyleFile()> make;
    // Counted from 1, while the sub-style index below is counted from 0.
    int16_t style;
    int16_t sub;
    LineStyleReason reason;
    // Stays -1 for the rows whose reason concerns the file, the style or the blob as a whole, and
    // for the rows that succeed.
    int element = -1;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of a dump of its
// bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class LineStyleReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// Each row is read by three routes: Load against the expected verdict, then the layout reading
// against the full reading. The last two are compared with each other and not with the row's
// reason, because neither tests the range: a row expecting OutOfRange gives None from both.
TEST_P(LineStyleReasonTest, GivesTheReason) {
    const ReasonCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.make().Encode();
    LineSubStyle s;
    // The streamed part, with its second Load, runs only when the comparison fails.
    EXPECT_EQ(Load(bytes, c.style, c.sub, s), c.reason)
        << c.name << ": " << LineStyleReasonText(Load(bytes, c.style, c.sub, s));
    EXPECT_EQ(s.nFailedElement, c.element) << c.name;
    // The look's reading of the layout alone gives the reader's reason.
    const ByteReader file(bytes.data(), bytes.size());
    // Separate objects, so that neither reading can pass on what the other has left behind.
    LineSubStyle whole, layout;
    const int16_t nCount = ReadLineSlotCount(file);
    EXPECT_EQ(ReadLineSubStyleLayout(file, nCount, c.style, c.sub, layout),
              ReadLineSubStyle(file, nCount, c.style, c.sub, whole))
        << c.name;
    EXPECT_EQ(layout.nFailedElement, whole.nFailedElement) << c.name;
    // The layout reading must find missing floats by counting them; it keeps none, even when the
    // sub-style is good.
    EXPECT_TRUE(layout.floats.empty()) << c.name;
}

// Converts to (0, 0) and (10000, 10000), well inside 16 bits, so a row that changes one thing gets
// its verdict from that change alone.
LineStyleFile Plain() { return OneSubStyle(Segment(0.0f, 5000.0f, 1.0f, 5001.0f)); }

// Edits the blob before it is placed, so the written size follows the edit: dropping one float
// shortens the blob and leaves three for a segment that needs four. An area of 16384 points would
// need 32768 floats, and is reported as AreaTooLarge rather than FloatsCut.
LineStyleFile WithBlob(std::function<void(LsBlob&)> edit) {
    LsBlob b = Segment(0.0f, 5000.0f, 1.0f, 5001.0f);
    edit(b);
    return OneSubStyle(b);
}

// Edits the sub-style's entry and leaves the blob's contents alone, so the two can contradict each
// other. A blobSize of 7, for example, leaves the one declared element five of its six bytes:
// ElementsCut.
LineStyleFile WithSub(std::function<void(LsSub&)> edit) {
    LineStyleFile f = Plain();
    edit(f.styles[0].subs[0]);
    return f;
}

// Every comparison with NaN is false, so a range test that only looks for values that are too
// small or too large would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The rows go from the outside in: style, sub-style, blob, elements, floats, then range. Plain's
// slot count is 2, so style 3 is the first one refused. A cut at 9 bytes leaves half of style 1's
// entry, and with 200 slots style 150's entry would start at byte 900. Several rows come in pairs
// that fix a limit from both sides, such as element counts 0 and -1, of which only 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, LineStyleReasonTest,
    ::testing::Values(
        ReasonCase{"plain segment", Plain, 1, 0, LineStyleReason::None},
        ReasonCase{"style 0", Plain, 0, 0, LineStyleReason::StyleOutOfRange},
        ReasonCase{"style -1", Plain, -1, 0, LineStyleReason::StyleOutOfRange},
        ReasonCase{"style above the slot count", Plain, 3, 0, LineStyleReason::StyleOutOfRange},
        ReasonCase{"negative sub-style index", Plain, 1, -1, LineStyleReason::NegativeSubIndex},
        ReasonCase{"sub-style index equal to the count", Plain, 1, 1, LineStyleReason::SubOutOfRange},
        ReasonCase{"negative sub-style count",
                   [] { LineStyleFile f = Plain(); f.styles[0].subCount = -3; return f; }, 1, 0,
                   LineStyleReason::SubOutOfRange},
        ReasonCase{"style entry past the end",
                   [] { LineStyleFile f = Plain(); f.slotCount = 200; return f; }, 150, 0,
                   LineStyleReason::StyleEntryCut},
        ReasonCase{"style entry cut in half",
                   [] { LineStyleFile f = Plain(); f.cutTo = 9; return f; }, 1, 0, LineStyleReason::StyleEntryCut},
        ReasonCase{"negative sub-style table",
                   [] { LineStyleFile f = Plain(); f.styles[0].subTable = -6; return f; }, 1, 0,
                   LineStyleReason::NegativeSubTable},
        ReasonCase{"sub-style table past the end",
                   [] { LineStyleFile f = Plain(); f.styles[0].subTable = 0x7FFFFFF0; return f; }, 1, 0,
                   LineStyleReason::SubEntryCut},
        ReasonCase{"negative blob size", [] { return WithSub([](LsSub& s) { s.blobSize = -1; }); }, 1, 0,
                   LineStyleReason::NegativeBlobSize},
        ReasonCase{"negative blob offset", [] { return WithSub([](LsSub& s) { s.blobOffset = -2; }); }, 1, 0,
                   LineStyleReason::NegativeBlobOffset},
        ReasonCase{"blob past the end of the file",
                   [] { LineStyleFile f = Plain(); f.cutTo = f.Encode().size() - 1; return f; }, 1, 0,
                   LineStyleReason::BlobCut},
        ReasonCase{"blob offset far past the end", [] { return WithSub([](LsSub& s) { s.blobOffset = 0x7FFFFFFF; }); },
                   1, 0, LineStyleReason::BlobCut},
        ReasonCase{"blob size 0", [] { return WithSub([](LsSub& s) { s.blobSize = 0; }); }, 1, 0,
                   LineStyleReason::NoElementCount},
        ReasonCase{"blob size 1", [] { return WithSub([](LsSub& s) { s.blobSize = 1; }); }, 1, 0,
                   LineStyleReason::NoElementCount},
        ReasonCase{"no elements", [] { return WithBlob([](LsBlob& b) { b.elementCount = 0; }); }, 1, 0,
                   LineStyleReason::NoElements},
        ReasonCase{"negative element count holds no elements",
                   [] { return WithBlob([](LsBlob& b) { b.elementCount = -1; }); }, 1, 0, LineStyleReason::None},
        ReasonCase{"more elements declared than the blob holds",
                   [] { return WithSub([](LsSub& s) { s.blobSize = 2 + 6 - 1; }); }, 1, 0,
                   LineStyleReason::ElementsCut},
        ReasonCase{"element count far beyond the blob",
                   [] { return WithBlob([](LsBlob& b) { b.elementCount = 32767; }); }, 1, 0,
                   LineStyleReason::ElementsCut},
        ReasonCase{"negative float index in the last element, of an ignored kind",
                   [] {
                       // A negative float index is refused even for an ignored kind, whereas an
                       // index that is merely too large is not, as the row with index 900 shows.
                       // Being the second element, it is named as 1.
                       return WithBlob([](LsBlob& b) { b.elems.push_back(LsElem{LsType(9), 0, 0, -1}); });
                   },
                   1, 0, LineStyleReason::NegativeCoordIndex, 1},
        ReasonCase{"segment with three floats",
                   [] { return WithBlob([](LsBlob& b) { b.floats.pop_back(); }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        ReasonCase{"blob size cuts the last float",
                   [] { return WithSub([](LsSub& s) { s.blobSize = 2 + 6 + 16 - 1; }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        ReasonCase{"float index at the end of the array",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0].coord = 1; }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        ReasonCase{"float index far beyond the array",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0].coord = 32767; }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        ReasonCase{"area with more points than floats",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0] = LsElem{LsType(LS_AREA2), 0, 3, 0}; }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        ReasonCase{"area with 16384 points",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0] = LsElem{LsType(LS_AREA), 0, 16384, 0}; }); }, 1,
                   0, LineStyleReason::AreaTooLarge, 0},
        ReasonCase{"area with a negative point count reads no floats",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0] = LsElem{LsType(LS_AREA), 0, -5, 100}; }); }, 1,
                   0, LineStyleReason::None},
        ReasonCase{"ignored kind with its float index beyond the array",
                   [] { return WithBlob([](LsBlob& b) { b.elems.push_back(LsElem{LsType(7, true), 0, 0, 900}); }); },
                   1, 0, LineStyleReason::None},
        ReasonCase{"arc needs five floats",
                   [] { return WithBlob([](LsBlob& b) { b.elems[0] = LsElem{LsType(LS_ARC), 0, 0, 0}; }); }, 1, 0,
                   LineStyleReason::FloatsCut, 0},
        // The 16-bit range of the converted values.
        ReasonCase{"segment x 3.2767 fits", [] { return OneSubStyle(Segment(3.2767f, 5000.0f, 0.0f, 5000.0f)); }, 1,
                   0, LineStyleReason::None},
        ReasonCase{"segment x 3.3 (33000)", [] { return OneSubStyle(Segment(0.0f, 5000.0f, 3.3f, 5000.0f)); }, 1, 0,
                   LineStyleReason::OutOfRange, 0},
        ReasonCase{"segment y 4996.5 (-35000)",
                   [] { return OneSubStyle(Segment(0.0f, 4996.5f, 0.0f, 5000.0f)); }, 1, 0,
                   LineStyleReason::OutOfRange, 0},
        ReasonCase{"segment x NaN", [] { return OneSubStyle(Segment(kNaN, 5000.0f, 0.0f, 5000.0f)); }, 1, 0,
                   LineStyleReason::OutOfRange, 0},
        ReasonCase{"area point out of range",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_AREA), 0, 2, 0}};
                       // The first point fits and the second converts to x -40000, so each point
                       // of an area has to be tested, not just the first.
                       b.floats = {0.0f, 5000.0f, -4.0f, 5000.0f};
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"circle whose rim would wrap",
                   [] {
                       LsBlob b;
                       // The circle's index 4 counts single floats, so it skips the segment's four
                       // and takes centre x, centre y and radius from floats 4 to 6. The harmless
                       // segment in front shows that the failing element is named, not simply the
                       // first.
                       b.elems = {LsElem{LsType(LS_SEGMENT), 0, 0, 0}, LsElem{LsType(LS_CIRCLE), 0, 0, 4}};
                       b.floats = {0.0f, 5000.0f, 0.0f, 5000.0f, 3.2f, 5000.0f, 0.1f};  // 32000 + 1000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 1},
        ReasonCase{"disc whose top would wrap",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_DISC), 0, 0, 0}};
                       b.floats = {0.0f, 5003.0f, 0.3f};  // 30000 + 3000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"circle with a negative radius, out to the left",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_CIRCLE), 0, 0, 0}};
                       // The rim x is centre plus radius with the sign kept, so a negative radius
                       // puts the stored rim on the left, at -33000.
                       b.floats = {-3.0f, 5000.0f, -0.3f};  // -30000 - 3000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"circle within range",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_CIRCLE), 0, 0, 0}};
                       // Converts to centre (-20000, 20000) and radius -1250: the rim x is -21250
                       // and the vertical extent runs from 18750 to 21250, all within 16 bits.
                       b.floats = {-2.0f, 5002.0f, -1.0f / 8};
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::None},
        // Only values that are stored decide: the centre, a circle's rim x,
        // an arc's two points, and what the vertical extent takes.
        ReasonCase{"circle whose left side alone leaves the range converts",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_CIRCLE), 0, 0, 0}};
                       // The rim that is stored lies on the other side, at -32000 + 1000 = -31000,
                       // and fits.
                       b.floats = {-3.2f, 5000.0f, 0.1f};  // -32000 - 1000 is stored nowhere
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::None},
        ReasonCase{"disc whose bottom, kept by the extent, would wrap",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_DISC), 0, 0, 0}};
                       b.floats = {0.0f, 4996.9f, 0.2f};  // -31000 - 2000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"arc whose circle leaves the range but whose points stay in it converts",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_ARC), 0, 0, 0}};
                       // The floats are centre x, centre y, radius, start angle and end angle in
                       // degrees. The second angle is a direction and not a sweep: 180 after 180
                       // gives the same point, 32000 - 1000, where a sweep would come round to
                       // 33000.
                       b.floats = {3.2f, 5000.0f, 0.1f, 180.0f, 180.0f};  // both points at 31000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::None},
        ReasonCase{"arc whose start point leaves the range",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_ARC), 0, 0, 0}};
                       // The end point, at 31000, would fit; one stored point outside the range is
                       // enough to refuse the arc.
                       b.floats = {3.2f, 5000.0f, 0.1f, 0.0f, 180.0f};  // start at 33000
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"arc with an infinite angle",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(LS_ARC), 0, 0, 0}};
                       // The sine and cosine of infinity are NaN, so the end point is refused
                       // although the centre and radius are ordinary.
                       b.floats = {0.0f, 5000.0f, 0.1f, 0.0f, kInf};
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::OutOfRange, 0},
        ReasonCase{"range is not tested for an ignored kind",
                   [] {
                       LsBlob b;
                       b.elems = {LsElem{LsType(12), 0, 0, 0}};
                       // Neither value could be converted, but an ignored kind stores nothing, so
                       // its floats are not examined.
                       b.floats = {kNaN, kInf};
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::None},
        ReasonCase{"structure before range: negative index after an out-of-range segment",
                   [] {
                       // Element 0 would convert to x 90000, yet the verdict names element 1: the
                       // structure of all elements is checked before the range of any.
                       LsBlob b = Segment(9.0f, 5000.0f, 0.0f, 5000.0f);
                       b.elems.push_back(LsElem{0, 0, 0, -1});
                       return OneSubStyle(b);
                   },
                   1, 0, LineStyleReason::NegativeCoordIndex, 1}));

TEST(LineStyleReaderTest, StyleEqualToTheSlotCountTakesTheBytesAfterTheTable) {
    // Two styles written, slot count 2: the walk sees style 1 only, but
    // style 2 (== slot count) passes the range test and its entry is read.
    LineStyleFile f;
    // The two segments differ only in their second x, 1 against 2, which tells later whose blob
    // was read. The empty braces leave counts, offsets and sizes to the writer.
    f.styles = {LsStyle{{LsSub{Segment(0, 5000, 1, 5000), {}, {}}}, {}, {}},
                LsStyle{{LsSub{Segment(0, 5000, 2, 5000), {}, {}}}, {}, {}}};
    f.slotCount = 2;
    LineSubStyle s;
    ASSERT_EQ(Load(f.Encode(), 2, 0, s), LineStyleReason::None);
    // Float 2 is the second x, and 2.0 occurs there only in style 2's blob.
    EXPECT_EQ(s.floats[2], 2.0f);
    EXPECT_EQ(Load(f, 3, 0), LineStyleReason::StyleOutOfRange);
}

// Elements may point at the same floats and need not take them in order: two start at float 2,
// while the last goes back to float 0. ReadLineSubStyle is used because a y of 4 lies far outside
// the range that Load accepts.
TEST(LineStyleReaderTest, ElementsShareAndSkipFloats) {
    LsBlob b;
    b.elems = {LsElem{0, 0, 0, 2}, LsElem{5, 0, 0, 2}, LsElem{LsType(LS_AREA), 0, 1, 0}};
    b.floats = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> bytes = OneSubStyle(b).Encode();
    const ByteReader file(bytes.data(), bytes.size());
    LineSubStyle s;
    ASSERT_EQ(ReadLineSubStyle(file, 2, 1, 0, s), LineStyleReason::None);
    EXPECT_EQ(s.elements[0].nCoordIndex, s.elements[1].nCoordIndex);
    // Two floats for each point of an area, so one point takes floats 0 and 1.
    EXPECT_EQ(s.elements[2].FloatCount(), 2);
}

// The value is rounded by adding 0.5 and cutting off the fraction. Cutting goes towards zero, so
// the limits are not symmetric: 32767.49 becomes 32767.99 and then 32767, while on the negative
// side everything above -32769.5 still ends at -32768 or higher.
TEST(LineStyleReaderTest, RoundFitsMatchesTheRoundingRange) {
    EXPECT_TRUE(LineStyleRoundFits(32767.49));
    EXPECT_FALSE(LineStyleRoundFits(32767.5));
    EXPECT_TRUE(LineStyleRoundFits(-32768.5));    // -32768.0
    EXPECT_TRUE(LineStyleRoundFits(-32769.49));   // -32768.99 truncates to -32768
    EXPECT_FALSE(LineStyleRoundFits(-32769.5));
    // NaN and infinity have to be refused before any conversion, as converting them to an integer
    // is undefined in C++.
    EXPECT_FALSE(LineStyleRoundFits(std::nan("")));
    EXPECT_FALSE(LineStyleRoundFits(HUGE_VAL));
}

// The set drops duplicates, so its size reaches the count only if no two reasons share a text. The
// loop relies on the reasons being numbered from 0 without gaps, and on kLineStyleReasonCount
// growing with every new one.
TEST(LineStyleReaderTest, EveryReasonHasItsOwnText) {
    std::set<std::string> texts;
    for (int r = 0; r < kLineStyleReasonCount; ++r) texts.insert(LineStyleReasonText(static_cast<LineStyleReason>(r)));
    EXPECT_EQ(texts.size(), static_cast<size_t>(kLineStyleReasonCount));
}

}  // namespace
