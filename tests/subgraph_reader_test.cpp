// The subgraph reader on its own: the element walk over parts and points,
// malformed records as reasons, and the limits check.
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace subgraph;
using mwtest::SgElement;
using mwtest::SgFile;
using mwtest::SgRecord;

namespace {

struct Read {
    std::vector<uint8_t> bytes;
    SUBGRAPH rec;
    ReadResult result;
};

// The index counts from 1, so 1 names the first record given to SgFileOf. The reader points into
// r.bytes, which therefore has to be filled first.
Read ReadOne(const SgFile& file, int16_t index) {
    Read r;
    r.bytes = mwtest::SubgraphBytes(file);
    ByteReader reader(r.bytes.data(), r.bytes.size());
    r.result = ReadRecord(reader, file.patterns ? FileKind::Patterns : FileKind::Points, index, r.rec);
    return r;
}

// Consecutive values: with start 0 each float equals its own index, so a check on a value also
// shows where it was read from.
std::vector<float> Floats(int n, float start = 0.0f) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(start + static_cast<float>(i));
    return v;
}

TEST(SubgraphReaderTest, ElementsFindTheirPartsAndPointsInOrder) {
    // A disc owning 2 part entries, then an area with one part: its length is
    // the third entry and its points start at the fourth point. Then a type 9
    // with one part of 5 points, a polyline with parts 0 and 2, and an arc.
    SgRecord rec;
    rec.elements = {{SG_DISC, 1, 2, 0, 2}, {SG_AREA, 0, 0, 0, 1}, {9, 0, 0, 0, 1}, {SG_POLYLINE, 0, 0, 0, 2},
                    {SG_ARC, 0, 0, 0, 0}};
    rec.partLengths = {77, -5, 2, 5, 0, 2};  // the disc's entries are never used, even negative
    rec.floats = Floats(2 * (3 + 2 + 5 + 2 + 3) + 1);  // F odd: the last float is no point's
    Read r = ReadOne(mwtest::SgFileOf(false, {rec}), 1);
    ASSERT_EQ(r.result.state, ReadState::Ok) << DescribeProblem(r.result.problem);
    EXPECT_EQ(r.rec.firstPart, (std::vector<int32_t>{0, 2, 3, 4, 6}));
    // Disc and arc take three points each whatever their parts say; the others take the sum of
    // their part lengths. So 3, 2, 5, 0 + 2 and 3 points give the starts 0, 3, 5, 10 and 12.
    EXPECT_EQ(r.rec.firstPoint, (std::vector<int32_t>{0, 3, 5, 10, 12}));
    EXPECT_EQ(r.rec.partLengths[2], 2);
    EXPECT_EQ(r.rec.partLengths[1], -5);
    EXPECT_EQ(r.rec.floats.size(), 31u);
    // Point 3 starts at float 2 * 3 = 6, and Floats gave that place the value 6.
    EXPECT_EQ(r.rec.floats[6], 6.0f);  // the area's first x
    // The layout alone: the same places, no coordinates.
    SUBGRAPH layout;
    // A leftover float, so that the check for an empty vector at the end proves that the layout
    // read clears it.
    layout.floats = {1.0f};
    const ReadResult lr = ReadRecordLayout(ByteReader(r.bytes.data(), r.bytes.size()), FileKind::Points, 1, layout);
    ASSERT_EQ(lr.state, ReadState::Ok);
    EXPECT_EQ(layout.firstPart, r.rec.firstPart);
    EXPECT_EQ(layout.firstPoint, r.rec.firstPoint);
    EXPECT_EQ(layout.partLengths, r.rec.partLengths);
    EXPECT_EQ(layout.nFloatCount, 31);
    EXPECT_TRUE(layout.floats.empty());
}

TEST(SubgraphReaderTest, FieldsDecodeLittleEndianWithTheirSign) {
    SgRecord rec;
    // 300 is 0x012C and needs both bytes: read in the wrong order it would be 0x2C01, or 11265.
    // The -3 and -1 show that the sign survives.
    rec.elements = {{-3, -1, 300, 28, 0}};
    rec.floats = {-1.5f, 1e30f};
    SgFile file = mwtest::SgFileOf(true, {rec});
    Read r = ReadOne(file, 1);
    ASSERT_EQ(r.result.state, ReadState::Ok);
    const SUBGRAPHELEM& e = r.rec.elements[0];
    EXPECT_EQ(e.nType, -3);
    EXPECT_EQ(e.nFillColor, -1);
    EXPECT_EQ(e.nLineColor, 300);
    EXPECT_EQ(e.nWidthIndex, 28);
    EXPECT_EQ(r.rec.floats[0], -1.5f);
    EXPECT_EQ(r.rec.floats[1], 1e30f);
}

TEST(SubgraphReaderTest, NegativeElementCountStopsAfterTheCounts) {
    SgRecord rec;
    // With a valid element count, a negative float count makes a record Malformed; Unused here
    // shows that the element count is judged first.
    rec.elemCount = -1;
    rec.floatCount = -7;  // not looked at
    Read r = ReadOne(mwtest::SgFileOf(false, {rec}), 1);
    EXPECT_EQ(r.result.state, ReadState::Unused);
}

TEST(SubgraphReaderTest, SlotCountNeedsTwoBytes) {
    int16_t n = 99;
    const uint8_t one[1] = {5};
    EXPECT_FALSE(ReadSlotCount(ByteReader(one, 1), n));
    EXPECT_EQ(n, 99);
    const uint8_t two[2] = {0xFF, 0xFF};
    EXPECT_TRUE(ReadSlotCount(ByteReader(two, 2), n));
    EXPECT_EQ(n, -1);
}

// ---- Malformed records ----

struct MalformedCase {
    const char* name;
    Fault fault;
    const char* text;     // a part of the description
    SgRecord rec;
    int cutBytes = 0;     // bytes cut off the end of the file
    int32_t rawOffset = 0;  // when non-zero, the entry names this offset instead
};

SgRecord Polyline(std::vector<int16_t> lengths, int nFloats) {
    SgRecord r;
    r.elements = {{SG_POLYLINE, 0, 3, 1, static_cast<int16_t>(lengths.size())}};
    // Moved after the element has taken size() from it; the other way round the part count would
    // be lost.
    r.partLengths = std::move(lengths);
    r.floats = Floats(nFloats);
    return r;
}

// Each case runs both as a pattern and as a point, so its fault and text have to hold for either
// kind.
std::vector<MalformedCase> MalformedCases() {
    std::vector<MalformedCase> v;
    v.push_back({"OffsetPastEnd", Fault::OffsetPastEnd, "record offset 91234 lies past the end of the file", {}, 0, 91234});
    v.push_back({"OffsetNegative", Fault::OffsetPastEnd, "record offset -8 lies before the start", {}, 0, -8});
    v.push_back({"HeadCut", Fault::RecordCut, "cut short", SgRecord{}, 2});
    {
        SgRecord r;
        // Five 16-bit fields make 10 bytes an element, 20 for the two. Cutting 3 leaves 17; the
        // message gives the size of the whole table, not the shortfall.
        r.elements = {{SG_AREA, 0, 0, 0, 0}, {SG_AREA, 0, 0, 0, 0}};
        v.push_back({"ElementsCut", Fault::RecordCut, "20 bytes wanted", r, 3});
    }
    // The four floats at the end take 16 bytes; one byte more cuts into the table of two 16-bit
    // lengths, which wants 4.
    v.push_back({"PartTableCut", Fault::RecordCut, "4 bytes wanted", Polyline({1, 1}, 4), 4 * 4 + 1});
    v.push_back({"CoordinatesCut", Fault::RecordCut, "16 bytes wanted", Polyline({1, 1}, 4), 2});
    {
        SgRecord r = Polyline({1}, 2);
        r.floatCount = -2;
        v.push_back({"NegativeFloatCount", Fault::NegativeFloatCount, "float count is negative (-2)", r});
    }
    {
        SgRecord r = Polyline({}, 0);
        // Elements are numbered from 0 in the message: the circle is the second, hence element 1.
        r.elements = {{SG_AREA, 0, 0, 0, 0}, {SG_CIRCLE, 0, 0, 0, -1}};
        v.push_back({"NegativePartCount", Fault::NegativePartCount, "element 1 has a negative part count (-1)", r});
    }
    // The lengths add up to -1, which a check of the total against the two points held would let
    // through, so each length has to be looked at.
    v.push_back({"NegativePartLength", Fault::NegativePartLength, "negative part length (-3", Polyline({2, -3}, 4)});
    {
        SgRecord r;  // 2 x 16384: a 16-bit sum of -32768
        r.elements = {{SG_AREA, 0, 0, 0, 16384}, {SG_AREA, 0, 0, 0, 16384}};
        // One past the largest signed 16-bit number, 32767. No part lengths are supplied, so the
        // sum has to be refused before the part table is read.
        v.push_back({"PartSumNegative", Fault::PartSumTooLarge, "add up to 32768", r});
        r.elements = {{SG_AREA, 0, 0, 0, 30000}, {SG_AREA, 0, 0, 0, 30000}, {SG_AREA, 0, 0, 0, 30000}};
        // 90000 - 65536 = 24464 looks like a valid count, so testing a 16-bit sum for a negative
        // result would miss it.
        v.push_back({"PartSumWrapsPositive", Fault::PartSumTooLarge, "add up to 90000", r});  // 16 bits: 24464
    }
    v.push_back({"MorePointsThanFloats", Fault::PointsBeyondFloats, "claim 3 points, its 5 floats hold 2",
                 Polyline({3}, 5)});
    {
        SgRecord r;
        r.elements = {{SG_ARC, 0, 0, 0, 0}};
        r.floats = Floats(5);
        v.push_back({"ArcWithoutItsThreePoints", Fault::PointsBeyondFloats, "claim 3 points", r});
    }
    return v;
}

class SubgraphMalformedTest : public ::testing::TestWithParam<std::tuple<bool, MalformedCase>> {};

TEST_P(SubgraphMalformedTest, IsReportedAsAReasonWithinTheBytesHeld) {
    const auto& [patterns, c] = GetParam();
    SgFile file = mwtest::SgFileOf(patterns, {c.rec});
    if (c.rawOffset != 0) file.entries[0] = {-1, c.rawOffset};
    std::vector<uint8_t> bytes = mwtest::SubgraphBytes(file);
    bytes.resize(bytes.size() - static_cast<size_t>(c.cutBytes));
    // An exact-size copy, so that ASan sees any read past the end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    SUBGRAPH rec;
    const ReadResult r =
        ReadRecord(ByteReader(exact.get(), bytes.size()), patterns ? FileKind::Patterns : FileKind::Points, 1, rec);
    EXPECT_EQ(r.state, ReadState::Malformed);
    EXPECT_EQ(r.problem.fault, c.fault) << DescribeProblem(r.problem);
    EXPECT_NE(DescribeProblem(r.problem).find(c.text), std::string::npos) << DescribeProblem(r.problem);
    // The look's reading of the layout alone finds the same problem.
    const ReadResult layout = ReadRecordLayout(ByteReader(exact.get(), bytes.size()),
                                               patterns ? FileKind::Patterns : FileKind::Points, 1, rec);
    EXPECT_EQ(layout.state, ReadState::Malformed);
    // Comparing the texts covers the fault and its numbers at once. Whatever the failed read left
    // in rec must not change the outcome.
    EXPECT_EQ(DescribeProblem(layout.problem), DescribeProblem(r.problem));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubgraphMalformedTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(MalformedCases())),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param) ? "Pattern_" : "Point_") +
                                    std::get<1>(row.param).name;
                         });

TEST(SubgraphReaderTest, IndexEntriesOutsideTheFileAreReasonsToo) {
    SgFile file = mwtest::SgFileOf(true, {SgRecord{}});
    const std::vector<uint8_t> bytes = mwtest::SubgraphBytes(file);
    ByteReader reader(bytes.data(), bytes.size());
    // 32767 and -32768 are the ends of the index type, where a place worked out in 16 bits would
    // wrap round and could land inside the file.
    for (int16_t i : {int16_t(3), int16_t(32767), int16_t(-1), int16_t(-32768)}) {
        SUBGRAPH rec;
        const ReadResult r = ReadRecord(reader, FileKind::Patterns, i, rec);
        EXPECT_EQ(r.problem.fault, Fault::IndexEntryCut) << "index " << i;
    }
    SUBGRAPH rec;
    EXPECT_EQ(ReadRecord(reader, FileKind::Patterns, 1, rec).state, ReadState::Ok);
}

// ---- Limits of the new format ----

struct LimitCase {
    const char* name;
    bool patterns;
    SgRecord rec;
    Fault fault;  // Fault::None: fits
};

// Puts every point at (x, x) and serves polylines and unknown types too. The default x is in
// range, so such a case can fail on its counts alone.
SgRecord Area(int16_t type, std::vector<int16_t> lengths, float x = 0.5f) {
    SgRecord r;
    r.elements = {{type, 1, 2, 0, static_cast<int16_t>(lengths.size())}};
    int points = 0;
    for (int16_t l : lengths) points += l;
    r.partLengths = std::move(lengths);
    r.floats.assign(static_cast<size_t>(2 * points), x);
    return r;
}

// For types without parts: f holds three points, with the centre in the first two floats and the
// radius in the third.
SgRecord Round(int16_t type, std::vector<float> f) {
    SgRecord r;
    r.elements = {{type, 1, 2, 0, 0}};
    r.floats = std::move(f);
    return r;
}

std::vector<LimitCase> LimitCases() {
    std::vector<LimitCase> v;
    // Zero-length parts bring no points, so the number of parts alone decides: 255 is the most an
    // area may have, while a polyline may have 300.
    v.push_back({"Area255PartsFits", false, Area(SG_AREA, std::vector<int16_t>(255, 0)), Fault::None});
    v.push_back({"Area256Parts", false, Area(SG_AREA, std::vector<int16_t>(256, 0)), Fault::TooManyParts});
    v.push_back({"BorderedArea256Parts", true, Area(SG_BORDERED_AREA, std::vector<int16_t>(256, 1)), Fault::TooManyParts});
    v.push_back({"Polyline300PartsFits", false, Area(SG_POLYLINE, std::vector<int16_t>(300, 1)), Fault::None});
    v.push_back({"PointAreaFillsTheBuffer", false, Area(SG_AREA, {16362}), Fault::None});
    v.push_back({"PointAreaOneBeyond", false, Area(SG_AREA, {16363}), Fault::TooManyPoints});
    // 8181 + 8181 is again 16362, which fits as one part but not as two: a further part uses up
    // room as well.
    v.push_back({"PointAreaTwoPartsBeyond", false, Area(SG_AREA, {8181, 8181}), Fault::TooManyPoints});
    v.push_back({"PointPolylineOneBeyond", false, Area(SG_POLYLINE, {16363}), Fault::TooManyPoints});
    v.push_back({"PatternAreaFillsTheBuffer", true, Area(SG_AREA, {16382}), Fault::None});
    v.push_back({"PatternAreaOneBeyond", true, Area(SG_AREA, {16383}), Fault::TooManyPoints});
    v.push_back({"UnknownTypeIsNotLimited", false, Area(12, {16383}), Fault::None});
    // Pattern coordinates are scaled by 10000 and must fit 16 bits: 3.2767 gives 32767, the last
    // value that fits, and 3.3 gives 33000.
    v.push_back({"PatternPointAt3.2767Fits", true, Area(SG_AREA, {1}, 3.2767f), Fault::None});
    v.push_back({"PatternPointAt3.3", true, Area(SG_AREA, {1}, 3.3f), Fault::CoordinateOutOfRange});
    v.push_back({"PatternPointAtMinus3.3", true, Area(SG_POLYLINE, {1}, -3.3f), Fault::CoordinateOutOfRange});
    v.push_back({"PatternRimBeyond", true, Round(SG_CIRCLE, {3.0f, 0, 0.5f, 0, 0, 0}), Fault::CoordinateOutOfRange});
    // At 90 degrees the arc ends at y = 3.0 + 0.5 = 3.5, out of range. The next case ends at 2.5
    // and fits, so the full circle is not what is checked.
    v.push_back({"PatternArcEndBeyond", true, Round(SG_ARC, {0, 3.0f, 0.5f, 0, 90, 0}), Fault::CoordinateOutOfRange});
    v.push_back({"PatternArcInside", true, Round(SG_ARC, {0, 3.0f, 0.5f, 0, -90, 0}), Fault::None});
    const float inf = std::numeric_limits<float>::infinity();
    v.push_back({"PatternInfinity", true, Area(SG_AREA, {1}, inf), Fault::CoordinateOutOfRange});
    // Ordered comparisons with NaN are false, so a check written as below the minimum or above the
    // maximum would accept it.
    v.push_back({"PatternNaN", true, Area(SG_AREA, {1}, std::nanf("")), Fault::CoordinateOutOfRange});
    v.push_back({"PointInfinity", false, Area(SG_AREA, {1}, inf), Fault::CoordinateOutOfRange});
    {
        SgRecord r = Area(SG_AREA, {2});
        r.floats = {-100.0f, -100.0f, -99.0f, -99.0f};  // origin 100 sizes away: anchor 1000000
        v.push_back({"PointAnchorFarAway", false, r, Fault::CoordinateOutOfRange});
        // The size is 2 and the origin lies 3 / 2 = 1.5 sizes from the lower corner, so the anchor
        // is 1.5 * 10000 = 15000.
        r.floats = {-3.0f, -3.0f, -1.0f, -1.0f};  // anchor (15000, 15000)
        v.push_back({"PointAnchorNearFits", false, r, Fault::None});
    }
    return v;
}

class SubgraphLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SubgraphLimitTest, RecordIsRefusedWholeWhenTheNewFormatCannotHoldIt) {
    const LimitCase& c = GetParam();
    Read r = ReadOne(mwtest::SgFileOf(c.patterns, {c.rec}), 1);
    ASSERT_EQ(r.result.state, ReadState::Ok) << DescribeProblem(r.result.problem);
    const FileKind kind = c.patterns ? FileKind::Patterns : FileKind::Points;
    // Patterns share a fixed transform, whereas a point record gets one from its own extent, so
    // this has to follow the read that fills r.rec.
    const Transform t = c.patterns ? PatternTransform() : NormalisePoints(ComputeExtent(r.rec));
    const Problem p = CheckRecord(r.rec, kind, t);
    EXPECT_EQ(p.fault, c.fault) << DescribeProblem(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubgraphLimitTest, ::testing::ValuesIn(LimitCases()), [](const auto& row) {
    std::string n = row.param.name;
    // Test names may hold letters, digits and underscores: PatternPointAt3.2767Fits becomes
    // PatternPointAt3_2767Fits. Two case names must not become equal by this.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The value in the message reads the same on every platform: a NaN of
// either sign is "nan" (runtimes print a negative one as "-nan" or "nan").
TEST(SubgraphGeometryTest, OutOfRangeMessageShowsTheValueAlikeEverywhere) {
    Problem p;
    p.fault = Fault::CoordinateOutOfRange;
    p.a = 2;
    p.v = -std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(DescribeProblem(p), "element 2 has a coordinate (nan before rounding) outside -32768 to 32767");
    p.v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(DescribeProblem(p), "element 2 has a coordinate (nan before rounding) outside -32768 to 32767");
    p.v = -3.391394e9;
    EXPECT_EQ(DescribeProblem(p), "element 2 has a coordinate (-3.39139e+09 before rounding) outside -32768 to 32767");
    // Element -1 stands for the anchor, which belongs to no single element, and the message
    // changes to suit.
    p.a = -1;
    p.v = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(DescribeProblem(p), "its anchor (-inf before rounding) lies outside -32768 to 32767");
}

TEST(SubgraphGeometryTest, ExtentSumsAreRoundedToSinglePrecision) {
    // Centre (1, -1) and radius -1e-8. Neighbouring floats near 1 lie about 6e-8 or more apart, so
    // adding or taking away the radius rounds back to 1.
    SgRecord rec = Round(SG_DISC, {1.0f, -1.0f, -1e-8f, 0, 0, 0});
    Read r = ReadOne(mwtest::SgFileOf(false, {rec}), 1);
    ASSERT_EQ(r.result.state, ReadState::Ok);
    const Extent e = ComputeExtent(r.rec);
    // In double precision the corners would be 1 +- 1e-8; as floats they are 1.
    EXPECT_EQ(e.xmax, 1.0);
    EXPECT_EQ(e.xmin, 1.0);
    EXPECT_EQ(e.ymin, -1.0);
    EXPECT_EQ(e.ymax, -1.0);
}

// With no width and no height, a scale got by dividing by the size would not be finite. A fixed
// one is used, and the corner still becomes the origin.
TEST(SubgraphGeometryTest, DegenerateExtentGetsTheScaleOne) {
    Extent e;
    e.xmin = e.xmax = -3.0;
    e.ymin = e.ymax = -4.0;
    const Transform t = NormalisePoints(e);
    EXPECT_EQ(t.s, kDegenerateScale);
    EXPECT_EQ(t.x0, -3.0);
    EXPECT_EQ(t.y0, -4.0);
    Extent z;
    z.xmin = z.xmax = z.ymin = z.ymax = 0.0;
    EXPECT_EQ(NormalisePoints(z).s, 1.0);
    EXPECT_TRUE(std::isfinite(NormalisePoints(z).s));
}

}  // namespace
