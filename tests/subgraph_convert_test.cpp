// Point-symbol and fill-pattern conversion through the converter: heads,
// items and index lines as the target library and the index file receive
// them, and the handling of files, handles and bad records.
#include "Markweave.h"
#include "oldfile/OldFile.h"
#include "subgraph/SubgraphReader.h"
#include "support/MarkweaveTestAccess.h"
#include "support/SubgraphWriter.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using mwtest::CStr;
using mwtest::SgElement;
using mwtest::SgFile;
using mwtest::SgRecord;
using mwtest::SgRecordOf;
using namespace subgraph;

namespace {

// Feeds hand-built old files through CMarkweave and compares the symbols and index text that come
// out. Conversion carries the usual path: Write puts an SgFile on disk, Points or Patterns
// converts it, and Finish saves and destroys the converter, then loads the results, which are
// empty until then. Tests that must look inside a running conversion install a ScopedTestLibrary,
// whose callback runs when a symbol is appended. Point symbols are scaled by their extent,
// patterns by a fixed 10000; both draw IDs from one counter, and a bad record is skipped without
// stopping the file.
struct Pt {
    int x, y;
    bool operator==(const Pt&) const = default;
};
// GoogleTest uses this to print the points when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Pt& p) { return os << "(" << p.x << ", " << p.y << ")"; }

// Copies the stored points as they are, so the (-1, -1) marks that close each part of an area or
// polyline appear in the expected lists too.
std::vector<Pt> Points(const orvane::StoredItem& item) {
    std::vector<Pt> v;
    for (const SYMPOINT& p : item.points) v.push_back({p.x, p.y});
    return v;
}

// One converter over a fresh library and index file.
class Conversion {
public:
    // The directory is a member declared before the converter, so it exists by the time the
    // library path is built from it.
    Conversion() : m_conv(std::make_unique<CMarkweave>(CStr(dir.File("new.lib")))) {
        EXPECT_EQ(m_conv->CreateIndexOfSym(CStr(dir.File("new.idx"))), 1);
    }
    // Valid only until Finish, which leaves the pointer null.
    CMarkweave& Conv() { return *m_conv; }
    std::string Write(const std::string& name, const SgFile& f) {
        const std::string path = dir.File(name);
        mwtest::WriteSubgraphFile(path, f);
        return path;
    }
    // Each call writes the same file name again, so a second call in one test replaces the earlier
    // old file and relies on the converter having let go of it.
    short Points(const SgFile& f) { return m_conv->Markweave(CStr(Write("old.sym", f))); }
    short Patterns(const SgFile& f) { return m_conv->ConvertPattern(CStr(Write("old.pat", f))); }
    // Saves and destroys the converter; the library's symbols and the index text.
    void Finish() {
        // The order matters: the library is saved while the converter still exists, and both files
        // are read back only after its destructor has run.
        m_conv->SaveLibFile();
        m_conv.reset();
        symbols = mwtest::LoadLib(dir.File("new.lib"));
        index = mwtest::ReadText(dir.File("new.idx"));
    }

    // Members are destroyed in reverse order, so the converter goes before the directory that
    // holds its files.
    mwtest::TempDir dir;
    std::vector<orvane::StoredSymbol> symbols;
    std::string index;

private:
    std::unique_ptr<CMarkweave> m_conv;
};


// Takes x, y pairs and makes them one area with a single part: four floats give a part length of
// 2. An odd number of floats would leave the last one outside the part.
SgRecord OneArea(std::vector<float> floats) {
    const int16_t n = static_cast<int16_t>(floats.size() / 2);
    return SgRecordOf({{SG_AREA, 4, 0, 3, 1}}, {n}, std::move(floats));
}

// ---- Point symbols ----

struct NormaliseCase {
    const char* name;
    SgRecord rec;
    Pt anchor;
    // Compared with the kind of the only item; each row's record must therefore yield exactly one
    // item.
    uint8_t kind;
    // In target units after scaling and shifting, with the closing mark where the item kind has
    // one; discs and arcs have none.
    std::vector<Pt> points;
};

class PointNormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(PointNormaliseTest, LargerSideSpans10000AndTheOldOriginIsTheAnchor) {
    const NormaliseCase& c = GetParam();
    Conversion run;
    ASSERT_EQ(run.Points(mwtest::SgFileOf(false, {c.rec})), 1);
    run.Finish();
    ASSERT_EQ(run.symbols.size(), 1u);
    const orvane::StoredSymbol& s = run.symbols[0];
    EXPECT_EQ(s.head.wKind, SYMKIND_POINT);
    EXPECT_EQ((Pt{s.head.nAnchorX, s.head.nAnchorY}), c.anchor);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].header.byKind, c.kind);
    EXPECT_EQ(Points(s.items[0]), c.points);
}

// A lower bound above 0 counts as 0: PositiveBox spans 0 to 3 in x, so the scale is 10000 / 3 and
// x = 2 lands on 6667. BoxAroundTheOrigin is 2 by 4, so the scale is 2500 and the old origin moves
// to (2500, 5000). The disc's extent ignores the sign of the radius, but its rim point keeps it
// and lies left of the centre. The arc is measured as a full circle: 2 units wide, scale 5000.
INSTANTIATE_TEST_SUITE_P(
    Examples, PointNormaliseTest,
    ::testing::Values(
        NormaliseCase{"PositiveBox", OneArea({1, 1, 2, 1.5f, 3, 2}), {0, 0}, SYMITEM_POLYGON,
                      {{3333, 3333}, {6667, 5000}, {10000, 6667}, {-1, -1}}},
        NormaliseCase{"BoxAroundTheOrigin", OneArea({1, 2, -1, -2}), {2500, 5000}, SYMITEM_POLYGON,
                      {{5000, 10000}, {0, 0}, {-1, -1}}},
        NormaliseCase{"DiscOfNegativeRadius", SgRecordOf({{SG_DISC, 3, 0, 0, 0}}, {}, {0, 0, -2, 0, 0, 0}), {5000, 5000},
                      SYMITEM_DISC, {{5000, 5000}, {0, 5000}}},
        NormaliseCase{"ArcQuarter", SgRecordOf({{SG_ARC, 0, 3, 0, 0}}, {}, {0, 0, 1, 0, 90, 0}), {5000, 5000},
                      SYMITEM_ARC, {{5000, 5000}, {10000, 5000}, {5000, 10000}}},
        // No point fed: the extent keeps its start values, s is a tiny negative number.
        NormaliseCase{"AreaWithoutParts", SgRecordOf({{SG_AREA, 1, 0, 0, 0}}, {}, {}), {0, 0}, SYMITEM_POLYGON, {}},
        // Degenerate extent (one point at (-3, -4)): the scale 1 keeps old units.
        NormaliseCase{"SinglePointBelowTheOrigin", OneArea({-3, -4}), {3, 4}, SYMITEM_POLYGON, {{0, 0}, {-1, -1}}},
        NormaliseCase{"SinglePointAtTheOrigin", OneArea({0, 0}), {0, 0}, SYMITEM_POLYGON, {{0, 0}, {-1, -1}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PointConvertTest, ItemsByElementType) {
    // Polyline with parts 2, 0, 4; bordered areas with equal and different
    // colours; a type 7 that only widens the extent and moves the points on;
    // a bordered disc with equal colours, one with different colours.
    SgRecord rec = SgRecordOf({{SG_POLYLINE, 9, 5, 4, 3},
                        {SG_BORDERED_AREA, 6, 6, 0, 1},
                        {SG_BORDERED_AREA, 0, 12, 28, 2},
                        {7, 1, 1, 1, 1},
                        {SG_BORDERED_DISC, 7, 7, 2, 5},
                        {SG_BORDERED_DISC, 7, -1, 2, 0},
                        {SG_CIRCLE, 3, 8, 9, 0}},
                       {2, 0, 4, 1, 0, 2, 3, 9, 9, 9, 9, 9},
                       {});
    // points: polyline 6, area 1, area 2, type-7 3, discs and circle 3 each
    std::vector<float> f;
    // Point i is (i % 5, i % 3), so neighbouring points differ and an element that starts reading
    // at the wrong point gives other coordinates.
    for (int i = 0; i < 6 + 1 + 2 + 3; ++i) {
        f.push_back(static_cast<float>(i % 5));
        f.push_back(static_cast<float>(i % 3));
    }
    f[2 * 9] = 10.0f;  // the type-7 element's first point widens the extent to x = 10
    // Each disc or circle takes six floats, the room of three points; the first three are centre
    // x, centre y and radius.
    for (int k = 0; k < 3; ++k) f.insert(f.end(), {5.0f, 1.0f, 0.5f, 0, 0, 0});
    rec.floats = f;
    Conversion run;
    ASSERT_EQ(run.Points(mwtest::SgFileOf(false, {rec})), 1);
    run.Finish();
    ASSERT_EQ(run.symbols.size(), 1u);
    const auto& items = run.symbols[0].items;
    // s = 10000 / 10 = 1000
    struct Want {
        uint8_t kind, parts;
        int16_t count, width;
        int32_t color;
        uint8_t colorFlag, widthFlag;
    };
    // Seven elements give ten items: the polyline one per part, the area and the disc with equal
    // colours one each, those with different colours a fill and an outline each, the circle one,
    // and type 7 none. Point counts include the closing marks: parts of 2, 0 and 4 points count 3,
    // 1 and 5, and the area with parts of 0 and 2 points counts 4.
    const std::vector<Want> want = {
        {SYMITEM_POLYLINE, 1, 3, 15, 5, 0, 0}, {SYMITEM_POLYLINE, 1, 1, 15, 5, 0, 0},
        {SYMITEM_POLYLINE, 1, 5, 15, 5, 0, 0}, {SYMITEM_POLYGON, 1, 2, 5, 6, 0, 1},
        {SYMITEM_POLYGON, 2, 4, 229, 0, 1, 0}, {SYMITEM_POLYLINE, 2, 4, 229, 12, 0, 0},
        {SYMITEM_DISC, 0, 2, 8, 7, 0, 0},      {SYMITEM_DISC, 0, 2, 8, 7, 0, 0},
        {SYMITEM_CIRCLE, 0, 2, 8, -1, 0, 0},   {SYMITEM_CIRCLE, 0, 2, 40, 8, 0, 0},
    };
    // Must stop the test on a mismatch, because the loop and the checks after it index items by
    // the expected positions.
    ASSERT_EQ(items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const SYMBOLITEM& h = items[i].header;
        EXPECT_EQ(h.byKind, want[i].kind) << "item " << i;
        EXPECT_EQ(h.byPartCount, want[i].parts) << "item " << i;
        EXPECT_EQ(h.nPointCount, want[i].count) << "item " << i;
        EXPECT_EQ(h.nWidth, want[i].width) << "item " << i;
        EXPECT_EQ(h.lColor, want[i].color) << "item " << i;
        EXPECT_EQ(h.byColorFlag, want[i].colorFlag) << "item " << i;
        EXPECT_EQ(h.byWidthFlag, want[i].widthFlag) << "item " << i;
        EXPECT_EQ(h.lReserved, 0u);
    }
    // The polyline's parts: points 0,1 then none then 2..5; each its own block.
    EXPECT_EQ(Points(items[0]), (std::vector<Pt>{{0, 0}, {1000, 1000}, {-1, -1}}));
    // An empty part is not dropped; it still gives an item that holds only the closing mark.
    EXPECT_EQ(Points(items[1]), (std::vector<Pt>{{-1, -1}}));
    EXPECT_EQ(Points(items[2]), (std::vector<Pt>{{2000, 2000}, {3000, 0}, {4000, 1000}, {0, 2000}, {-1, -1}}));
    // The second area: parts of 0 and 2 points (points 7 and 8), the same list twice.
    EXPECT_EQ(Points(items[4]), (std::vector<Pt>{{-1, -1}, {2000, 1000}, {3000, 2000}, {-1, -1}}));
    EXPECT_EQ(Points(items[5]), Points(items[4]));
    // The discs start after the type-7 element's 3 points.
    EXPECT_EQ(Points(items[6]), (std::vector<Pt>{{5000, 1000}, {5500, 1000}}));
}

// Slots are numbered from 0 but conversion starts at 1, so a count of 3 converts entries 1 and 2
// although the file holds four records. Counts of 1, 0 and below convert nothing, yet the call
// still reports success.
TEST(PointConvertTest, SlotCountsDecideWhichRecordsConvert) {
    const SgRecord r = OneArea({1, 1});
    for (int16_t slots : {int16_t(0), int16_t(1), int16_t(3), int16_t(-5)}) {
        Conversion run;
        SgFile f = mwtest::SgFileOf(false, {r, r, r, r});
        f.slotCount = slots;
        EXPECT_EQ(run.Points(f), 1) << "slot count " << slots;
        // The count is kept as read, negative values included.
        EXPECT_EQ(MarkweaveTestAccess::SymCount(run.Conv()), slots);
        run.Finish();
        EXPECT_EQ(run.symbols.size(), slots == 3 ? 2u : 0u) << "slot count " << slots;
        // An index line holds the kind (1 for points, 2 for patterns), the entry number in the old
        // file and the new ID, and ends in CR LF.
        EXPECT_EQ(run.index, slots == 3 ? "1 1 1\r\n1 2 2\r\n" : "") << "slot count " << slots;
    }
}

// The ID counter moves on only when a symbol is stored: entries 2 and 3 yield nothing, so entry 4
// gets 6 right after entry 1 got 5. Entry numbers in the index still count the skipped entries.
TEST(PointConvertTest, RecordsThatYieldNothingUseNoId) {
    SgRecord unused;
    unused.elemCount = -1;
    Conversion run;
    MarkweaveTestAccess::SetNextID(run.Conv(), 5);
    SgFile f = mwtest::SgFileOf(false, {OneArea({1, 1}), unused, SgRecord{}, OneArea({2, 2})});
    // Two entries may share one record; each is converted by itself and gets its own ID, here 5
    // and 7.
    f.entries.push_back({0, 0});  // entry 5 names record 1's bytes again
    ASSERT_EQ(run.Points(f), 1);
    run.Finish();
    EXPECT_EQ(run.index, "1 1 5\r\n1 4 6\r\n1 5 7\r\n");
    ASSERT_EQ(run.symbols.size(), 3u);
    EXPECT_EQ(run.symbols[0].head.lID, 5);
    EXPECT_STREQ(run.symbols[0].head.szName, "5");
    EXPECT_EQ(run.symbols[2].items[0].points[0].x, run.symbols[0].items[0].points[0].x);
}

TEST(PointConvertTest, SingleConversionWithoutAnOpenFileIsRefused) {
    Conversion run;
    EXPECT_EQ(run.Conv().ConvertASymbol(1), 0);
    EXPECT_EQ(run.Conv().ConvertAPattern(1), 0);
    // Recognisable values show that a refused measurement leaves the caller's rectangle as it was.
    D_RECT r{7, 7, 7, 7};
    EXPECT_EQ(MarkweaveTestAccess::SubGraphRect(run.Conv(), 1, &r), 0);
    EXPECT_EQ(r.xmin, 7);
    // After a whole-file conversion the handles are back at -1, so a later
    // call still reads nothing.
    ASSERT_EQ(run.Points(mwtest::SgFileOf(false, {OneArea({1, 1})})), 1);
    ASSERT_EQ(run.Patterns(mwtest::SgFileOf(true, {OneArea({1, 1})})), 1);
    EXPECT_EQ(MarkweaveTestAccess::SymFile(run.Conv()), HFILE_ERROR);
    EXPECT_EQ(MarkweaveTestAccess::PatFile(run.Conv()), HFILE_ERROR);
    EXPECT_EQ(run.Conv().ConvertASymbol(1), 0);
    EXPECT_EQ(run.Conv().ConvertAPattern(1), 0);
    run.Finish();
    // The refused calls stored nothing and used no ID: the pattern follows the point symbol with
    // 2.
    EXPECT_EQ(run.index, "1 1 1\r\n2 1 2\r\n");
}

// A file that cannot be opened gives 0, but one that opens and holds no usable count gives 1 with
// no records. The handles must be back at HFILE_ERROR after each failure.
TEST(PointConvertTest, MissingFileOrNoLibraryGiveZero) {
    Conversion run;
    EXPECT_EQ(run.Conv().Markweave(CStr(run.dir.File("absent.sym"))), 0);
    EXPECT_EQ(MarkweaveTestAccess::SymFile(run.Conv()), HFILE_ERROR);
    EXPECT_EQ(run.Conv().ConvertPattern(CStr(run.dir.File("absent.pat"))), 0);
    EXPECT_EQ(MarkweaveTestAccess::PatFile(run.Conv()), HFILE_ERROR);
    // A file too short for its slot count holds no record.
    mwtest::WriteBytes(run.dir.File("short.sym"), {3});
    EXPECT_EQ(run.Conv().Markweave(CStr(run.dir.File("short.sym"))), 1);
    EXPECT_EQ(MarkweaveTestAccess::SymCount(run.Conv()), 0);

    // The override has to be in place only while noLib is constructed. It is gone before the
    // conversions, so their 0 comes from the state the converter was built with.
    std::optional<mwtest::ScopedTestLibrary> failing(std::in_place, nullptr);
    CMarkweave noLib(CStr(run.dir.File("x.lib")));
    failing.reset();
    const std::string path = run.Write("one.sym", mwtest::SgFileOf(false, {OneArea({1, 1})}));
    // The file is good and present, which leaves the lacking library as the only cause of the 0.
    EXPECT_EQ(noLib.Markweave(CStr(path)), 0);
    EXPECT_EQ(noLib.ConvertPattern(CStr(path)), 0);
    EXPECT_EQ(MarkweaveTestAccess::SymFile(noLib), HFILE_ERROR);
}

// The area has no parts, so no point ever touches the extent and its start values can be read back
// unchanged.
TEST(PointConvertTest, ExtentStartsAtTheSinglePrecisionTenToTheTwelfth) {
    Conversion run;
    const std::string path = run.Write("e.sym", mwtest::SgFileOf(false, {SgRecordOf({{SG_AREA, 0, 0, 0, 0}}, {}, {})}));
    // Measure while the file is open, from inside the conversion, through a
    // library that asks for the extent as the symbol is appended.
    CMarkweave* pConv = nullptr;
    D_RECT rect{};
    short result = 0;
    {
        mwtest::ScopedTestLibrary lib([&](CMapSymbol*) -> long {
            // The handle is open only while Markweave runs, so the measurement has to happen in
            // this callback; outside it the call would give 0.
            result = MarkweaveTestAccess::SubGraphRect(*pConv, 1, &rect);
            return 1;
        });
        CMarkweave c(CStr(run.dir.File("x.lib")));
        // Must be set before Markweave, since the callback dereferences it.
        pConv = &c;
        EXPECT_EQ(c.Markweave(CStr(path)), 1);
    }
    EXPECT_EQ(result, 1);
    // A float cannot hold 10^12 exactly; the nearest one is 999999995904. The lower bounds start
    // high and the upper bounds low, so that the first point replaces all four.
    EXPECT_EQ(rect.xmin, 999999995904.0);
    EXPECT_EQ(rect.ymin, 999999995904.0);
    EXPECT_EQ(rect.xmax, -999999995904.0);
    EXPECT_EQ(rect.ymax, -999999995904.0);
}

// Throwing from the append leaves the conversion halfway through a record. Both entry points must
// pass the exception on, close the file and reset their handle.
TEST(PointConvertTest, FileIsClosedAndHandleResetWhenAnExceptionLeaves) {
    HFILE seen = HFILE_ERROR;
    CMarkweave* pConv = nullptr;
    mwtest::TempDir dir;
    const std::string sym = dir.File("a.sym"), pat = dir.File("a.pat");
    mwtest::WriteSubgraphFile(sym, mwtest::SgFileOf(false, {OneArea({1, 1})}));
    mwtest::WriteSubgraphFile(pat, mwtest::SgFileOf(true, {OneArea({1, 1})}));
    mwtest::ScopedTestLibrary lib([&](CMapSymbol*) -> long {
        // Only one handle is open at a time, so the one that differs from HFILE_ERROR belongs to
        // the running conversion. The second half of the test depends on the first having reset
        // the symbol handle; a stale one would be picked here instead.
        seen = MarkweaveTestAccess::SymFile(*pConv) != HFILE_ERROR ? MarkweaveTestAccess::SymFile(*pConv)
                                                                       : MarkweaveTestAccess::PatFile(*pConv);
        throw std::runtime_error("append failed");
    });
    {
        CMarkweave conv(CStr(dir.File("x.lib")));
        pConv = &conv;
        EXPECT_THROW(conv.Markweave(CStr(sym)), std::runtime_error);
        // Shows that the callback ran, without which the check on the closed file would prove
        // nothing.
        ASSERT_NE(seen, HFILE_ERROR);
        EXPECT_EQ(MarkweaveTestAccess::Files(conv).View(seen).data, nullptr) << "the file is still open";
        EXPECT_EQ(MarkweaveTestAccess::SymFile(conv), HFILE_ERROR);
        // Cleared so that the next check cannot pass on the handle left from the point symbol.
        seen = HFILE_ERROR;
        EXPECT_THROW(conv.ConvertPattern(CStr(pat)), std::runtime_error);
        ASSERT_NE(seen, HFILE_ERROR);
        EXPECT_EQ(MarkweaveTestAccess::Files(conv).View(seen).data, nullptr);
        EXPECT_EQ(MarkweaveTestAccess::PatFile(conv), HFILE_ERROR);
    }
}

// ---- Patterns ----

TEST(PatternConvertTest, FixedScaleAnchorZeroAndRoundingOfNegatives) {
    // The elements read their floats one after another: 4 for the area, 12 for the polyline, then
    // 6 for each circle, arc and disc. Six elements give seven items because the bordered disc
    // makes two.
    SgRecord rec = SgRecordOf({{SG_AREA, 2, 0, 1, 1},
                        {SG_POLYLINE, 0, 3, 1, 1},
                        {SG_CIRCLE, 0, 4, 1, 0},
                        {SG_CIRCLE, 0, 4, 1, 0},
                        {SG_ARC, 0, 5, 1, 0},
                        {SG_BORDERED_DISC, 7, 7, 1, 0}},
                       {2, 6},
                       {0.25f, 0.5f, 1, 1,
                        // -0.5, -0.125, 0.125, -2^-14, 2^-14, -2^-12 times 10000
                        -0.5f, -0.125f, 0.125f, -0.00006103515625f, 0.00006103515625f, -0.000244140625f,
                        -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                        //
                        0.5f, 0.5f, 0.25f, 0, 0, 0, -0.5f, -0.5f, 0.25f, 0, 0, 0, 0, 0, 0.5f, 0, 90, 0,
                        0.1f, 0.1f, 0.1f, 0, 0, 0});
    Conversion run;
    ASSERT_EQ(run.Patterns(mwtest::SgFileOf(true, {rec})), 1);
    run.Finish();
    ASSERT_EQ(run.symbols.size(), 1u);
    const auto& s = run.symbols[0];
    EXPECT_EQ(s.head.wKind, SYMKIND_PATTERN);
    EXPECT_EQ((Pt{s.head.nAnchorX, s.head.nAnchorY}), (Pt{0, 0}));
    ASSERT_EQ(s.items.size(), 7u);
    EXPECT_EQ(Points(s.items[0]), (std::vector<Pt>{{2500, 5000}, {10000, 10000}, {-1, -1}}));
    // Coordinates are multiplied by 10000, then the half is added and the fraction dropped. So
    // -0.5 gives -4999.5 and then -4999, while -2^-14 gives about -0.61, then -0.11, and ends at
    // 0.
    EXPECT_EQ(Points(s.items[1]),
              (std::vector<Pt>{{-4999, -1249}, {1250, 0}, {1, -1}, {-4999, -4999}, {5000, 5000}, {5000, 5000}, {-1, -1}}));
    EXPECT_EQ(Points(s.items[2]), (std::vector<Pt>{{5000, 5000}, {7500, 5000}}));
    // The rim starts from the centre already rounded and is rounded again. The centre y of -5000
    // becomes -4999 and, on the rim, -4998; the rim x is -4999 + 2500 = -2499, which becomes
    // -2498.
    EXPECT_EQ(Points(s.items[3]), (std::vector<Pt>{{-4999, -4999}, {-2498, -4998}}));
    EXPECT_EQ(Points(s.items[4]), (std::vector<Pt>{{0, 0}, {5000, 0}, {0, 5000}}));
    // A bordered disc always has its circle in a pattern, also with equal colours.
    EXPECT_EQ(s.items[5].header.byKind, SYMITEM_DISC);
    EXPECT_EQ(s.items[6].header.byKind, SYMITEM_CIRCLE);
    EXPECT_EQ(s.items[6].header.lColor, 7);
    EXPECT_EQ(Points(s.items[5]), Points(s.items[6]));
}

// The unused record takes no ID, so entry 2 gets the first one.
TEST(PatternConvertTest, NegativeElementCountGivesZeroAndTheNextRecordConverts) {
    SgRecord unused;
    unused.elemCount = -1;
    Conversion run;
    const std::string path = run.Write(
        "p.pat", mwtest::SgFileOf(true, {unused, SgRecordOf({{SG_AREA, 1, 0, 0, 0}, {SG_CIRCLE, 0, 1, 0, 0}}, {},
                                                    {0, 0, 0.1f, 0, 0, 0})}));
    ASSERT_EQ(run.Conv().ConvertPattern(CStr(path)), 1);
    run.Finish();
    EXPECT_EQ(run.index, "2 2 1\r\n");
    ASSERT_EQ(run.symbols.size(), 1u);
    // The area without parts still counts as an item beside the circle, and as it reads no floats,
    // the circle starts at the first one.
    EXPECT_EQ(run.symbols[0].items.size(), 2u);
}

// Entry numbers start again at 1 with each file, but IDs run on over the converter's whole life,
// whichever kind comes next.
TEST(PatternConvertTest, IdsRunOnFromPointsToPatternsInCallerOrder) {
    Conversion run;
    std::vector<SgRecord> three(3, OneArea({1, 1}));
    ASSERT_EQ(run.Points(mwtest::SgFileOf(false, three)), 1);
    ASSERT_EQ(run.Patterns(mwtest::SgFileOf(true, {OneArea({0.1f, 0.1f}), OneArea({0.2f, 0.2f})})), 1);
    ASSERT_EQ(run.Points(mwtest::SgFileOf(false, {OneArea({2, 2})})), 1);
    run.Conv().SaveNewLibID(7);
    run.Finish();
    // The library ID stands after the last symbol line and has no line end of its own.
    EXPECT_EQ(run.index, "1 1 1\r\n1 2 2\r\n1 3 3\r\n2 1 4\r\n2 2 5\r\n1 1 6\r\nLibID: 7");
    ASSERT_EQ(run.symbols.size(), 6u);
    EXPECT_EQ(run.symbols[3].head.wKind, SYMKIND_PATTERN);
    EXPECT_EQ(run.symbols[3].head.lID, 4);
    EXPECT_STREQ(run.symbols[3].head.szName, "4");
}

// ---- Bad records among good ones ----

struct SkipCase {
    const char* name;
    // Placed last in the file's bytes but named by the middle entry.
    SgRecord bad;
    int cutBytes = 0;        // the bad record lies last in the file; cut this much of it
    int32_t rawOffset = 0;   // or the bad entry names this offset
};

// Each case starts from a record that is consistent and breaks one thing in it, so that a skip can
// be put down to that one check.
std::vector<SkipCase> SkipCases() {
    std::vector<SkipCase> v;
    // The part count follows the list of lengths, and 0.25 is in range for both kinds, so the
    // result is good unless the arguments disagree or the caller changes a field.
    auto poly = [](std::vector<int16_t> lengths, int nFloats) {
        SgRecord r;
        r.elements = {{SG_POLYLINE, 0, 3, 1, static_cast<int16_t>(lengths.size())}};
        r.partLengths = std::move(lengths);
        r.floats.assign(static_cast<size_t>(nFloats), 0.25f);
        return r;
    };
    v.push_back({"OffsetPastEnd", SgRecord{}, 0, 91234});
    // Cuts three bytes off an empty record, so that its fixed head is incomplete.
    v.push_back({"HeadCut", SgRecord{}, 3});
    v.push_back({"CoordinatesCut", poly({1, 1}, 4), 1});
    // The four coordinates take 16 bytes, so the 17th byte cut comes out of the part table before
    // them.
    v.push_back({"PartTableCut", poly({1, 1}, 4), 17});
    {
        SgRecord r = poly({1}, 2);
        // Only the stored count is changed; the arrays behind it stay as they were.
        r.floatCount = -1;
        v.push_back({"NegativeFloatCount", r});
    }
    {
        SgRecord r = poly({}, 0);
        r.elements[0].parts = -2;
        v.push_back({"NegativePartCount", r});
    }
    v.push_back({"NegativePartLength", poly({-1}, 2)});
    {
        SgRecord r;
        // Two counts of 16384 add up to 32768, which is -32768 in 16 bits.
        r.elements = {{SG_AREA, 0, 0, 0, 16384}, {SG_AREA, 0, 0, 0, 16384}};
        v.push_back({"PartSumNegative", r});
        r.elements.push_back({SG_AREA, 0, 0, 0, 16384});
        r.elements.push_back({SG_AREA, 0, 0, 0, 16384});
        r.elements.push_back({SG_AREA, 0, 0, 0, 3});  // sums to 3 in 16 bits
        // Three lengths and three points fit the wrapped sum exactly, so only adding the counts in
        // a wider type reveals the 65539 parts.
        r.partLengths = {1, 1, 1};
        r.floats.assign(6, 0.1f);
        v.push_back({"PartSumWraps", r});
    }
    // Four points need eight floats and the record has seven.
    v.push_back({"PointsBeyondFloats", poly({4}, 7)});
    {
        SgRecord r = poly({}, 0);
        r.elements = {{SG_AREA, 1, 1, 1, 256}};
        // 256 is one more than a single byte can count; the parts are empty, so nothing else about
        // the record is too large.
        r.partLengths.assign(256, 0);
        v.push_back({"TooManyParts", r});
    }
    v.push_back({"TooManyPoints", [] {
                     SgRecord r;
                     r.elements = {{SG_AREA, 1, 1, 1, 1}};
                     // With the closing mark this makes 16384 points, or 32768 coordinates. The
                     // float count matches the length, so the size alone causes the skip.
                     r.partLengths = {16383};
                     r.floats.assign(2 * 16383, 0.5f);
                     return r;
                 }()});
    {
        // Times 10000 this is 40000, beyond 32767. As a point symbol the extent of 4 gives the
        // scale 2500, and the same x lands on 10000.
        SgRecord r = OneArea({4.0f, 0.5f});  // a pattern coordinate of 40000
        v.push_back({"PatternCoordinateOutOfRange", r});
        // The box is one unit wide, so the scale is 10000 and the origin, 100 units away, lands on
        // 1000000. As a pattern the coordinates themselves reach -1000000, so both kinds skip it.
        r = OneArea({-100.0f, -100.0f, -99.0f, -99.0f});  // a point-symbol anchor of 1000000
        v.push_back({"AnchorOutOfRange", r});
    }
    return v;
}

// The flag chooses patterns when true, point symbols when false.
class SubgraphSkipTest : public ::testing::TestWithParam<std::tuple<bool, SkipCase>> {};

TEST_P(SubgraphSkipTest, BadRecordIsSkippedAndTheRecordsAroundItConvert) {
    const auto& [patterns, c] = GetParam();
    // Entries 1 to 3 name good, bad, good; the bad record's bytes come last.
    SgFile f;
    f.patterns = patterns;
    f.records = {OneArea({0.1f, 0.2f}), OneArea({0.3f, 0.1f}), c.bad};
    // The bad record lies last so that cutting the end of the file harms nothing else, yet entry 2
    // names it so that a good record follows and shows that the loop goes on.
    f.entries = {{0, 0}, {2, 0}, {1, 0}};
    if (c.rawOffset) f.entries[1] = {-1, c.rawOffset};
    std::vector<uint8_t> bytes = mwtest::SubgraphBytes(f);
    // Takes bytes off the end only; with cutBytes at 0 the file stays whole.
    bytes.resize(bytes.size() - static_cast<size_t>(c.cutBytes));
    Conversion run;
    const std::string path = run.dir.File("bad.old");
    mwtest::WriteBytes(path, bytes);
    // A pattern coordinate of 4 fits a point symbol, which is scaled by its extent.
    const bool refusedByKind = std::string(c.name) == "PatternCoordinateOutOfRange" && !patterns;
    const short r = patterns ? run.Conv().ConvertPattern(CStr(path)) : run.Conv().Markweave(CStr(path));
    EXPECT_EQ(r, 1);
    run.Finish();
    const char* k = patterns ? "2" : "1";
    if (refusedByKind) {
        // The same record fits the other kind's transform: all three convert.
        EXPECT_EQ(run.symbols.size(), 3u);
        return;
    }
    // Entry 3 gets ID 2: a skipped record uses no ID but keeps its place in the entry numbering.
    EXPECT_EQ(run.index, std::string(k) + " 1 1\r\n" + k + " 3 2\r\n");
    ASSERT_EQ(run.symbols.size(), 2u);
    EXPECT_EQ(run.symbols[1].head.lID, 2);
}

// Every case runs for both kinds, so the prefix is needed to keep the generated test names apart.
INSTANTIATE_TEST_SUITE_P(Cases, SubgraphSkipTest, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(SkipCases())),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param) ? "Pattern_" : "Point_") +
                                    std::get<1>(row.param).name;
                         });

TEST(SubgraphSkipTest, SlotCountLargerThanTheIndexReadsNothingOutside) {
    Conversion run;
    SgFile f = mwtest::SgFileOf(true, {OneArea({0.1f, 0.1f})});
    // The count claims far more entries than the file has, so the loop runs on into record bytes
    // and past the end.
    f.slotCount = 32767;
    ASSERT_EQ(run.Patterns(f), 1);
    run.Finish();
    // Entry 1 is good; the others read the record bytes as offsets or lie
    // past the end; none of them may crash or read outside the file.
    EXPECT_EQ(run.index.substr(0, 7), "2 1 1\r\n");
}

}  // namespace

namespace {

// Results of the single conversions while the whole-file conversion holds
// the file open, asked from inside the append of the file's good record.
TEST(SubgraphSingleResultTest, NegativeElementCountAndBadRecordResults) {
    // The single conversions need the open file, so the callback reaches the running converter
    // through this pointer, which is set anew for each pass.
    CMarkweave* pConv = nullptr;
    std::vector<short> results;
    bool patterns_now = false;
    mwtest::ScopedTestLibrary lib([&](CMapSymbol*) -> long {
        if (results.empty()) {  // the good record appends once: no recursion
            for (short i : {short(1), short(3), short(-2)})
                results.push_back(patterns_now ? pConv->ConvertAPattern(i) : pConv->ConvertASymbol(i));
        }
        return 1;
    });
    mwtest::TempDir dir;
    SgRecord unused;
    unused.elemCount = -1;
    for (bool patterns : {false, true}) {
        patterns_now = patterns;
        // Also arms the callback for the next pass, since it asks only while the list is empty.
        results.clear();
        const std::string path = dir.File(patterns ? "a.pat" : "a.sym");
        // Record 1 unused, record 2 good; index 3 and -2 have no entry.
        mwtest::WriteSubgraphFile(path, mwtest::SgFileOf(patterns, {unused, OneArea({0.1f, 0.1f})}));
        CMarkweave conv(CStr(dir.File("x.lib")));
        pConv = &conv;
        EXPECT_EQ(patterns ? conv.ConvertPattern(CStr(path)) : conv.Markweave(CStr(path)), 1);
        // The kinds differ on an unused record: ConvertASymbol reports 1 for a negative element
        // count, ConvertAPattern reports 0. An index without an entry gives 0 in both.
        const std::vector<short> want = patterns ? std::vector<short>{0, 0, 0} : std::vector<short>{1, 0, 0};
        EXPECT_EQ(results, want) << (patterns ? "patterns" : "points");
    }
}

}  // namespace
