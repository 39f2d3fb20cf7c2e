// CGetNewSym: the lookups of both directions, their gates, the library id
// and its cache, and the reading rules as the lookups see them.
#include "GetNewSym.h"

#include "symindex/IndexLine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The file of a migration that committed point symbols 1 and 2, pattern 1,
// line style 1 with two sub-styles and style 2 with one, library id 7.
std::string ExampleFile() {
    // New id 0 belongs to sub-style 0 of style 1. It is a real answer for line styles, although
    // the point and pattern lookups refuse to be asked for new id 0.
    return ComposeIndexLine(1, 1, 1) + ComposeIndexLine(1, 2, 2) + ComposeIndexLine(2, 1, 3) +
           ComposeLineStyleIndexLine(1, 0, 0) + ComposeLineStyleIndexLine(1, 1, 4) +
           ComposeLineStyleIndexLine(2, 0, 5) + ComposeTrailer(7);
}

// A lookup object on a file of the given text in a fresh folder.
class LookupFile : public ::testing::Test {
protected:
    // Setting the path also drops a cached library id, so a test can call this again and again on
    // the same object. Tests that need the cache to survive a change of the file call WriteText
    // directly instead.
    void Use(const std::string& text) {
        mwtest::WriteText(m_path, text);
        m_sym.SetSymCfgFile(m_path.c_str());
    }

    // Must stay above m_path, whose initializer calls it; members are built in the order of
    // declaration.
    mwtest::TempDir m_dir;
    std::string m_path = m_dir.File("sym.idx");
    CGetNewSym m_sym;
};

// Fits in 16 bits, so it survives the casts to short in Run, and no case expects it as an answer.
// An out-parameter that still holds it was not written.
constexpr int32_t kUntouched = -777;

// One question of either direction and its expected answer.
enum class Ask { PntNew, PatternNew, LineNew, PntOld, PatternOld, LineOld };

struct LookupCase {
    const char* name;
    Ask ask;
    int32_t a;  // kind, or style index (LineNew), or new id (LineOld)
    int32_t b;  // old id / new id / sub-style index
    // The return value expected from the lookup. When it is 0, out1 and out2 are not looked at,
    // because Check then expects kUntouched.
    int found;
    int32_t out1;  // new id, old id, or style index
    int32_t out2;  // sub-style index (LineOld)
};

// Runs one case; the out-parameters start at kUntouched.
int Run(CGetNewSym& s, const LookupCase& c, int32_t& out1, int32_t& out2) {
    out1 = out2 = kUntouched;
    // GetLineOld writes through pointers to short, so it needs variables of its own; they start at
    // the same marker to show whether they were written.
    short style = static_cast<short>(kUntouched), sub = static_cast<short>(kUntouched);
    int r = 0;
    switch (c.ask) {
        case Ask::PntNew: r = s.GetPntNew(static_cast<short>(c.a), c.b, &out1); break;
        case Ask::PatternNew: r = s.GetPatternNew(static_cast<short>(c.a), c.b, &out1); break;
        case Ask::LineNew: r = s.GetLineNew(static_cast<short>(c.a), static_cast<short>(c.b), &out1); break;
        case Ask::PntOld: r = s.GetPntOld(static_cast<short>(c.a), c.b, &out1); break;
        case Ask::PatternOld: r = s.GetPatternOld(static_cast<short>(c.a), c.b, &out1); break;
        case Ask::LineOld:
            // Only the new id is asked, so c.b plays no part here. Both shorts are copied out even
            // on failure, which lets Check see that they kept their marker.
            r = s.GetLineOld(c.a, &style, &sub);
            out1 = style;
            out2 = sub;
            break;
    }
    return r;
}

// Tests the return value first and then the out-parameters, whose expected state depends on it.
// The second one is compared for LineOld only, since the other lookups have a single result.
void Check(CGetNewSym& s, const LookupCase& c) {
    int32_t out1, out2;
    const int r = Run(s, c, out1, out2);
    EXPECT_EQ(r, c.found) << c.name;
    if (c.found) {
        EXPECT_EQ(out1, c.out1) << c.name;
        if (c.ask == Ask::LineOld) {
            EXPECT_EQ(out2, c.out2) << c.name;
        }
    } else {
        // Not found: the out-parameters keep what they held.
        const int32_t held = c.ask == Ask::LineOld ? static_cast<short>(kUntouched) : kUntouched;
        EXPECT_EQ(out1, held) << c.name;
        if (c.ask == Ask::LineOld) {
            EXPECT_EQ(out2, held) << c.name;
        }
    }
}

// LookupFile already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExampleFileTest : public LookupFile, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ExampleFileTest, AnswersFromTheFile) {
    Use(ExampleFile());
    Check(m_sym, GetParam());
}

// Runs the same table on the same text with every CR removed, so an answer that depended on CRLF
// would fail under the same case name.
TEST_P(ExampleFileTest, AnswersAlikeWithLfLineEnds) {
    std::string lf;
    for (char ch : ExampleFile())
        if (ch != '\r') lf += ch;
    Use(lf);
    Check(m_sym, GetParam());
}

// Each row gives kind or style, then the id asked, then the expected return value and answers.
// PatternNewAsksTheKindItIsGiven passes kind 1 to GetPatternNew and gets new id 2 from a point
// line, so the method does not force kind 2 itself. New id 3 is refused as a point and found as a
// pattern, because the backward lookups compare the kind as well as the id.
INSTANTIATE_TEST_SUITE_P(
    Table, ExampleFileTest,
    ::testing::Values(LookupCase{"PntNew_1_2", Ask::PntNew, 1, 2, 1, 2, 0},
                      LookupCase{"PntNew_1_1", Ask::PntNew, 1, 1, 1, 1, 0},
                      LookupCase{"PatternNew_2_1", Ask::PatternNew, 2, 1, 1, 3, 0},
                      LookupCase{"PntNew_2_2_NoSuchPattern", Ask::PntNew, 2, 2, 0, 0, 0},
                      LookupCase{"PntNew_1_3_NoSuchSymbol", Ask::PntNew, 1, 3, 0, 0, 0},
                      LookupCase{"PatternNewAsksTheKindItIsGiven", Ask::PatternNew, 1, 2, 1, 2, 0},
                      LookupCase{"LineNew_1_1", Ask::LineNew, 1, 1, 1, 4, 0},
                      LookupCase{"LineNew_1_0", Ask::LineNew, 1, 0, 1, 0, 0},
                      LookupCase{"LineNew_2_0", Ask::LineNew, 2, 0, 1, 5, 0},
                      LookupCase{"LineNew_2_1_NoSuchSubStyle", Ask::LineNew, 2, 1, 0, 0, 0},
                      LookupCase{"PntOld_1_3_IsAPattern", Ask::PntOld, 1, 3, 0, 0, 0},
                      LookupCase{"PntOld_1_2", Ask::PntOld, 1, 2, 1, 2, 0},
                      LookupCase{"PatternOld_2_3", Ask::PatternOld, 2, 3, 1, 1, 0},
                      LookupCase{"PntOld_1_4_IsALineStyle", Ask::PntOld, 1, 4, 0, 0, 0},
                      LookupCase{"LineOld_0", Ask::LineOld, 0, 0, 1, 1, 0},
                      LookupCase{"LineOld_4", Ask::LineOld, 4, 0, 1, 1, 1},
                      LookupCase{"LineOld_5", Ask::LineOld, 5, 0, 1, 2, 0},
                      LookupCase{"LineOld_1_IsAPointSymbol", Ask::LineOld, 1, 0, 0, 0, 0},
                      LookupCase{"LineOld_Minus1_Gated", Ask::LineOld, -1, 0, 0, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Each line would match if the gate let the request through, so a 0 shows
// that the gate refused before any scan.
TEST_F(LookupFile, GatesRefuseBeforeReading) {
    // Line style entries start with 3 and go on with style, sub-style and new id. "1 0 9" would
    // answer a request for old id 0 with 9, and "3 4 4 -1" would answer a request for new id -1.
    Use("1 0 9\r\n1 -3 9\r\n2 0 9\r\n1 5 0\r\n1 6 -2\r\n2 7 0\r\n3 0 0 8\r\n3 -2 0 8\r\n3 4 4 -1\r\nLibID: 1");
    // Point and pattern ids and line styles are refused at 0 and below. LineOld is refused at -1
    // but accepts 0, as LineOld_0 in the table shows.
    const LookupCase gated[] = {
        {"PntNew old id 0", Ask::PntNew, 1, 0, 0, 0, 0},
        {"PntNew old id -3", Ask::PntNew, 1, -3, 0, 0, 0},
        {"PatternNew old id 0", Ask::PatternNew, 2, 0, 0, 0, 0},
        {"PntOld new id 0", Ask::PntOld, 1, 0, 0, 0, 0},
        {"PntOld new id -2", Ask::PntOld, 1, -2, 0, 0, 0},
        {"PatternOld new id 0", Ask::PatternOld, 2, 0, 0, 0, 0},
        {"LineNew style 0", Ask::LineNew, 0, 0, 0, 0, 0},
        {"LineNew style -2", Ask::LineNew, -2, 0, 0, 0, 0},
        {"LineOld new id -1", Ask::LineOld, -1, 0, 0, 0, 0},
    };
    for (const LookupCase& c : gated) Check(m_sym, c);
    // The same lines are there to be read by requests that pass.
    Check(m_sym, {"PntOld new id 9 finds old id 0", Ask::PntOld, 1, 9, 1, 0, 0});
    // The gates judge what is asked, not what is answered: 0 comes back as a found new id.
    Check(m_sym, {"PntNew old id 5 finds new id 0", Ask::PntNew, 1, 5, 1, 0, 0});
    Check(m_sym, {"LineOld new id 8 finds style 0", Ask::LineOld, 8, 0, 1, 0, 0});
    // Even -1 can be a found answer, so a caller has to go by the return value and not by the
    // value written.
    Check(m_sym, {"LineNew style 4 sub 4 finds new id -1", Ask::LineNew, 4, 4, 1, -1, 0});
}

TEST_F(LookupFile, NullOutParametersAreRefused) {
    Use(ExampleFile());
    short s = 0;
    // Each request here would be found in the example file if it had somewhere to write, so the 0
    // comes from the null pointer alone.
    EXPECT_EQ(m_sym.GetPntNew(1, 2, nullptr), 0);
    EXPECT_EQ(m_sym.GetPatternNew(2, 1, nullptr), 0);
    EXPECT_EQ(m_sym.GetLineNew(1, 1, nullptr), 0);
    EXPECT_EQ(m_sym.GetPntOld(1, 2, nullptr), 0);
    EXPECT_EQ(m_sym.GetPatternOld(2, 3, nullptr), 0);
    EXPECT_EQ(m_sym.GetLineOld(4, nullptr, &s), 0);
    // New id 4 is style 1, sub-style 1. Writing the style before checking the second pointer would
    // leave 1 in s, which the last line would notice.
    EXPECT_EQ(m_sym.GetLineOld(4, &s, nullptr), 0);
    EXPECT_EQ(s, 0);
}

// Every question here has an answer in the example file. That makes the helper useful even where
// such a file exists but must not be read: if the object reached it by another route, the calls
// would return 1. The out-parameters start at values that are not those answers, so a stray write
// shows too.
void ExpectNothingFound(CGetNewSym& s) {
    int32_t v = kUntouched;
    short a = 11, b = 12;
    EXPECT_EQ(s.GetPntNew(1, 1, &v), 0);
    EXPECT_EQ(s.GetPatternNew(2, 1, &v), 0);
    EXPECT_EQ(s.GetLineNew(1, 0, &v), 0);
    EXPECT_EQ(s.GetPntOld(1, 1, &v), 0);
    EXPECT_EQ(s.GetPatternOld(2, 3, &v), 0);
    EXPECT_EQ(s.GetLineOld(0, &a, &b), 0);
    EXPECT_EQ(v, kUntouched);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);
}

// Without a usable path the library id is -1, whereas a path that is set but cannot be opened
// gives 0, as the tests below show.
TEST(GetNewSymTest, DefaultObjectFindsNothingAndHasNoLibraryId) {
    CGetNewSym s;
    ExpectNothingFound(s);
    EXPECT_EQ(s.GetLibID70(), -1);
    EXPECT_EQ(s.GetLibID70(), -1);
    CGetNewSym empty;
    empty.SetSymCfgFile("");
    ExpectNothingFound(empty);
    EXPECT_EQ(empty.GetLibID70(), -1);
    CGetNewSym null;
    null.SetSymCfgFile(nullptr);
    EXPECT_EQ(null.GetLibID70(), -1);
}

TEST_F(LookupFile, MissingFileGivesZeroUntilItExists) {
    // The path is accepted although nothing is there yet. The file is looked for when a question
    // is asked, so one written later is found without setting the path again.
    m_sym.SetSymCfgFile(m_path.c_str());
    ExpectNothingFound(m_sym);
    EXPECT_EQ(m_sym.GetLibID70(), 0);
    EXPECT_EQ(m_sym.GetLibID70(), 0);  // not cached: read again below
    mwtest::WriteText(m_path, ExampleFile());
    EXPECT_EQ(m_sym.GetLibID70(), 7);
    int32_t v = 0;
    EXPECT_EQ(m_sym.GetPntNew(1, 2, &v), 1);
    EXPECT_EQ(v, 2);
}

TEST_F(LookupFile, DirectoryCannotBeOpened) {
    m_sym.SetSymCfgFile(m_dir.Path().c_str());
    ExpectNothingFound(m_sym);
    EXPECT_EQ(m_sym.GetLibID70(), 0);
    // Nothing cached: a file set afterwards is read.
    Use(ExampleFile());
    EXPECT_EQ(m_sym.GetLibID70(), 7);
}

TEST_F(LookupFile, LibraryIdIsCachedUntilTheNextSetSymCfgFile) {
    Use(ExampleFile());
    EXPECT_EQ(m_sym.GetLibID70(), 7);
    // The file now says 9, but the cached 7 still answers; after the removal below it answers
    // without any file at all.
    mwtest::WriteText(m_path, ComposeTrailer(9));
    EXPECT_EQ(m_sym.GetLibID70(), 7);
    std::remove(m_path.c_str());
    EXPECT_EQ(m_sym.GetLibID70(), 7);
    mwtest::WriteText(m_path, ComposeTrailer(9));
    m_sym.SetSymCfgFile(m_path.c_str());  // the same path clears the cache too
    EXPECT_EQ(m_sym.GetLibID70(), 9);
}

// Files whose last piece is no trailer give 0, and the 0 is cached.
TEST_F(LookupFile, NoTrailerGivesZeroCached) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no space after the colon", ComposeIndexLine(1, 1, 1) + "LibID:7"},
        {"ends with an index line", ComposeIndexLine(1, 1, 1) + ComposeIndexLine(1, 2, 2)},
        {"empty", ""},
        {"trailer not in the last piece", ComposeTrailer(7) + "\r\n" + ComposeIndexLine(1, 1, 1)},
        {"trailer with leading space", " LibID: 7"},
        {"lower case", "libid: 7"},
        {"a line end alone after the trailer", ComposeTrailer(7) + std::string(248, '0') + "\r\n"},
    };
    // The second write bypasses Use, because Use would set the path again and clear the cache. The
    // file then holds a valid trailer with 7, yet the answer stays 0. This differs from a file
    // that cannot be opened, whose 0 is not kept.
    for (const auto& c : cases) {
        Use(c.text);
        EXPECT_EQ(m_sym.GetLibID70(), 0) << c.name;
        mwtest::WriteText(m_path, ComposeTrailer(7));
        EXPECT_EQ(m_sym.GetLibID70(), 0) << c.name << ": cached";
    }
}

TEST_F(LookupFile, TrailerVariantsStillRead) {
    // The id is read as 32 bits and then cut to 16: 65543 is 65536 + 7 and gives 7, while
    // 99999999999 saturates to 2147483647, whose low 16 bits are all ones, and gives -1. When two
    // trailers share one line, the number ends where the second begins, so 7 wins.
    const struct {
        const char* name;
        std::string text;
        short id;
    } cases[] = {
        {"only the trailer", ComposeTrailer(7), 7},
        {"zero", ComposeTrailer(0), 0},
        {"with a line end", ComposeIndexLine(1, 1, 1) + ComposeTrailer(12) + "\r\n", 12},
        {"written twice, 7 then 8", ComposeTrailer(7) + ComposeTrailer(8), 7},
        {"beyond 16 bits is cut", "LibID: 65543", 7},
        {"beyond 32 bits saturates, then is cut", "LibID: 99999999999", -1},
        {"trailer after a long line", std::string(300, 'x') + "\r\n" + ComposeTrailer(5), 5},
    };
    for (const auto& c : cases) {
        Use(c.text);
        EXPECT_EQ(m_sym.GetLibID70(), c.id) << c.name;
    }
}

TEST_F(LookupFile, NegativeLibraryIdIsReadEveryTime) {
    // A negative id is returned correctly but does not count as cached, so the rewritten file is
    // seen at once. The 6 read from it is kept, and the later 8 is not seen.
    Use(ComposeIndexLine(1, 1, 1) + ComposeTrailer(-5));
    EXPECT_EQ(m_sym.GetLibID70(), -5);
    EXPECT_EQ(m_sym.GetLibID70(), -5);
    mwtest::WriteText(m_path, ComposeTrailer(6));
    EXPECT_EQ(m_sym.GetLibID70(), 6);  // read again, and now cached
    mwtest::WriteText(m_path, ComposeTrailer(8));
    EXPECT_EQ(m_sym.GetLibID70(), 6);
}

TEST_F(LookupFile, CopiesCarryPathAndCache) {
    Use(ExampleFile());
    ASSERT_EQ(m_sym.GetLibID70(), 7);
    // With the file gone, the 7 that the copies return can only come from the cache they took
    // over.
    std::remove(m_path.c_str());
    CGetNewSym copy(m_sym);
    EXPECT_EQ(copy.GetLibID70(), 7);
    CGetNewSym assigned;
    assigned = m_sym;
    EXPECT_EQ(assigned.GetLibID70(), 7);
    assigned = assigned;  // self-assignment keeps it
    EXPECT_EQ(assigned.GetLibID70(), 7);

    // The path travels too: a copy made before any read reads the same file.
    CGetNewSym fresh;
    // The file is still missing here and this object never reads it, so the copy below has no
    // cached id to take over, only the path.
    fresh.SetSymCfgFile(m_path.c_str());
    mwtest::WriteText(m_path, ExampleFile());
    CGetNewSym freshCopy(fresh);
    int32_t v = 0;
    EXPECT_EQ(freshCopy.GetPatternNew(2, 1, &v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(freshCopy.GetLibID70(), 7);
}

TEST_F(LookupFile, FirstOfTwoLinesWithOneNewIdWins) {
    // New id 6 is shared by points, patterns and line styles. Each lookup compares the kind too,
    // so each finds the first line of its own kind. The final "1 4 7" repeats old id 4 to test the
    // other direction, where the earlier new id 6 wins.
    Use(ComposeIndexLine(1, 4, 6) + ComposeIndexLine(1, 5, 6) + ComposeIndexLine(2, 8, 6) +
        ComposeIndexLine(2, 9, 6) + ComposeLineStyleIndexLine(3, 1, 6) + ComposeLineStyleIndexLine(3, 2, 6) +
        ComposeIndexLine(1, 4, 7) + ComposeTrailer(1));
    Check(m_sym, {"PntOld 6", Ask::PntOld, 1, 6, 1, 4, 0});
    Check(m_sym, {"PatternOld 6", Ask::PatternOld, 2, 6, 1, 8, 0});
    Check(m_sym, {"LineOld 6", Ask::LineOld, 6, 0, 1, 3, 1});
    Check(m_sym, {"PntNew 4: first line", Ask::PntNew, 1, 4, 1, 6, 0});
}

TEST_F(LookupFile, SixteenBitComparisonsAndFullWidthReads) {
    Use("1 9 40000\r\n1 10 65548\r\n1 70000 3\r\n1 -1 2\r\n65537 11 13\r\n3 65537 2 70000\r\n"
        "1 12 99999999999\r\n1 13 -99999999999\r\n");
    // Fields being compared are cut to signed 16 bits, while a new id given as an answer keeps 32.
    // So 65548 (65536 + 12) is found when 12 is asked, but PntNew returns it whole. In the file
    // 40000 compares as -25536 and never equals a request for 40000. Old ids are cut in answers
    // too: 70000 comes back as 4464.
    const LookupCase cases[] = {
        {"PntNew keeps a new id above 32767", Ask::PntNew, 1, 9, 1, 40000, 0},
        {"PntOld never finds a new id above 32767", Ask::PntOld, 1, 40000, 0, 0, 0},
        {"PntOld finds 12 in 12 + 65536", Ask::PntOld, 1, 12, 1, 10, 0},
        {"PntNew reads 12 + 65536 at full width", Ask::PntNew, 1, 10, 1, 65548, 0},
        {"PntNew never finds an old id above 32767", Ask::PntNew, 1, 70000, 0, 0, 0},
        {"the old id 70000 is cut to 4464", Ask::PntNew, 1, 70000 - 65536, 1, 3, 0},
        {"PntOld gives the old id cut and sign-extended", Ask::PntOld, 1, 3, 1, 70000 - 65536, 0},
        {"a kind of 65537 compares as 1", Ask::PntNew, 1, 11, 1, 13, 0},
        {"style 65537 compares as 1", Ask::LineNew, 1, 2, 1, 70000, 0},
        {"LineOld compares the new id at 16 bits", Ask::LineOld, 70000 - 65536, 0, 1, 1, 2},
        {"a 32-bit overflow saturates to INT32_MAX", Ask::PntNew, 1, 12, 1, INT32_MAX, 0},
        {"a 32-bit underflow saturates to INT32_MIN", Ask::PntNew, 1, 13, 1, INT32_MIN, 0},
        {"INT32_MAX cuts to -1, which no gate lets through", Ask::PntOld, 1, 65535, 0, 0, 0},
    };
    for (const LookupCase& c : cases) Check(m_sym, c);
    // An old field of -1 (cut 0xFFFF) comes back sign-extended.
    Use("1 65535 2\r\n");
    Check(m_sym, {"old id 65535 comes back as -1", Ask::PntOld, 1, 2, 1, -1, 0});
}

TEST_F(LookupFile, LineShapesAsTheReadingRulesDefineThem) {
    // The question that all the shapes share: old id 5 of kind 1. The loop below replaces its
    // name, return value and answer for each row.
    const LookupCase find5 = {"", Ask::PntNew, 1, 5, 1, 12, 0};
    // The third field decides between "too few fields" and an empty value: "1 5" has none, while
    // the space in "1 5 " starts one that reads as 0. That field runs to the end of the line, so a
    // second entry on the same line is hidden. Pieces are 255 characters long: in the row starting
    // "9 9 ", 254 characters and the digit 1 fill the first piece, and the next starts at " 5 12",
    // which lacks a field.
    const struct {
        const char* name;
        std::string text;
        int found;
        int32_t newId;
    } cases[] = {
        {"no line end at the end of the file", "1 5 12", 1, 12},
        {"too few fields", "1 5\r\n", 0, 0},
        {"too few fields at the end of the file", "1 5", 0, 0},
        {"one trailing space: empty value reads 0", "1 5 \r\n", 1, 0},
        {"trailing spaces at the end of the file", "1 5   ", 1, 0},
        {"leading and repeated spaces", "  1   5   12\r\n", 1, 12},
        {"a tab does not separate fields", "1\t5 12\r\n", 0, 0},
        {"a tab before a number is white space to the conversion", "1 \t5 12\r\n", 1, 12},
        {"value field runs on past spaces", "1 5 12 99\r\n", 1, 12},
        {"value without digits reads 0", "1 5 x12\r\n", 1, 0},
        {"field with trailing junk reads its digits", "1x 5y 12z\r\n", 1, 12},
        {"an earlier line without a line end runs on", "1 4 1 1 5 12\r\n", 0, 0},
        {"blank and empty lines are skipped", "\r\n   \r\n\r\n1 5 12\r\n", 1, 12},
        {"a line of 255 characters ends in its own piece", std::string(255, 'x') + "\r\n1 5 12\r\n", 1, 12},
        {"a long line is read as several pieces",
         std::string(255, 'x') + "1 5 12" + std::string(249, ' ') + "\r\n", 1, 12},
        {"a piece that starts in the middle of a field",
         "9 9 " + std::string(250, '7') + "1 5 12\r\n", 0, 0},
        {"LF-only line ends", "1 4 9\n1 5 12\n", 1, 12},
        {"lone CR is no line end", "1 4 9\r1 5 12\r\n", 0, 0},
    };
    for (const auto& c : cases) {
        Use(c.text);
        LookupCase lc = find5;
        lc.name = c.name;
        lc.found = c.found;
        lc.out1 = c.newId;
        Check(m_sym, lc);
    }
}

// A piece that begins mid-line is a line of its own: it can match.
TEST_F(LookupFile, TheTailOfALongLineIsALineOfItsOwn) {
    // The 255 filler characters use up exactly one piece, so the entry starts at the beginning of
    // the next.
    Use(std::string(255, '#') + "1 5 12\r\n");
    int32_t v = 0;
    EXPECT_EQ(m_sym.GetPntNew(1, 5, &v), 1);
    EXPECT_EQ(v, 12);
    // And the trailer can be such a tail.
    Use(std::string(255, '#') + ComposeTrailer(4));
    EXPECT_EQ(m_sym.GetLibID70(), 4);
}

// A path of `length` characters that names a file of the example text in
// `dir`: the folder, "/." steps, and a file name of the right parity.
std::string PaddedPath(const mwtest::TempDir& dir, size_t length) {
    // Each "/." adds two characters without leaving the folder, so one file name can only reach
    // lengths of one parity. The two names differ by one character, so one of them fits. With a
    // folder path of 20 characters and length 255, "/a.idx" goes from 26 to 256 and misses, while
    // "/ab.idx" goes from 27 to 255.
    std::string path;
    for (const char* name : {"/a.idx", "/ab.idx"}) {
        path = dir.Path();
        while (path.size() + std::strlen(name) < length) path += "/.";
        path += name;
        if (path.size() == length) break;
    }
    // Also reached when neither name fits, for example if the folder path is already too long;
    // callers therefore check the size of the result.
    mwtest::WriteText(path, ExampleFile());
    return path;
}

TEST_F(LookupFile, PathOf256CharactersOrMoreIsRefused) {
    const std::string p255 = PaddedPath(m_dir, 255), p256 = PaddedPath(m_dir, 256), p300 = PaddedPath(m_dir, 300);
    // The lengths are the point of the test, so it stops here if the padding did not reach them.
    ASSERT_EQ(p255.size(), 255u);
    ASSERT_EQ(p256.size(), 256u);
    ASSERT_EQ(p300.size(), 300u);

    m_sym.SetSymCfgFile(p255.c_str());
    EXPECT_EQ(m_sym.GetLibID70(), 7);
    int32_t v = 0;
    EXPECT_EQ(m_sym.GetPntNew(1, 2, &v), 1);

    // The longer paths name the same file, but are refused: neither a cut
    // path nor the file set before answers, and the cached id is gone.
    for (const std::string& p : {p256, p300}) {
        // Set again for each long path, so that there is a working path and a cached 7 to lose. If
        // either outlived the refusal, the lookups or the library id below would still answer.
        m_sym.SetSymCfgFile(p255.c_str());
        ASSERT_EQ(m_sym.GetLibID70(), 7);
        m_sym.SetSymCfgFile(p.c_str());
        ExpectNothingFound(m_sym);
        EXPECT_EQ(m_sym.GetLibID70(), -1) << p.size();
        // The copy takes over the refused state: it has neither the earlier path nor the earlier
        // id.
        CGetNewSym copy(m_sym);
        EXPECT_EQ(copy.GetLibID70(), -1);
    }
}

}  // namespace
