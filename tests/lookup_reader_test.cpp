// The reading rules of the symbol index file, below CGetNewSym: the number
// conversion, the field split and the piece reader.
#include "symindex/IndexReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the index file's reading rules from the smallest step up: numbers within a field, fields
// within a piece, pieces within a file, and the trailer line. Two tables drive the number and
// split checks, while the piece checks write real files and read them back through Pieces. F joins
// strings to the field functions by pointing into the string without copying it, so the string
// must outlive every use of the field.
IndexField F(const std::string& s) { return {s.data(), s.size()}; }

// One row of the number table. The name becomes part of the test's name, so it must be unique in
// the table and free of spaces and punctuation; value is what both number readers must return.
struct NumberCase {
    const char* name;
    std::string text;
    int32_t value;
};

class IndexNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Both readers take each row, so a change to the fast path that gives another answer than the
// plain reader fails here under the row's name.
TEST_P(IndexNumberTest, ReadsAsTheCDecimalConversionWithinTheField) {
    EXPECT_EQ(ReadIndexNumber(F(GetParam().text)), GetParam().value);
    EXPECT_EQ(ReadIndexNumberFast(F(GetParam().text)), GetParam().value) << "the lookups' fast path";
}

// The rows fix what happens at each limit: no digits gives 0, one sign at most is taken, and the
// first other character ends the number. Nine digits always fit 32 bits and ten may not, hence the
// rows on both sides of that length. 4294967297 would come out as 1 if the high bits were just
// dropped; the saturating answer is INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexNumberTest,
    ::testing::Values(NumberCase{"Plain", "12", 12}, NumberCase{"CrLfAfterDigits", "12\r\n", 12},
                      NumberCase{"Negative", "-5", -5}, NumberCase{"PlusSign", "+7", 7},
                      NumberCase{"LeadingWhiteSpace", "\t\v\f\r\n 42", 42}, NumberCase{"Empty", "", 0},
                      NumberCase{"NoDigits", "LibID:", 0}, NumberCase{"SignOnly", "-", 0},
                      NumberCase{"DoubleSign", "--5", 0}, NumberCase{"SpaceAfterSign", "- 5", 0},
                      NumberCase{"StopsAtOtherCharacter", "12ab34", 12}, NumberCase{"TabInside", "5\t1", 5},
                      NumberCase{"LeadingZeros", "007", 7}, NumberCase{"NineDigits", "999999999", 999999999},
                      NumberCase{"NineDigitsThenOther", "123456789x", 123456789},
                      NumberCase{"TenDigits", "1234567890", 1234567890},
                      NumberCase{"MaxInt32", "2147483647", INT32_MAX},
                      NumberCase{"MinInt32", "-2147483648", INT32_MIN},
                      // Beyond 32 bits: saturates, on every platform.
                      NumberCase{"JustAboveMax", "2147483648", INT32_MAX},
                      NumberCase{"JustBelowMin", "-2147483649", INT32_MIN},
                      NumberCase{"TwoToThe32PlusOne", "4294967297", INT32_MAX},
                      NumberCase{"ManyDigits", "123456789012345678901234567890", INT32_MAX},
                      NumberCase{"ManyNegativeDigits", "-99999999999999999999", INT32_MIN}),
    [](const auto& row) { return std::string(row.param.name); });

// A field is a pointer and a length with no terminator, so the length alone must stop the reader.
// With length 2, "12345" reads as 12; a reader that ran on would give 12345.
TEST(IndexNumberTest, StopsAtTheEndOfTheFieldEvenWhenDigitsFollow) {
    const std::string text = "12345";
    EXPECT_EQ(ReadIndexNumber({text.data(), 2}), 12);
    EXPECT_EQ(ReadIndexNumberFast({text.data(), 2}), 12);
    const std::string tab = "\t 5";  // a field of one tab; the 5 is the next field's
    EXPECT_EQ(ReadIndexNumber({tab.data(), 1}), 0);
    EXPECT_EQ(ReadIndexNumberFast({tab.data(), 1}), 0);
    // Running past the ninth digit would saturate to INT32_MAX instead of giving 999999999.
    const std::string ten = "99999999999";  // nine digits of the field, more beyond it
    EXPECT_EQ(ReadIndexNumberFast({ten.data(), 9}), 999999999);
}

// Only the low 16 bits count, read as a signed number: 12 + 65536 gives 12, 32768 is 0x8000 and
// gives -32768, and INT32_MAX ends in 0xFFFF and gives -1.
TEST(IndexNumberTest, CutTo16KeepsTheLowBitsSigned) {
    EXPECT_EQ(CutTo16(12 + 65536), 12);
    EXPECT_EQ(CutTo16(32768), -32768);
    EXPECT_EQ(CutTo16(65535), -1);
    EXPECT_EQ(CutTo16(-1), -1);
    EXPECT_EQ(CutTo16(INT32_MAX), -1);
    EXPECT_EQ(CutTo16(INT32_MIN), 0);
}

// One row of the split table. leading is how many fields to cut off before the value and may be at
// most 3, the size of the test's array; fields and value are compared only when ok is true.
struct SplitCase {
    const char* name;
    std::string piece;
    int leading;
    bool ok;
    std::vector<std::string> fields;  // the leading fields
    std::string value;
};

class IndexSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(IndexSplitTest, SplitsAtSpacesOnly) {
    const SplitCase& c = GetParam();
    IndexField lead[3];
    IndexField value;
    ASSERT_EQ(SplitIndexPiece(F(c.piece), c.leading, lead, value), c.ok);
    // A refused piece promises nothing about lead and value, so they are not looked at.
    if (!c.ok) return;
    for (int i = 0; i < c.leading; ++i) EXPECT_EQ(std::string(lead[i].p, lead[i].n), c.fields[i]) << "field " << i;
    EXPECT_EQ(std::string(value.p, value.n), c.value);
}

// A split succeeds only if a space follows the last leading field. "1 5 \n" therefore passes with
// a bare line end as its value, while "1 5\n" fails because its second field runs to the end. For
// the same reason "LibID: 7" fails with two leading fields but passes with one. Spaces before the
// value are skipped; those inside it stay.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexSplitTest,
    ::testing::Values(
        SplitCase{"Point", "1 5 12\n", 2, true, {"1", "5"}, "12\n"},
        SplitCase{"LineStyle", "3 1 0 4\n", 3, true, {"3", "1", "0"}, "4\n"},
        SplitCase{"NoLineEnd", "1 5 12", 2, true, {"1", "5"}, "12"},
        SplitCase{"LeadingAndRepeatedSpaces", "  1   5   12\n", 2, true, {"1", "5"}, "12\n"},
        SplitCase{"ValueRunsToTheEnd", "1 5 12 99 x\n", 2, true, {"1", "5"}, "12 99 x\n"},
        SplitCase{"OneTrailingSpaceGivesEmptyValue", "1 5 \n", 2, true, {"1", "5"}, "\n"},
        SplitCase{"TrailingSpacesAtEndOfFile", "1 5   ", 2, true, {"1", "5"}, ""},
        SplitCase{"TooFewFields", "1 5\n", 2, false, {}, ""},
        SplitCase{"TooFewFieldsNoLineEnd", "1 5", 2, false, {}, ""},
        SplitCase{"TabDoesNotSeparate", "1\t5 12\n", 2, false, {}, ""},
        SplitCase{"TabInsideAField", "1 \t5 12\n", 2, true, {"1", "\t5"}, "12\n"},
        SplitCase{"EmptyPiece", "", 2, false, {}, ""},
        SplitCase{"LineEndOnly", "\n", 2, false, {}, ""},
        SplitCase{"SpacesOnly", "     ", 2, false, {}, ""},
        SplitCase{"Trailer", "LibID: 7", 2, false, {}, ""},
        SplitCase{"TrailerHasOneLeadingField", "LibID: 7", 1, true, {"LibID:"}, "7"}),
    [](const auto& row) { return std::string(row.param.name); });

// Pieces that the reader yields for a file's bytes.
std::vector<std::string> Pieces(const std::string& bytes) {
    // Declared before the reader, so that the reader is destroyed first and the folder outlives
    // it.
    mwtest::TempDir dir;
    const std::string path = dir.File("pieces.idx");
    mwtest::WriteText(path, bytes);
    IndexPieceReader reader(path.c_str());
    EXPECT_TRUE(reader.IsOpen());
    std::vector<std::string> pieces;
    while (reader.Next()) {
        EXPECT_LE(reader.Length(), 255u);
        // The piece read in place (as the lookups take it) and its copy.
        const std::string inPlace(reader.Piece().p, reader.Piece().n);
        EXPECT_EQ(reader.Text()[reader.Length()], '\0');
        EXPECT_EQ(std::string(reader.Text(), reader.Length()), inPlace);
        pieces.push_back(inPlace);
    }
    // Looked at after the loop, so that a read error is not taken for a file with fewer pieces.
    EXPECT_FALSE(reader.Failed());
    return pieces;
}

// The line end counts towards the 255: the first line has 512 characters and a line end, and comes
// as 255, 255 and "cc\n". A piece is thus not always a whole line.
TEST(IndexPieceReaderTest, CutsLongLinesInto255CharacterPieces) {
    const std::string a(255, 'a'), b(255, 'b');
    EXPECT_EQ(Pieces(a + b + "cc\n" + "1 2 3"), (std::vector<std::string>{a, b, "cc\n", "1 2 3"}));
    // 254 characters and the line end fit one piece; 255 leave the line end
    // to a piece of its own.
    const std::string c(254, 'c');
    EXPECT_EQ(Pieces(c + "\n" + a + "\n"), (std::vector<std::string>{c + "\n", a, "\n"}));
}

// Each body is written once with LF and once with CR LF, and the CR must neither show in a piece
// nor use up room. With 254 characters before it, the CR would be the 255th and push the line end
// into a second piece; with 255 it would open the next piece, which has to be "\n" alone.
TEST(IndexPieceReaderTest, CrLfAndLfGiveTheSamePieces) {
    struct Case {
        const char* name;
        std::string body;  // lines joined by "\n"
    };
    const Case cases[] = {
        {"Short", "1 1 1\n1 2 2\nLibID: 7"},
        {"ExactlyFullWithLineEnd", std::string(254, 'x') + "\n" + "1 2 3\n"},
        {"CrWouldBeThe255th", std::string(254, 'y') + "\n"},
        {"CrWouldOpenTheNextPiece", std::string(255, 'z') + "\n" + "LibID: 3"},
        {"LongLine", std::string(600, 'w') + "\n"},
    };
    for (const Case& c : cases) {
        std::string crlf;
        for (char ch : c.body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(Pieces(crlf), Pieces(c.body)) << c.name;
    }
}

// Only a CR directly before LF is dropped, so "\r\r\n" keeps its first CR. When the CR is the
// 255th character, the reader has to know the character after it: here that is X, so the CR stays
// and fills the piece.
TEST(IndexPieceReaderTest, LoneCrIsAnOrdinaryCharacter) {
    EXPECT_EQ(Pieces("1 5 12\r3 1 0 4\r\r\n"), (std::vector<std::string>{"1 5 12\r3 1 0 4\r\n"}));
    const std::string a(254, 'a');
    EXPECT_EQ(Pieces(a + "\rX"), (std::vector<std::string>{a + "\r", "X"}));
}

TEST(IndexPieceReaderTest, MissingFileAndDirectoryDoNotOpen) {
    mwtest::TempDir dir;
    IndexPieceReader missing(dir.File("missing.idx").c_str());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.Next());
    // Some systems let a folder be opened for reading and fail only at the first read, so the
    // reader has to refuse it itself.
    IndexPieceReader folder(dir.Path().c_str());
    EXPECT_FALSE(folder.IsOpen());
    IndexPieceReader empty("");
    EXPECT_FALSE(empty.IsOpen());
}

// The prefix includes its space and must stand at the very start in this case of letters; the
// number may be absent. The id is cut to 16 bits, so 70000 reads as 4464.
TEST(IndexTrailerTest, OnlyTheExactPrefixIsATrailer) {
    EXPECT_EQ(ReadTrailerLibID(F("LibID: 7")), 7);
    EXPECT_EQ(ReadTrailerLibID(F("LibID: -5")), -5);
    EXPECT_EQ(ReadTrailerLibID(F("LibID: 70000")), static_cast<int16_t>(70000 - 65536));
    EXPECT_EQ(ReadTrailerLibID(F("LibID:  7")), 7);  // white space before the number is skipped
    EXPECT_TRUE(IsTrailerPiece(F("LibID: ")));
    EXPECT_FALSE(IsTrailerPiece(F("LibID:7")));
    EXPECT_FALSE(IsTrailerPiece(F(" LibID: 7")));
    EXPECT_FALSE(IsTrailerPiece(F("libid: 7")));
    EXPECT_FALSE(IsTrailerPiece(F("LibID:")));
}

}  // namespace

namespace {

TEST(IndexPieceReaderTest, ZeroByteIsAnOrdinaryCharacter) {
    // The escape takes three octal digits, so this is a zero byte followed by the character 2. The
    // explicit length 9 is needed because a string built from the literal alone would end at the
    // zero byte.
    const std::string bytes("1 5 1\0002\n9", 9);
    EXPECT_EQ(Pieces(bytes), (std::vector<std::string>{std::string("1 5 1\0002\n", 8), "9"}));
    const std::string piece("1\0 5 12", 7);
    IndexField lead[2];
    IndexField value;
    ASSERT_TRUE(SplitIndexPiece({piece.data(), piece.size()}, 2, lead, value));
    EXPECT_EQ(ReadIndexNumber(lead[0]), 1);  // the zero byte ends the digits, not the field
    EXPECT_EQ(std::string(lead[0].p, lead[0].n), std::string("1\0", 2));
}

// A caller can loop until Next() returns false and then still find the trailer in Piece() and
// Text(). Another call after the end must return false again and leave both as they were.
TEST(IndexPieceReaderTest, KeepsTheLastPieceAfterTheEnd) {
    mwtest::TempDir dir;
    // A short file, and one of many blocks of read-ahead whose last piece
    // has to survive the block being refilled.
    std::string many;
    for (int n = 1; many.size() < 100000; ++n) many += "3 " + std::to_string(n) + " 0 " + std::to_string(n) + "\r\n";
    for (const std::string& head : {std::string("1 1 1\r\n"), many}) {
        const std::string path = dir.File("last.idx");
        mwtest::WriteText(path, head + "LibID: 7");
        IndexPieceReader reader(path.c_str());
        while (reader.Next()) {
        }
        EXPECT_EQ(std::string(reader.Piece().p, reader.Piece().n), "LibID: 7");
        EXPECT_EQ(std::string(reader.Text(), reader.Length()), "LibID: 7");
        EXPECT_FALSE(reader.Next());
        EXPECT_EQ(std::string(reader.Piece().p, reader.Piece().n), "LibID: 7");
    }
}

TEST(IndexPieceReaderTest, LinesAcrossReadAheadBlocksComeWhole) {
    // Lines of every length from 1 to 300 characters, CR LF and LF mixed,
    // over many blocks of read-ahead: every block boundary falls somewhere
    // inside a line.
    std::string bytes;
    std::vector<std::string> want;
    for (int n = 0; n < 600; ++n) {
        // 37 and 300 share no factor, so each run of 300 lines takes every length once. For n = 7
        // the product is 259 and the length 260, which gives a piece of 255 and one of 5
        // characters plus the line end.
        const size_t len = 1 + static_cast<size_t>(n * 37) % 300;
        const std::string text(len, static_cast<char>('a' + n % 26));
        const bool crlf = n % 3 == 0;
        bytes += text + (crlf ? "\r\n" : "\n");
        // The line end needs a place too, so 254 characters are the most that fit one piece. At
        // 255 the rest is empty and the second piece is just "\n".
        if (len + 1 <= 255) {
            want.push_back(text + "\n");
        } else {
            want.push_back(text.substr(0, 255));
            want.push_back(text.substr(255) + "\n");
        }
    }
    EXPECT_EQ(Pieces(bytes), want);
}

}  // namespace
