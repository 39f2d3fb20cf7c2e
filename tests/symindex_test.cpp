// CSymIndex, the symbol index file in memory: it gives the answer of
// CGetNewSym to every question, over random files full of reading-rule
// oddities, and behaves as CGetNewSym where the file cannot be read.
#include "GetNewSym.h"
#include "Markweave.h"
#include "SymIndex.h"
#include "support/IndexFileWriter.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mwtest::TempDir;

// The requests that can tell two readers apart: small ids and their 65536
// neighbours, the gates' edges, and the 16-bit limits.
std::vector<int32_t> Ids() {
    // The range -3 to 13 covers ids below zero and small ids around the edges of the tables. The
    // further values catch a reader that narrows an id to 16 bits: 65536 would become 0, 65537
    // would become 1, and both 65541 and -65531 would become 5, so such a reader would give the
    // answer of a small id instead.
    std::vector<int32_t> ids;
    for (int32_t v = -3; v <= 13; ++v) ids.push_back(v);
    for (int32_t v : {32767, 32768, 65535, 65536, 65537, 65536 + 5, -65536 + 5, INT32_MAX, INT32_MIN}) ids.push_back(v);
    return ids;
}

// Values for line styles and sub-styles, which are 16-bit in the interface, so only the limits of
// short are added to the small range. The caller pairs the list with itself: 20 values give 400
// questions.
std::vector<short> Shorts() {
    std::vector<short> v;
    for (short s = -3; s <= 13; ++s) v.push_back(s);
    for (short s : {short(32767), short(-32768), short(-1)}) v.push_back(s);
    return v;
}

// Asks both every question; returns how many were found (so that a file
// that answers nothing is noticed).
int ExpectSameAnswers(CGetNewSym& slow, const CSymIndex& fast) {
    int found = 0;
    // Both outputs start from the same unlikely value, so comparing them also covers a miss: if
    // one reader wrote 0 on a miss and the other left its output alone, a would be 0 and b still
    // -424242.
    const int32_t kUnset = -424242;
    // The kinds run one past either end of 0 to 3, so kinds that a file may not hold are asked for
    // as well.
    for (short kind : {short(-1), short(0), short(1), short(2), short(3), short(4)}) {
        for (int32_t id : Ids()) {
            int32_t a = kUnset, b = kUnset;
            int ra = slow.GetPntNew(kind, id, &a), rb = fast.GetPntNew(kind, id, &b);
            EXPECT_EQ(ra, rb) << "GetPntNew(" << kind << ", " << id << ")";
            EXPECT_EQ(a, b) << "GetPntNew(" << kind << ", " << id << ")";
            found += ra;
            // Set back before each question. If the last answer was 10 and the next is 10 too, a
            // reader that reports success but forgets to write its output would otherwise pass
            // with the old value.
            a = b = kUnset;
            // Pattern answers are compared but not added to the count, so the count that the
            // callers check comes from point and line questions.
            EXPECT_EQ(slow.GetPatternNew(kind, id, &a), fast.GetPatternNew(kind, id, &b));
            EXPECT_EQ(a, b) << "GetPatternNew(" << kind << ", " << id << ")";
            a = b = kUnset;
            ra = slow.GetPntOld(kind, id, &a);
            rb = fast.GetPntOld(kind, id, &b);
            EXPECT_EQ(ra, rb) << "GetPntOld(" << kind << ", " << id << ")";
            EXPECT_EQ(a, b) << "GetPntOld(" << kind << ", " << id << ")";
            found += ra;
            a = b = kUnset;
            EXPECT_EQ(slow.GetPatternOld(kind, id, &a), fast.GetPatternOld(kind, id, &b));
            EXPECT_EQ(a, b) << "GetPatternOld(" << kind << ", " << id << ")";
        }
    }
    for (short style : Shorts()) {
        for (short sub : Shorts()) {
            int32_t a = kUnset, b = kUnset;
            const int ra = slow.GetLineNew(style, sub, &a);
            EXPECT_EQ(ra, fast.GetLineNew(style, sub, &b)) << "GetLineNew(" << style << ", " << sub << ")";
            EXPECT_EQ(a, b) << "GetLineNew(" << style << ", " << sub << ")";
            found += ra;
        }
    }
    for (int32_t id : Ids()) {
        // Two outputs for each reader, all preset to 99, so a reader that fills in only one of the
        // pair, or touches either on a miss, is seen.
        short s1 = 99, u1 = 99, s2 = 99, u2 = 99;
        const int ra = slow.GetLineOld(id, &s1, &u1);
        EXPECT_EQ(ra, fast.GetLineOld(id, &s2, &u2)) << "GetLineOld(" << id << ")";
        EXPECT_EQ(s1, s2) << "GetLineOld(" << id << ")";
        EXPECT_EQ(u1, u2) << "GetLineOld(" << id << ")";
        found += ra;
    }
    EXPECT_EQ(slow.GetLibID70(), fast.GetLibID70());
    // Asking a second time shows that the first question left nothing behind that changes the
    // answer.
    EXPECT_EQ(slow.GetLibID70(), fast.GetLibID70()) << "asked again";
    return found;
}

class SymIndexAgreesTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SymIndexAgreesTest, RandomFileGivesTheAnswersOfCGetNewSym) {
    TempDir dir;
    const std::string path = dir.File("random.idx");
    // The parameter is the seed, so a failing case can be run again with the same file. Seeds 1 to
    // 12 are used, as the end of the range is left out.
    mwtest::WriteText(path, mwtest::RandomIndexText(GetParam(), 150));
    CGetNewSym slow;
    slow.SetSymCfgFile(path.c_str());
    CSymIndex fast;
    // Stops the test here, since comparing against an index that did not load would only bury the
    // cause under many mismatches.
    ASSERT_EQ(fast.Load(path.c_str()), 1);
    EXPECT_GT(ExpectSameAnswers(slow, fast), 20) << "a file that answers almost nothing tests little";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SymIndexAgreesTest, ::testing::Range(1u, 13u));

// Files that cannot be read, and paths that are refused, answer as in
// CGetNewSym: nothing, and the library id 0 (cannot be read) or -1 (no path).
struct UnreadableCase {
    const char* name;
    // A function rather than a string, because the table of cases is set up before any test body
    // has made its temporary directory.
    std::string (*path)(const TempDir& dir);
    int16_t libId;
};

class SymIndexUnreadableTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(SymIndexUnreadableTest, AnswersNothingAsCGetNewSym) {
    TempDir dir;
    const std::string path = GetParam().path(dir);
    CGetNewSym slow;
    slow.SetSymCfgFile(path.c_str());
    CSymIndex fast;
    EXPECT_EQ(fast.Load(path.c_str()), 0);
    EXPECT_EQ(ExpectSameAnswers(slow, fast), 0);
    // A fixed value besides the comparison, so that both readers being wrong in the same way still
    // fails.
    EXPECT_EQ(fast.GetLibID70(), GetParam().libId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SymIndexUnreadableTest,
    ::testing::Values(UnreadableCase{"Missing", [](const TempDir& d) { return d.File("missing.idx"); }, 0},
                      UnreadableCase{"Directory", [](const TempDir& d) { return d.Path(); }, 0},
                      UnreadableCase{"Empty", [](const TempDir&) { return std::string(); }, -1},
                      UnreadableCase{"PathOf256", [](const TempDir& d) { return d.File(std::string(256, 'a')); }, -1}),
    [](const ::testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

TEST(SymIndexTest, NothingLoadedAnswersNothing) {
    CSymIndex fast;
    int32_t id = 5;
    EXPECT_EQ(fast.GetPntNew(1, 1, &id), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(fast.GetLibID70(), -1);
    EXPECT_EQ(fast.Load(nullptr), 0);
    EXPECT_EQ(fast.GetLibID70(), -1);
}

TEST(SymIndexTest, FileHeldByAConverterCannotBeLoaded) {
    TempDir dir;
    const std::string path = dir.File("held.idx");
    mwtest::ScopedTestLibrary library([](CMapSymbol*) -> long { return 1; });
    mwtest::CStr lib(dir.File("held.lib")), idx(path);
    CMarkweave conv(lib);
    ASSERT_EQ(conv.CreateIndexOfSym(idx), 1);
    // The converter is still alive when the load is tried. The answer below is then 0, as for a
    // file that cannot be read, and not the 7 given here.
    conv.SaveNewLibID(7);
    CSymIndex fast;
    EXPECT_EQ(fast.Load(path.c_str()), 0);
    EXPECT_EQ(fast.GetLibID70(), 0);
}

TEST(SymIndexTest, LoadReplacesWhatWasLoadedAndKeepsASnapshot) {
    TempDir dir;
    const std::string a = dir.File("a.idx"), b = dir.File("b.idx");
    mwtest::WriteText(a, "1 1 10\r\nLibID: 7");
    mwtest::WriteText(b, "1 2 20\r\nLibID: 8");
    CSymIndex fast;
    ASSERT_EQ(fast.Load(a.c_str()), 1);
    mwtest::WriteText(a, "1 1 11\r\nLibID: 9");  // seen only by the next load
    int32_t id = 0;
    EXPECT_EQ(fast.GetPntNew(1, 1, &id), 1);
    EXPECT_EQ(id, 10);
    EXPECT_EQ(fast.GetLibID70(), 7);
    ASSERT_EQ(fast.Load(b.c_str()), 1);
    // The key from the first file must be gone: a load replaces the entries and does not merge
    // them.
    EXPECT_EQ(fast.GetPntNew(1, 1, &id), 0);
    EXPECT_EQ(fast.GetPntNew(1, 2, &id), 1);
    EXPECT_EQ(id, 20);
    EXPECT_EQ(fast.GetLibID70(), 8);
    EXPECT_EQ(fast.Load(dir.File("missing.idx").c_str()), 0);
    EXPECT_EQ(fast.GetPntNew(1, 2, &id), 0) << "a failed load leaves nothing of the file before";
}

}  // namespace
