// The shared record rules: coordinates, widths, colours, heads, arcs.
#include "kit/SymRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks the conversions that turn doubles, width indexes, colours and record numbers into the
// fixed-size fields of symbol records. Two parameterised tables feed RoundCoord and SetItemWidth
// one row at a time, while the other tests call their function directly. Each test fills its own
// item, head or points, so the order of the tests does not matter. The expected numbers keep the
// odd results of truncation and 16-bit storage, so a tidier rounding rule would fail here.
struct RoundCase {
    double in;
    int16_t out;
};

class RoundCoordTest : public ::testing::TestWithParam<RoundCase> {};

// Adding 0.5 and then truncating toward zero pulls negatives upward: -1.7 becomes -1.2 and then
// -1. The integer is cut to 16 bits, not clamped: 32767.6 becomes 32768, which is stored as
// -32768.
TEST_P(RoundCoordTest, RoundsHalfUpTruncatesTowardZeroKeepsLow16Bits) {
    EXPECT_EQ(RoundCoord(GetParam().in), GetParam().out) << "RoundCoord(" << GetParam().in << ")";
}

// Saturation comes before the cut: 1e300 becomes 2147483647, whose low 16 bits are all ones, or
// -1; -1e300 becomes -2147483648, whose low 16 bits are 0.
INSTANTIATE_TEST_SUITE_P(Table, RoundCoordTest,
                         ::testing::Values(RoundCase{2.5, 3}, RoundCase{-2.5, -2}, RoundCase{-0.4, 0},
                                           RoundCase{-0.6, 0}, RoundCase{-1.7, -1}, RoundCase{10000.49, 10000},
                                           RoundCase{32767.6, -32768}, RoundCase{32767.4, 32767},
                                           RoundCase{65536.2, 0}, RoundCase{-32768.0, -32767},
                                           RoundCase{-32769.0, -32768}, RoundCase{0.0, 0},
                                           // beyond the 32-bit range: saturates, then the low 16 bits
                                           RoundCase{1e300, -1}, RoundCase{-1e300, 0}));

TEST(RoundCoordTest, NotANumberGivesZero) { EXPECT_EQ(RoundCoord(std::nan("")), 0); }

TEST(TruncCoordTest, TruncatesWithoutTheHalf) {
    EXPECT_EQ(TruncCoord(1000.9), 1000);
    EXPECT_EQ(TruncCoord(-3.9), -3);
    EXPECT_EQ(TruncCoord(32768.0), -32768);
}

TEST(FitsCoordTest, TellsWhetherRoundingKeepsTheValue) {
    EXPECT_TRUE(FitsCoord(32767.4));
    EXPECT_FALSE(FitsCoord(32767.6));
    EXPECT_TRUE(FitsCoord(-32768.4));   // -32767.9 truncates to -32767
    EXPECT_TRUE(FitsCoord(-32768.5));   // -32768.0
    EXPECT_FALSE(FitsCoord(-32769.6));
    EXPECT_FALSE(FitsCoord(std::nan("")));
}

struct WidthCase {
    int index;
    int16_t width;
    uint8_t flag;
};

class ItemWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ItemWidthTest, TableEntryTimes100Truncated) {
    SYMBOLITEM item{};
    SetItemWidth(item, GetParam().index);
    EXPECT_EQ(item.nWidth, GetParam().width) << "index " << GetParam().index;
    EXPECT_EQ(item.byWidthFlag, GetParam().flag) << "index " << GetParam().index;
}

// Index 28 gives 229, not 230: the entry times 100 falls just short of 230 and truncation drops
// the fraction. Indexes 0 and 1 share the width 5, so only the flag tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemWidthTest,
    ::testing::Values(WidthCase{0, 5, 1}, WidthCase{1, 5, 0}, WidthCase{2, 8, 0}, WidthCase{3, 10, 0},
                      WidthCase{4, 15, 0}, WidthCase{8, 35, 0}, WidthCase{15, 100, 0}, WidthCase{17, 120, 0},
                      WidthCase{28, 229, 0}, WidthCase{29, 240, 0}, WidthCase{32, 270, 0},
                      // outside the table: the thinnest width, flag 0
                      WidthCase{33, 5, 0}, WidthCase{-1, 5, 0}, WidthCase{127, 5, 0}, WidthCase{-128, 5, 0},
                      WidthCase{32767, 5, 0}));

TEST(ItemWidthTest, EveryTableRowMatchesItsMillimetres) {
    const int16_t expected[33] = {5,   5,   8,   10,  15,  20,  25,  30,  35,  40,  50,  60,  70,  80,  90,  100, 110,
                                  120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 229, 240, 250, 260, 270};
    for (int i = 0; i < 33; ++i) {
        SYMBOLITEM item{};
        SetItemWidth(item, i);
        EXPECT_EQ(item.nWidth, expected[i]) << "index " << i;
    }
}

TEST(ItemColorTest, FlagFollowsTheColour) {
    SYMBOLITEM item{};
    SetItemColor(item, 0);
    EXPECT_EQ(item.lColor, 0);
    EXPECT_EQ(item.byColorFlag, 1);
    SetItemColor(item, static_cast<int16_t>(static_cast<uint16_t>(65535)));  // a stored 65535
    EXPECT_EQ(item.lColor, -1);
    EXPECT_EQ(item.byColorFlag, 0);
    SetItemColor(item, 12);
    EXPECT_EQ(item.lColor, 12);
    EXPECT_EQ(item.byColorFlag, 0);
}

TEST(HeadTest, IdAndNameCarryTheSameNumber) {
    SYMBOLHEAD head;
    // The non-zero fill makes any byte that FillHead leaves alone visible afterwards.
    std::memset(&head, 0xAB, sizeof head);
    FillHead(head, SYMKIND_POINT, 37, 2500, -5000);
    EXPECT_EQ(head.lID, 37);
    EXPECT_STREQ(head.szName, "37");
    EXPECT_EQ(head.wKind, SYMKIND_POINT);
    EXPECT_EQ(head.nAnchorX, 2500);
    EXPECT_EQ(head.nAnchorY, -5000);
    // Bytes the conversions do not name keep their values.
    EXPECT_EQ(head.byRes0[0], 0xAB);
    EXPECT_EQ(head.byRes12[3], 0xAB);
    EXPECT_EQ(head.byRes32[47], 0xAB);

    FillHead(head, SYMKIND_LINESTYLE, INT32_MIN, 0, 0);
    EXPECT_STREQ(head.szName, "-2147483648");  // 11 characters and the NUL fit in 12
}

TEST(ArcTest, QuarterArcAboutTheOrigin) {
    SYMPOINT s, e;
    // At 90 degrees the computed cosine is only nearly 0, and the end point must still round to x
    // = 0.
    ArcPoints(0, 0, 100.0, 0.0, 90.0, s, e);
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 100);
}

TEST(RimTest, DiscRimFromTheRoundedCentre) {
    // Point symbols and patterns: (RoundCoord(cx + R), RoundCoord(cy)).
    const int16_t cx = 100, cy = 200;
    // The radius is added to the integer centre before the single rounding: 150.4 plus 0.5
    // truncates to 150.
    EXPECT_EQ(RoundCoord(cx + 50.4), 150);
    EXPECT_EQ(RoundCoord(cy), 200);
}

}  // namespace
