// The verdict on a whole old file: what each kind of input is judged to be,
// from its structure alone, before anything of it is converted; and the
// converter refusing the verdicts it is told to refuse.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "converter/InputVerdict.h"
#include "subgraph/SubgraphReader.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mwtest;

namespace {

// A one-element record in which only the two coordinates vary, so callers can make records that
// differ from one another while sharing the same shape.
SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// Copies by iterator range, so zero bytes inside the string are kept; kLibrary depends on that for
// its tail.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds n records whose x is their index, so Points(3) holds x = 0, 1 and 2, all with y = 1. The
// false passed to SgFileOf gives the point-symbol layout; the pattern cases pass true.
std::vector<uint8_t> Points(int n) {
    std::vector<SgRecord> records;
    for (int i = 0; i < n; ++i) records.push_back(Area(static_cast<float>(i), 1.0f));
    return SubgraphBytes(SgFileOf(false, records));
}

std::vector<uint8_t> Lines(int styles, int subs) { return SegmentStyles(styles, subs).Encode(); }

// Three records, `bad` of them with offsets past the end.
std::vector<uint8_t> PointsWithFarRecords(int good, int bad) {
    // The file has good + bad index entries, the good ones first. With (1, 2), the first entry
    // that cannot be decoded is therefore record 2, which is what the expected sentence names.
    std::vector<SgRecord> records;
    for (int i = 0; i < good; ++i) records.push_back(Area(static_cast<float>(i), 1.0f));
    SgFile f = SgFileOf(false, records);
    // These entries go straight into the index, and no SgRecord is added for them. The offsets
    // start at 900000, far beyond the few small records the tests write.
    for (int i = 0; i < bad; ++i) f.entries.push_back({-1, 900000 + i});
    return SubgraphBytes(f);
}

// Puts all sub-styles in one style, the intact ones first. For (1, 3) the expected sentence names
// "style 1 sub-style 1" as the first failure, which is styles[0].subs[1]: styles are counted from
// one there and sub-styles from zero.
std::vector<uint8_t> LinesWithCutBlobs(int good, int bad) {
    LineStyleFile f;
    f.styles.resize(1);
    for (int i = 0; i < good; ++i) f.styles[0].subs.push_back(LsSub{SegmentBlob(), {}, {}});
    // The blob is the same one the intact sub-styles carry; only the second member differs, 70000
    // instead of being left unset.
    for (int i = 0; i < bad; ++i) f.styles[0].subs.push_back(LsSub{SegmentBlob(), 70000, {}});
    return f.Encode();
}

// The index has an entry and the entry leads to a record, but the record has nothing in it. The
// table expects this to be judged empty, not damaged.
std::vector<uint8_t> OneEmptyRecord() {
    SgRecord empty;  // no elements
    return SubgraphBytes(SgFileOf(false, {empty}));
}

// resize leaves three default styles, each with an empty list of sub-styles, so the file has
// styles but nothing below them.
std::vector<uint8_t> StylesWithoutSubStyles() {
    LineStyleFile f;
    f.styles.resize(3);
    return f.Encode();
}

// Goes one level deeper than StylesWithoutSubStyles: the sub-style exists, and it is its blob that
// has no elements.
std::vector<uint8_t> SubStyleWithoutElements() {
    LsBlob blob;
    return OneSubStyle(blob).Encode();
}

// Both records have the shape Area gives, but with element types 42 and -7, one positive and one
// negative. The table expects them to count as records that hold something and do not decode, so
// the file is damaged, not empty.
std::vector<uint8_t> UnknownElementsOnly() {
    return SubgraphBytes(SgFileOf(false, {SgRecordOf({{42, 1, 0, 0, 1}}, {1}, {1, 1}),
                                          SgRecordOf({{-7, 1, 0, 0, 1}}, {1}, {1, 1})}));
}

// One row of the table. The name becomes part of the gtest test name, so it must be unique and use
// only letters, digits and underscores.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    MW_INPUT_KIND kind;
    MW_VERDICT verdict;
    // Stays MW_LOOKS_AS_GIVEN for the sound, empty and damaged rows; the other-kind and not-old
    // rows say here what the bytes resemble instead.
    MW_LOOKS_LIKE looks;
    const char* text;  // a part of the sentence
};

// Needs no state of its own. The plain TESTs below share the suite name but do not derive from
// this class; the parameterised ones are registered as Files/VerdictTest, so the two sorts do not
// clash.
class VerdictTest : public ::testing::TestWithParam<Case> {};

TEST_P(VerdictTest, JudgesTheWholeFile) {
    const Case& c = GetParam();
    const InputVerdict v = JudgeOldFile(ByteReader(c.bytes.data(), c.bytes.size()), c.kind);
    // Compares names instead of enum values so that a failure prints words. The std::string on one
    // side makes this a comparison of contents, not of two char pointers.
    EXPECT_EQ(MarkweaveVerdictName(v.verdict), std::string(MarkweaveVerdictName(c.verdict))) << v.text;
    EXPECT_EQ(v.looksLike, c.looks) << v.text;
    EXPECT_NE(v.text.find(c.text), std::string::npos) << v.text;
}

// Eight letters and twelve zero bytes, 20 in all. The zeros are appended as a separate string
// because a literal converted to std::string would end at its first zero.
const std::string kLibrary = std::string("MWSYMLIB") + std::string(12, '\0');

// Some rows fix exact numbers. Bytes ff 7f are the little-endian slot count 32767, and at 6 bytes
// a slot the table needs 196602 bytes, in a file of 10. Bytes 00 80 read as signed give -32768.
// Two bad records of three make a file damaged while one of three leaves it sound, so a change to
// the threshold between those shares shows up here.
INSTANTIATE_TEST_SUITE_P(
    Files, VerdictTest,
    ::testing::Values(
        Case{"points", Points(3), MW_INPUT_POINTS, MW_VERDICT_SOUND, MW_LOOKS_AS_GIVEN, "reads as a point-symbol file"},
        Case{"patterns", SubgraphBytes(SgFileOf(true, {Area(1, 1), Area(2, 2)})), MW_INPUT_PATTERNS, MW_VERDICT_SOUND,
             MW_LOOKS_AS_GIVEN, "pattern"},
        // Point symbols and patterns differ in the size of an index entry: a
        // file sound only in the other layout is the other kind; one sound in
        // both is what it is given as.
        Case{"patterns_as_points", SubgraphBytes(SgFileOf(true, {Area(1, 1), Area(2, 2), Area(3, 3)})),
             MW_INPUT_POINTS, MW_VERDICT_OTHER_KIND, MW_LOOKS_PATTERNS, "is a pattern file, not a point-symbol file"},
        Case{"points_as_patterns", Points(6), MW_INPUT_PATTERNS, MW_VERDICT_OTHER_KIND, MW_LOOKS_POINTS,
             "is a point-symbol file, not a pattern file"},
        Case{"one_point_record_as_patterns", Points(1), MW_INPUT_PATTERNS, MW_VERDICT_OTHER_KIND, MW_LOOKS_POINTS,
             "is a point-symbol file, not a pattern file"},
        Case{"ambiguous_as_points", AmbiguousSubgraphBytes(Area(1, 1)), MW_INPUT_POINTS, MW_VERDICT_SOUND,
             MW_LOOKS_AS_GIVEN, "reads as a point-symbol file"},
        Case{"ambiguous_as_patterns", AmbiguousSubgraphBytes(Area(1, 1)), MW_INPUT_PATTERNS, MW_VERDICT_SOUND,
             MW_LOOKS_AS_GIVEN, "reads as a pattern file"},
        Case{"ambiguous_as_lines", AmbiguousSubgraphBytes(Area(1, 1)), MW_INPUT_LINES, MW_VERDICT_OTHER_KIND,
             MW_LOOKS_SUBGRAPH, "it reads as a point-symbol or pattern file"},
        Case{"lines", Lines(2, 2), MW_INPUT_LINES, MW_VERDICT_SOUND, MW_LOOKS_AS_GIVEN, "line-style"},
        Case{"points_as_lines", Points(5), MW_INPUT_LINES, MW_VERDICT_OTHER_KIND, MW_LOOKS_SUBGRAPH,
             "is not a line-style file; it reads as a point-symbol or pattern file"},
        Case{"lines_as_points", Lines(3, 2), MW_INPUT_POINTS, MW_VERDICT_OTHER_KIND, MW_LOOKS_LINE_STYLES,
             "is not a point-symbol file; it reads as a line-style file"},
        Case{"lines_as_patterns", Lines(3, 2), MW_INPUT_PATTERNS, MW_VERDICT_OTHER_KIND, MW_LOOKS_LINE_STYLES,
             "is not a pattern file"},
        Case{"library", Bytes(kLibrary), MW_INPUT_POINTS, MW_VERDICT_NOT_OLD, MW_LOOKS_LIBRARY,
             "is a markweave library, not an old file"},
        Case{"library_as_lines", Bytes(kLibrary), MW_INPUT_LINES, MW_VERDICT_NOT_OLD, MW_LOOKS_LIBRARY, "library"},
        Case{"index_file", Bytes("1 1 1\r\n1 2 2\r\n3 1 0 0\r\nLibID: 3"), MW_INPUT_POINTS, MW_VERDICT_NOT_OLD,
             MW_LOOKS_INDEX, "is a symbol index file, not an old file"},
        Case{"index_file_as_lines", Bytes("2 1 5\n2 2 6\n"), MW_INPUT_LINES, MW_VERDICT_NOT_OLD, MW_LOOKS_INDEX,
             "index file"},
        Case{"text", Bytes("# markweave\n\nConverts old symbol libraries.\n"), MW_INPUT_PATTERNS, MW_VERDICT_NOT_OLD,
             MW_LOOKS_TEXT, "is a text file, not an old file"},
        Case{"table_past_the_end", std::vector<uint8_t>{0xff, 0x7f, 1, 2, 3, 4, 5, 6, 0, 0}, MW_INPUT_LINES,
             MW_VERDICT_NOT_OLD, MW_LOOKS_UNKNOWN, "its slot count 32767 needs a table of 196602 bytes"},
        Case{"negative_slot_count", std::vector<uint8_t>{0x00, 0x80, 0, 0, 0, 0}, MW_INPUT_POINTS,
             MW_VERDICT_NOT_OLD, MW_LOOKS_UNKNOWN, "slot count is negative (-32768)"},
        Case{"one_byte", std::vector<uint8_t>{7}, MW_INPUT_POINTS, MW_VERDICT_NOT_OLD, MW_LOOKS_UNKNOWN,
             "too short"},
        Case{"one_record_without_elements", OneEmptyRecord(), MW_INPUT_POINTS, MW_VERDICT_EMPTY, MW_LOOKS_AS_GIVEN,
             "holds nothing to convert"},
        Case{"no_slots", std::vector<uint8_t>{1, 0, 0, 0}, MW_INPUT_POINTS, MW_VERDICT_EMPTY, MW_LOOKS_AS_GIVEN,
             "it has no records"},
        Case{"styles_without_sub_styles", StylesWithoutSubStyles(), MW_INPUT_LINES, MW_VERDICT_EMPTY,
             MW_LOOKS_AS_GIVEN, "holds nothing to convert"},
        Case{"sub_style_without_elements", SubStyleWithoutElements(), MW_INPUT_LINES, MW_VERDICT_EMPTY,
             MW_LOOKS_AS_GIVEN, "holds nothing"},
        Case{"most_records_past_the_end", PointsWithFarRecords(1, 2), MW_INPUT_POINTS, MW_VERDICT_DAMAGED,
             MW_LOOKS_AS_GIVEN, "is damaged: 2 of its 3 records that hold something do not decode (the first: record 2)"},
        Case{"few_records_past_the_end", PointsWithFarRecords(2, 1), MW_INPUT_POINTS, MW_VERDICT_SOUND,
             MW_LOOKS_AS_GIVEN, "reads as"},
        Case{"most_blobs_cut", LinesWithCutBlobs(1, 3), MW_INPUT_LINES, MW_VERDICT_DAMAGED, MW_LOOKS_AS_GIVEN,
             "3 of its 4 sub-styles and style entries that hold something do not decode (the first: style 1 sub-style 1)"},
        Case{"unknown_elements_only", UnknownElementsOnly(), MW_INPUT_POINTS, MW_VERDICT_DAMAGED, MW_LOOKS_AS_GIVEN,
             "2 of its 2 records"}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The samples as the README converts them, and given for the other kinds.
TEST(VerdictTest, TheSamplesForEveryKind) {
    const std::string dir = std::string(MW_SAMPLES_DIR) + "/";
    // Has no field for what the file looks like, since here the text is the whole sentence and
    // already says so.
    struct Row {
        const char* file;
        MW_INPUT_KIND kind;
        MW_VERDICT verdict;
        const char* text;
    };
    const Row rows[] = {
        {"points.sym", MW_INPUT_POINTS, MW_VERDICT_SOUND, "reads as a point-symbol file"},
        {"points.sym", MW_INPUT_PATTERNS, MW_VERDICT_OTHER_KIND, "is a point-symbol file, not a pattern file"},
        {"points.sym", MW_INPUT_LINES, MW_VERDICT_OTHER_KIND,
         "is not a line-style file; it reads as a point-symbol or pattern file"},
        {"patterns.pat", MW_INPUT_PATTERNS, MW_VERDICT_SOUND, "reads as a pattern file"},
        {"patterns.pat", MW_INPUT_POINTS, MW_VERDICT_OTHER_KIND, "is a pattern file, not a point-symbol file"},
        {"patterns.pat", MW_INPUT_LINES, MW_VERDICT_OTHER_KIND,
         "is not a line-style file; it reads as a point-symbol or pattern file"},
        {"lines.lin", MW_INPUT_LINES, MW_VERDICT_SOUND, "reads as a line-style file"},
        {"lines.lin", MW_INPUT_POINTS, MW_VERDICT_OTHER_KIND, "is not a point-symbol file; it reads as a line-style file"},
        {"lines.lin", MW_INPUT_PATTERNS, MW_VERDICT_OTHER_KIND, "is not a pattern file; it reads as a line-style file"},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> b = ReadBytes(dir + r.file);
        // ASSERT leaves the whole test at the first sample that yields no bytes, so the cause is
        // reported by file name and not as a row of wrong verdicts.
        ASSERT_FALSE(b.empty()) << r.file;
        // The verdict and the sentence must be the same for one worker and for three, so the
        // result may not depend on how the records are shared out.
        for (int workers : {1, 3}) {
            const InputVerdict v = JudgeOldFile(ByteReader(b.data(), b.size()), r.kind, workers);
            EXPECT_STREQ(MarkweaveVerdictName(v.verdict), MarkweaveVerdictName(r.verdict))
                << r.file << " as " << r.kind << " on " << workers;
            // Demands the full sentence, where the table above only searches for a part of it.
            EXPECT_EQ(v.text, r.text) << r.file << " as " << r.kind;
        }
    }
}

// Writes all callbacks into one list of strings, so the test can check their order across the
// different kinds of event as well as their values.
struct VerdictLog final : public CMarkweaveObserver {
    std::vector<std::string> log;
    void OnVerdict(const MW_VERDICT_EVENT& e) override {
        log.push_back(std::string("verdict ") + MarkweaveVerdictName(e.verdict) + " " + std::to_string(e.nLooked));
    }
    // The expected log has state 5 for a refused file and state 1 for one that is converted.
    void OnFileBegin(const MW_FILE_EVENT& e) override { log.push_back("begin state " + std::to_string(e.state)); }
    void OnRecord(const MW_RECORD_EVENT& e) override { log.push_back("record " + std::to_string(e.outcome)); }
    void OnFileEnd(const MW_FILE_EVENT&) override { log.push_back("end"); }
};

// The verdict comes first; a refused verdict converts nothing, and every
// other file converts as before.
TEST(VerdictTest, TheConverterRefusesTheVerdictsItIsTold) {
    TempDir dir;
    WriteBytes(dir.File("p.sym"), Points(2));
    WriteBytes(dir.File("l.lin"), Lines(1, 1));
    WriteBytes(dir.File("new.lib"), Bytes(kLibrary));
    CStr lib(dir.File("x.lib")), p(dir.File("p.sym")), l(dir.File("l.lin")), n(dir.File("new.lib"));
    CMarkweave conv(lib);
    VerdictLog log;
    MarkweaveSetObserver(&conv, &log);
    EXPECT_EQ(MarkweaveGetVerdict(&conv), MW_VERDICT_NONE);
    // The mask has one bit per verdict, at the position of the enum value. MW_VERDICT_SOUND is
    // left out, so sound files still pass.
    EXPECT_EQ(MarkweaveSetRefusedVerdicts(&conv, (1u << MW_VERDICT_OTHER_KIND) | (1u << MW_VERDICT_NOT_OLD)), 0u);
    // A point file given as line styles: the refusal shows as a return of 0, and the verdict and
    // its text can still be read afterwards.
    EXPECT_EQ(conv.ConvertLineSty(p), 0);
    EXPECT_EQ(MarkweaveGetVerdict(&conv), MW_VERDICT_OTHER_KIND);
    EXPECT_NE(std::string(MarkweaveGetVerdictText(&conv)).find("point-symbol or pattern"), std::string::npos);
    EXPECT_EQ(conv.Markweave(n), 0);
    EXPECT_EQ(MarkweaveGetVerdict(&conv), MW_VERDICT_NOT_OLD);
    // The same file that was refused as line styles is accepted as points, on the same converter:
    // a refusal does not carry over to later calls.
    EXPECT_EQ(conv.Markweave(p), 1);
    EXPECT_EQ(conv.ConvertLineSty(l), 1);
    EXPECT_EQ(MarkweaveGetVerdict(&conv), MW_VERDICT_SOUND);
    // Without a mask, the file converts as it always did.
    MarkweaveSetRefusedVerdicts(&conv, 0);
    // The line file is still judged to be of another kind, but with no bit set the call goes ahead
    // and returns 1, even though its only record is logged with outcome 2.
    EXPECT_EQ(conv.Markweave(l), 1);
    // One row per conversion, in call order. A refused file logs its verdict and a begin, then
    // neither records nor an end; a converted one runs through to "end".
    const std::vector<std::string> want = {
        "verdict other-kind 2", "begin state 5",
        "verdict not-old 0",    "begin state 5",
        "verdict sound 2",      "begin state 1", "record 1", "record 1", "end",
        "verdict sound 1",      "begin state 1", "record 1", "end",
        "verdict other-kind 1", "begin state 1", "record 2", "end",
    };
    // Compares the whole list, so an extra or misplaced event fails as surely as a missing one.
    EXPECT_EQ(log.log, want);
}

}  // namespace
