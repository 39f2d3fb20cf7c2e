// The text of index lines and of a head's name: every number as "%d"
// formats a 32-bit value, over the whole range.
#include "kit/SymRecords.h"
#include "symindex/IndexLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One row, run through both overloads of a composer. lineStyle picks ComposeLineStyleIndexLine,
// which puts a fixed 3 before the numbers: a 10, b 100 and id 1000 give "3 10 100 1000". Without
// it, a itself is the first number of the line.
struct LineCase {
    const char* name;
    int16_t a;    // kind, or style for line kind 3
    int16_t b;    // old index, or sub-style
    int32_t id;
    bool lineStyle;
    const char* text;
};

class IndexLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(IndexLineTest, ComposesTheFieldsAsDecimalTextEndedByCrLf) {
    const LineCase& c = GetParam();
    const std::string line = c.lineStyle ? ComposeLineStyleIndexLine(c.a, c.b, c.id) : ComposeIndexLine(c.a, c.b, c.id);
    EXPECT_EQ(line, c.text);
    std::string reused = "a longer line that was there before, which must go";
    if (c.lineStyle)
        ComposeLineStyleIndexLine(reused, c.a, c.b, c.id);
    else
        ComposeIndexLine(reused, c.a, c.b, c.id);
    EXPECT_EQ(reused, c.text);
}

// INT32_MIN has rows of its own because its magnitude, 2147483648, does not fit an int32_t: digits
// taken after a plain negation would go wrong there.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexLineTest,
    ::testing::Values(LineCase{"Point", 1, 1, 1, false, "1 1 1\r\n"},
                      LineCase{"Pattern", 2, 32767, 100000, false, "2 32767 100000\r\n"},
                      LineCase{"NegativeOldIndex", 1, -2, 9, false, "1 -2 9\r\n"},
                      LineCase{"Extremes", 2, -32768, INT32_MIN, false, "2 -32768 -2147483648\r\n"},
                      LineCase{"MaxId", 1, 10, INT32_MAX, false, "1 10 2147483647\r\n"},
                      LineCase{"FirstLineStyle", 1, 0, 0, true, "3 1 0 0\r\n"},
                      LineCase{"LineStyleExtremes", -32768, 32767, INT32_MIN, true, "3 -32768 32767 -2147483648\r\n"},
                      LineCase{"LineStyleTens", 10, 100, 1000, true, "3 10 100 1000\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

struct NameCase {
    const char* name;
    int32_t id;
    const char* text;
};

class HeadNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(HeadNameTest, IsTheIdInDecimalZeroPadded) {
    SYMBOLHEAD head;
    // Each byte starts as 0x55, so a name byte that FillHead leaves unwritten shows up against the
    // zeros in want.
    std::memset(&head, 0x55, sizeof head);
    FillHead(head, SYMKIND_POINT, GetParam().id, 0, 0);
    // Zeros follow the text, and the comparison covers the whole field, so the padding is checked
    // as well as the digits.
    char want[SYMBOL_NAME_BYTES] = {};
    std::memcpy(want, GetParam().text, std::strlen(GetParam().text));
    EXPECT_EQ(std::memcmp(head.szName, want, sizeof want), 0) << std::string(head.szName, sizeof head.szName);
    EXPECT_EQ(head.lID, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Table, HeadNameTest,
                         ::testing::Values(NameCase{"Zero", 0, "0"}, NameCase{"Seven", 7, "7"},
                                           NameCase{"PowerOfTen", 1000000000, "1000000000"},
                                           NameCase{"MinusOne", -1, "-1"}, NameCase{"Max", INT32_MAX, "2147483647"},
                                           NameCase{"Min", INT32_MIN, "-2147483648"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
