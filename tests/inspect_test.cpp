// inspect and render read old files without converting them. They must agree
// with the conversion on every record: a table of damaged files, each
// converted with an observer and decoded by the tool's reader, must give the
// same skipped records with the same codes and texts. And the drawing's
// palette files: a bad one is refused with its line named.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include "tools/markweave/OldRecords.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace mwtest;

namespace {

// index, sub-style, outcome ("converts" or the skip code), text
using Verdict = std::tuple<int, int, std::string, std::string>;

// Gathers what the conversion reports, in the same form as the verdicts taken from the tool's
// reader. Being a set, it compares without regard to the order in which records are reported.
class Collect final : public CMarkweaveObserver {
public:
    void OnRecord(const MW_RECORD_EVENT& e) override {
        // An outcome other than MW_SKIPPED counts as "converts", a record refused by the library
        // included, since the reader only judges the old record. The text is copied into a
        // std::string, so the set does not depend on the event's pointer after the call.
        seen.insert({e.nIndex, e.nSub,
                     e.outcome == MW_SKIPPED ? std::string(MarkweaveSkipCode(e.skip.code)) : std::string("converts"),
                     e.pszText});
    }
    std::set<Verdict> seen;
};

// One damaged file: write makes it at the path given, and kind chooses both the conversion call
// and the way the reader decodes it. Each row also holds at least one sound record, so a reader
// that skipped everything would fail too.
struct DamagedCase {
    const char* name;
    MW_INPUT_KIND kind;
    std::function<void(const std::string&)> write;
    size_t skipped;  // how many of the records the file holds are skipped
};

// The sound record that the cases start from: one element with one part, whose length 2 stands for
// two points, given by the four floats as x, y pairs. The last number of the element is its count
// of parts.
SgRecord Line(float x0, float y0, float x1, float y1) { return SgRecordOf({{2, 0, 1, 1, 1}}, {2}, {x0, y0, x1, y1}); }

SgFile Points(std::vector<SgRecord> recs) { return SgFileOf(false, std::move(recs)); }
SgFile Patterns(std::vector<SgRecord> recs) { return SgFileOf(true, std::move(recs)); }

// A sound sub-style: one element with a level segment from x0 to x1 at y 5000. The cases then
// spoil one field of the result, or choose an x that is out of range.
LsSub Seg(float x0, float x1) {
    LsSub s;
    s.blob.elems = {LsElem{0, 1, 0, 0}};
    s.blob.floats = {x0, 5000.0f, x1, 5000.0f};
    return s;
}

const DamagedCase kCases[] = {
    {"PointsUnusedAndEmpty", MW_INPUT_POINTS,
     [](const std::string& p) {
         // A negative element count marks the first skip, and the default-made record at the end
         // is the second; the plain line before them still converts.
         SgRecord unused = Line(0, 0, 1, 1);
         unused.elemCount = -1;
         WriteSubgraphFile(p, Points({Line(0, 0, 1, 1), unused, SgRecord{}}));
     },
     2},
    {"PointsOffsetPastEnd", MW_INPUT_POINTS,
     [](const std::string& p) {
         SgFile f = Points({Line(0, 0, 1, 1)});
         // The entry is added by hand, without a record behind it: its offset 99999 lies far past
         // the end of this small file, while the first entry stays good.
         f.entries.push_back({-1, 99999});
         WriteSubgraphFile(p, f);
     },
     1},
    {"PointsCutShort", MW_INPUT_POINTS,
     [](const std::string& p) {
         SgFile f = Points({Line(0, 0, 1, 1), Line(0, 0, 2, 2)});
         // The full length is taken while cutTo is still unset, so the cut is measured from the
         // whole file. Losing 3 bytes damages the last record only, hence one skip out of two.
         f.cutTo = SubgraphBytes(f).size() - 3;
         WriteSubgraphFile(p, f);
     },
     1},
    {"PointsNegativeCountsAndLengths", MW_INPUT_POINTS,
     [](const std::string& p) {
         // Three different counts are made negative, one in each record: the number of floats, the
         // length of a part and the number of parts. The sound line stands second, so the reader
         // must also carry on correctly after a damaged record.
         SgRecord negFloats = Line(0, 0, 1, 1);
         negFloats.floatCount = -2;
         SgRecord negLength = SgRecordOf({{2, 0, 1, 1, 1}}, {-3}, {0, 0});
         SgRecord negParts = SgRecordOf({{0, 0, 1, 1, -1}}, {}, {0, 0});
         WriteSubgraphFile(p, Points({negFloats, Line(0, 0, 1, 1), negLength, negParts}));
     },
     3},
    {"PointsBeyondDataAndAnchor", MW_INPUT_POINTS,
     [](const std::string& p) {
         // A part of 40 points would need 80 floats and the record has 4. The second record has
         // enough data but lies at x -100, and only the third is expected to convert.
         WriteSubgraphFile(p, Points({SgRecordOf({{2, 0, 1, 1, 1}}, {40}, {0, 0, 1, 1}), Line(-100, 1, -99, 2),
                                      Line(1, 1, 3, 2)}));
     },
     2},
    {"PatternsOutOfRangeAndTooManyParts", MW_INPUT_PATTERNS,
     [](const std::string& p) {
         // The 300 parts all have length 0 and there are no floats, so no part runs past the data
         // and it is the number of parts that is tested. The first record is a line to 5, 5, too
         // far for a pattern, where the line to 1, 1 converts.
         std::vector<int16_t> parts(300, 0);
         SgRecord many = SgRecordOf({{0, 1, 0, 0, 300}}, parts, {});
         WriteSubgraphFile(p, Patterns({Line(0, 0, 5, 5), many, Line(0, 0, 1, 1)}));
     },
     2},
    {"PatternsUnusedAndCut", MW_INPUT_PATTERNS,
     [](const std::string& p) {
         SgRecord unused = Line(0, 0, 1, 1);
         // Here the negative count is -5, not -1 as in the point-symbol case, so a reader that
         // tests for -1 alone would disagree with the conversion.
         unused.elemCount = -5;
         SgFile f = Patterns({unused, Line(0, 0, 1, 1), Line(0, 0, 0.5f, 0.5f)});
         // One missing byte is enough to lose the last record; the middle one, which ends earlier,
         // must still convert.
         f.cutTo = SubgraphBytes(f).size() - 1;
         WriteSubgraphFile(p, f);
     },
     2},
    {"LinesDamagedSubStyles", MW_INPUT_LINES,
     [](const std::string& p) {
         LineStyleFile f;
         f.styles.resize(3);
         // Four sub-styles are damaged: a negative coordinate index, one left empty, a blob size
         // of -1 and a blob size of 1, too small for its element. They stand between two sound
         // ones, which checks that a skip does not disturb the sub-styles after it, nor the next
         // style.
         LsSub negIndex = Seg(0, 1);
         negIndex.blob.elems[0].coord = -1;
         LsSub empty;
         LsSub noBlob = Seg(0, 1);
         noBlob.blobSize = -1;
         LsSub tiny = Seg(0, 1);
         tiny.blobSize = 1;
         f.styles[0].subs = {Seg(0, 1), negIndex, empty};
         f.styles[1].subs = {noBlob, tiny, Seg(0, 0.5f)};
         // A style with a negative number of sub-styles comes last, so both readers have to get
         // past it and still agree on the set of records.
         f.styles[2].subCount = -1;
         f.Write(p);
     },
     4},
    {"LinesOutOfRangeAndCut", MW_INPUT_LINES,
     [](const std::string& p) {
         LineStyleFile f;
         f.styles.resize(1);
         LsSub far = Seg(0, 9);  // x 9 is 90000 new units
         LsSub cut = Seg(0, 1);
         // The size claims 20000 bytes although the blob holds one element and four floats, so it
         // reaches past the end of the file.
         cut.blobSize = 20000;
         LsSub floats = Seg(0, 1);
         floats.blob.elems[0].coord = 3;  // its float block runs past the blob
         f.styles[0].subs = {Seg(0, 1), far, cut, floats};
         f.Write(p);
     },
     3},
};

class InspectAgreesTest : public ::testing::TestWithParam<DamagedCase> {};

// The file is converted first, with the observer listening, and then decoded by the tool's reader.
// The two sets must be equal in index, sub-style, code and text, so a change of wording on one
// side alone fails here.
TEST_P(InspectAgreesTest, SkipsWhatTheConversionSkipsWithTheSameReasons) {
    const DamagedCase& c = GetParam();
    TempDir dir;
    const std::string old = dir.File("old.bin");
    c.write(old);

    Collect heard;
    {
        CStr lib(dir.File("x.lib")), path(old);
        CMarkweave conv(lib);
        MarkweaveSetObserver(&conv, &heard);
        // Starts at 0 so that a row with a kind not handled below fails the check for 1. The call
        // returns 1 although records were skipped: damage in single records does not fail the
        // conversion.
        short done = 0;
        if (c.kind == MW_INPUT_POINTS) done = conv.Markweave(path);
        if (c.kind == MW_INPUT_PATTERNS) done = conv.ConvertPattern(path);
        if (c.kind == MW_INPUT_LINES) done = conv.ConvertLineSty(path);
        EXPECT_EQ(done, 1);
        MarkweaveSetObserver(&conv, nullptr);
    }

    OldLibrary decoded;
    ASSERT_TRUE(DecodeOldLibrary(c.kind, old, decoded));
    std::set<Verdict> inspected;
    for (const OldRecord& r : decoded.records)
        inspected.insert({r.nIndex, r.nSub, r.Converts() ? std::string("converts") : MarkweaveSkipCode(r.skip.code),
                          r.text});
    EXPECT_EQ(inspected, heard.seen);
    // Equal sets alone would also pass if both sides stopped noticing the damage, so the number of
    // skips is fixed in the table.
    EXPECT_EQ(decoded.Skipped(), c.skipped) << "the case no longer holds the damage it was written for";
    // A set drops duplicates, so a record listed twice by the reader would go unseen in the
    // comparison above; the vector's size brings it to light.
    EXPECT_EQ(decoded.records.size(), heard.seen.size());
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, InspectAgreesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& i) { return std::string(i.param.name); });

TEST(InspectTest, AFileThatDoesNotOpenSaysWhy) {
    TempDir dir;
    OldLibrary decoded;
    // A file that cannot be opened is a failure of the whole call with a text in error, unlike a
    // damaged record, which is listed with its skip code while the call succeeds.
    EXPECT_FALSE(DecodeOldLibrary(MW_INPUT_POINTS, dir.File("missing.sym"), decoded));
    EXPECT_FALSE(decoded.error.empty());
}

// A file name need not be UTF-8. Every JSON the tool writes with the path in
// it is still JSON, the bad byte written as U+FFFD.
TEST(InspectTest, APathThatIsNotUtf8IsWrittenWithU_FFFD) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows file names are UTF-16: they cannot hold the byte 0xFF";
#else
    TempDir dir;
    // 0xFF cannot occur anywhere in UTF-8, so the name is not valid however it is read. In the
    // expected form that one byte becomes EF BF BD, the UTF-8 bytes of U+FFFD, and the rest of the
    // path is unchanged.
    const std::string bad = dir.File("bad") + "\xFF" + "name.sym";
    const std::string shown = dir.File("bad") + "\xEF\xBF\xBD" + "name.sym";
    {
        // The inner block closes the stream, and so flushes the file, before the tool is run on
        // it.
        const std::vector<uint8_t> bytes = SubgraphBytes(Points({Line(0, 0, 1, 1)}));
        std::ofstream f(bad, std::ios::binary);  // the raw bytes as the name
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(f.good());
    }
    const std::string report = dir.File("report.json");
    // path picks the path out of the parsed JSON, since inspect has it at the top and the report
    // of convert has it under the first input.
    struct Case {
        std::vector<std::string> args;
        bool toReport;  // the JSON is the report file, not standard output
        std::function<nlohmann::json(const nlohmann::json&)> path;
    };
    const Case cases[] = {
        {{"inspect", "--points", bad, "--summary"}, false, [](const nlohmann::json& j) { return j["path"]; }},
        {{"inspect", "--points", bad}, false, [](const nlohmann::json& j) { return j["path"]; }},
        {{"convert", "--out", dir.File("t.lib"), "--points", bad, "--report", report, "--quiet"}, true,
         [](const nlohmann::json& j) { return j["inputs"][0]["path"]; }},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        ASSERT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
        const std::string text = c.toReport ? ReadText(report) : r.out;
        // Checked apart from the parse, so that a raw bad byte is reported as such and not only as
        // a parse error.
        EXPECT_TRUE(IsUtf8(text)) << c.args[0];
        nlohmann::json j;
        // An assertion that stops the test: without a parsed value the look-up of the path below
        // would have nothing to work on.
        ASSERT_NO_THROW(j = nlohmann::json::parse(text)) << text;
        EXPECT_EQ(c.path(j), shown) << c.args[0];
    }
#endif
}

// The page declares UTF-8: a symbol name's bytes that are not UTF-8 become
// U+FFFD, one for each byte, and markup in a name is escaped.
TEST(RenderTest, ANameThatIsNotUtf8IsShownWithU_FFFD) {
    const std::string r = "\xEF\xBF\xBD";
    // Replacement goes by byte, not by sequence: the two bytes left of a cut three-byte sequence
    // give two marks, and the four bytes of a value above U+10FFFF give four. The first literal is
    // split before b because a hex escape takes all hex digits that follow, and b is one.
    const std::pair<std::string, std::string> names[] = {
        {"a\xFF\xC3" "b", "a" + r + r + "b"},        // a byte that begins nothing; a lead byte alone
        {"x\xE7\xAC", "x" + r + r},                    // a sequence cut by the end of the name
        {"\xC0\xAF", r + r},                           // an overlong '/'
        {"\xED\xA0\x80", r + r + r},                   // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},            // above U+10FFFF
        {"\x80" "ok", r + "ok"},                        // a continuation byte first
        {"\xE7\xAC\xA6<&>\"", "\xE7\xAC\xA6&lt;&amp;&gt;&quot;"},  // UTF-8 as it is
        {"\xF0\x9F\x99\x82\xC3\xA9", "\xF0\x9F\x99\x82\xC3\xA9"},
    };
    // The library is built directly from stored symbols, because a head filled by FillHead has its
    // id in decimal as its name and could not carry these bytes.
    std::vector<orvane::StoredSymbol> symbols;
    for (const auto& [raw, shown] : names) {
        orvane::StoredSymbol s{};
        // Ids count from 1 in the order of the table, which lets the loop at the end find the
        // caption of names[i] under id i + 1.
        s.head.lID = static_cast<int32_t>(symbols.size() + 1);
        s.head.wKind = SYMKIND_POINT;
        // Strictly less, so the terminating zero copied with the name fits too.
        ASSERT_LT(raw.size(), sizeof s.head.szName);
        std::memcpy(s.head.szName, raw.c_str(), raw.size() + 1);
        symbols.push_back(s);
    }
    TempDir dir;
    WriteBytes(dir.File("n.lib"), orvane::EncodeLibrary(symbols));
    const CliResult c = RunCli({"render", dir.File("n.lib"), "-o", dir.File("n.html")});
    ASSERT_EQ(c.code, 0) << c.err;
    const std::string html = ReadText(dir.File("n.html"));
    EXPECT_TRUE(IsUtf8(html));
    for (size_t i = 0; i < symbols.size(); ++i) {
        const std::string id = "<b>id " + std::to_string(i + 1) + "</b>";
        const size_t at = html.find(id);
        ASSERT_NE(at, std::string::npos) << id;
        // Only the text up to the end of this caption is searched, so a name shown under another
        // symbol cannot satisfy the check.
        const std::string caption = html.substr(at, html.find("</figcaption>", at) - at);
        EXPECT_NE(caption.find("name \"" + names[i].second + "\""), std::string::npos) << caption;
    }
}

// Two line-style inputs: each one's style 1 sub-style 0 takes id 0, so the
// library refuses the second input's. The first input's record is the one
// drawn beside id 0; the second's is listed as refused, not paired.
TEST(RenderTest, ARefusedRecordIsListedAndNotDrawnBesideTheSymbol) {
    TempDir dir;
    const std::string first = dir.File("first.lin"), second = dir.File("second.lin");
    LineStyleFile a;
    a.styles.resize(1);
    a.styles[0].subs = {Seg(0, 1)};
    a.Write(first);
    LineStyleFile b;
    b.styles.resize(1);
    // The first sub-style meets id 0, already taken by the first input, and is refused; the second
    // becomes id 1 and must still be paired. The lengths differ, so the drawings can be told apart
    // from the first input's.
    b.styles[0].subs = {Seg(0, 0.25f), Seg(0, 0.5f)};
    b.Write(second);
    const std::string lib = dir.File("t.lib"), idx = dir.File("t.idx"), page = dir.File("t.html");
    const CliResult c = RunCli({"convert", "--out", lib, "--index", idx, "--lines", first, "--lines", second});
    // A refusal is reported on standard error but is no failure: the run still exits with 0.
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_NE(c.err.find("the library refused 1 symbols; their index lines stay, naming ids that other symbols hold "
                         "in the library"),
              std::string::npos)
        << c.err;
    // The inputs are given in the same order as to convert, which is what makes the first file's
    // record the holder of id 0 again.
    const CliResult r = RunCli({"render", lib, "-o", page, "--index", idx, "--lines", first, "--lines", second});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string html = ReadText(page);
    const size_t id0 = html.find("data-id=\"0\"");
    ASSERT_NE(id0, std::string::npos);
    // Cut to the one figure, as the name of the first input could stand elsewhere on the page as
    // well.
    const std::string figure = html.substr(id0, html.find("</figure>", id0) - id0);
    EXPECT_NE(figure.find("from first.lin style 1 sub-style 0"), std::string::npos) << figure;
    EXPECT_NE(html.find("<tr class=\"refused\"><td>second.lin</td><td>style 1 sub-style 0</td><td>refused</td>"
                        "<td>the library refused it: its new id 0 is held by an earlier symbol</td></tr>"),
              std::string::npos)
        << html.substr(html.find("<section"));
    EXPECT_NE(html.find("from second.lin style 1 sub-style 1"), std::string::npos) << "the next record pairs as before";
}

// render never writes over a file it reads, nor over any existing file
// without --force, nor over something that is not a plain file: each case is
// refused (exit 2) before anything is written, every file as it was.
struct RenderOutputCase {
    const char* name;
    std::vector<std::string> args;  // after "render"; LIB, IDX, OLD, PAL, PAGE, DIR stand for the files
    const char* message;
};

// The rows that name an input as the page mostly carry --force, which shows that it does not lift
// that refusal. The library row goes without it and still expects the same-file message, not the
// one about an existing file. For a folder of drawings, PAGE stands in as a plain file and DIR
// already holds a drawing.
const RenderOutputCase kRenderOutputs[] = {
    {"PageIsTheLibrary", {"LIB", "-o", "LIB"}, "is the same file as LIB"},
    {"PageIsTheIndex", {"LIB", "-o", "IDX", "--force", "--index", "IDX", "--points", "OLD"}, "is the same file as --index"},
    {"PageIsAnOldFile", {"LIB", "-o", "OLD", "--force", "--index", "IDX", "--points", "OLD"},
     "is the same file as --points"},
    {"PageIsThePalette", {"LIB", "-o", "PAL", "--force", "--palette", "PAL"}, "is the same file as --palette"},
    {"PageExists", {"LIB", "-o", "PAGE"}, "already exists; give --force to replace it"},
    {"PageIsAFolder", {"LIB", "-o", "DIR", "--force"}, "is not a plain file (a folder)"},
    {"SvgFolderIsAFile", {"LIB", "--svg", "PAGE"}, "is not a folder (a plain file)"},
    {"SvgFileExists", {"LIB", "--svg", "DIR"}, "already exists; give --force to replace it"},
};

class RenderOutputTest : public ::testing::TestWithParam<RenderOutputCase> {};

TEST_P(RenderOutputTest, RefusedAndEveryFileAsItWas) {
    TempDir dir;
    const std::string old = dir.File("p.sym"), lib = dir.File("t.lib"), idx = dir.File("t.idx");
    WriteSubgraphFile(old, Points({Line(0, 0, 1, 1)}));
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", old}).code, 0);
    const std::string pal = dir.File("p.pal"), page = dir.File("page.html"), folder = dir.File("svg");
    WriteText(pal, "0 #000000\n");
    WriteText(page, "an earlier page");
    MakeFolder(folder);
    // The one symbol converted here has id 1 and its drawing is named after the id, so this is the
    // very file that --svg would write.
    WriteText(folder + "/1.svg", "an earlier drawing");
    const std::vector<std::string> files = {old, lib, idx, pal, page, folder + "/1.svg"};
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& f : files) before.push_back(ReadBytes(f));

    std::vector<std::string> args = {"render"};
    // Only an argument equal to a placeholder is replaced by its path; options such as --force
    // pass through unchanged.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "LIB" ? lib : a == "IDX" ? idx : a == "OLD" ? old : a == "PAL" ? pal : a == "PAGE" ? page
                                                                          : a == "DIR" ? folder : a);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i];
    // The iterator does not go into subfolders: the six entries are the old file, the library, the
    // index, the palette, the page and the svg folder. A temporary file left beside them would
    // make seven, while the drawing inside svg is not counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PathOf(dir.Path())), {}), 6)
        << "no temporary file stays";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderOutputTest, ::testing::ValuesIn(kRenderOutputs),
                         [](const ::testing::TestParamInfo<RenderOutputCase>& i) { return std::string(i.param.name); });

TEST(RenderTest, ForceReplacesTheEarlierPageAndSvgFiles) {
    TempDir dir;
    const std::string old = dir.File("p.sym"), lib = dir.File("t.lib"), page = dir.File("page.html");
    WriteSubgraphFile(old, Points({Line(0, 0, 1, 1)}));
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--points", old}).code, 0);
    WriteText(page, "an earlier page");
    const CliResult r = RunCli({"render", lib, "-o", page, "--force"});
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with position 0 can match only at the start, so a result of 0 means that the page
    // begins with this text and nothing of the earlier page stands before it.
    EXPECT_EQ(ReadText(page).rfind("<!DOCTYPE html>", 0), 0u);
    MakeFolder(dir.File("svg"));
    WriteText(dir.File("svg/1.svg"), "an earlier drawing");
    const CliResult s = RunCli({"render", lib, "--svg", dir.File("svg"), "--force"});
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(ReadText(dir.File("svg/1.svg")).rfind("<?xml", 0), 0u);
}

// error is compared as the beginning of the message, so a row may leave out what follows it.
struct PaletteCase {
    const char* name;
    const char* text;
    const char* error;  // empty: accepted
};

const PaletteCase kPalettes[] = {
    {"HexAndTriples", "# mine\n0 #000000\n\n12 31 120 180\r\n-1 #FFffFF\n", ""},
    {"CommentsAfterTheColour", "12 #1f78b4 # blue\n-1 255 255 255 #white\n", ""},
    {"BadHex", "0 #000000\n1 #12345g\n", "line 2: '#12345g' is not an RGB colour (#rrggbb)"},
    {"NotANumber", "red #ff0000\n", "line 1: 'red' is not a colour number (a whole number)"},
    {"ComponentTooLarge", "3 10 300 10\n", "line 1: '300' is not a colour component from 0 to 255"},
    {"TwoWords", "0 #000000\n\n# x\n4 1 2\n", "line 4: wanted a colour number and its RGB"},
    {"Twice", "5 #010101\n5 #020202\n", "line 2: colour 5 is given twice"},
    {"Empty", "# nothing\n", "no colour in the file"},
};

class PaletteTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTest, ParsesOrNamesTheBadLine) {
    const PaletteCase& c = GetParam();
    // Starts from the default palette, so that both results can be seen: an accepted file drops
    // the default's colours, and a refused one leaves them.
    Palette p = Palette::Default();
    std::string error;
    const bool ok = ParsePalette(c.text, p, error);
    if (*c.error == '\0') {
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(p.Of(12), 0x1F78B4u);
        EXPECT_EQ(p.Of(-1), 0xFFFFFFu);
        EXPECT_EQ(p.Of(3), kUnknownColour) << "a palette file replaces the default";
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // In some rows good lines come before the bad one, so colours must not be put into the
        // palette as they are read, before the whole file is accepted.
        EXPECT_EQ(p.Of(3), Palette::Default().Of(3)) << "a bad file leaves the palette as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PaletteTest, ::testing::ValuesIn(kPalettes),
                         [](const ::testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });

// render converts every old record again and compares it with the symbol
// beside it: the old files of the migration match; old files of another
// migration, or given for the wrong kind, are marked and fail the run (the
// page is still written). Captions count items in the singular for one, say
// where a pattern's old tile is, and name the ignored elements; figures are
// anchored by new id.
struct PairCase {
    const char* name;
    bool otherMigration;  // the points file given to render differs from the converted one
    int code;
};

class RenderPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(RenderPairTest, ComparesEveryPairWithItsConversion) {
    const PairCase& c = GetParam();
    TempDir dir;
    const std::string points = dir.File("p.sym"), patterns = dir.File("q.pat"), other = dir.File("o.sym");
    // The polyline converts and the element of type 42 is ignored, so the symbol has one item and
    // its caption must name element 1, elements being counted from 0.
    const SgRecord withUnknown =
        SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}, {42, 1, 0, 0, 1}}, {2, 1}, {0, 0, 4, 4, 9, 9});
    WriteSubgraphFile(points, SgFileOf(false, {withUnknown, SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2},
                                                                       {0, 0, 2, 1})}));
    // Only the first record differs from the converted file; the second is the same. One pair that
    // does not match is therefore enough for exit code 1.
    WriteSubgraphFile(other, SgFileOf(false, {SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2}, {0, 0, 1, 3}),
                                              SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2}, {0, 0, 2, 1})}));
    WriteSubgraphFile(patterns, SgFileOf(true, {SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2},
                                                           {0.1f, 0.1f, 0.9f, 0.5f})}));
    const std::string lib = dir.File("t.lib"), idx = dir.File("t.idx"), page = dir.File("t.html");
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", points, "--patterns", patterns}).code, 0);
    const std::string given = c.otherMigration ? other : points;
    const std::vector<std::string> olds = {"--points", given, "--patterns", patterns};
    std::vector<std::string> args = {"render", lib, "-o", page, "--index", idx};
    args.insert(args.end(), olds.begin(), olds.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    const std::string html = ReadText(page);
    // Read before the exit code is considered, as the page has to be there when pairs do not
    // match, too.
    ASSERT_FALSE(html.empty());
    const bool marked = html.find("<figure id=\"id-") != std::string::npos &&
                        html.find("class=\"mismatch\">") != std::string::npos;
    EXPECT_EQ(marked, c.code != 0) << html;
    if (c.code != 0) {
        EXPECT_NE(r.err.find("not what their old records convert to"), std::string::npos) << r.err;
        return;
    }
    // The whole of standard error is compared, so an extra warning would fail the test. The three
    // symbols are two points and one pattern.
    EXPECT_EQ(r.err, "markweave render: wrote the gallery of 3 symbols to " + page + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_NE(html.find("<figure id=\"id-1\" data-id=\"1\""), std::string::npos);
    // New ids run on from one input to the next: the two point symbols take 1 and 2, so the
    // pattern is 3.
    EXPECT_NE(html.find("<figure id=\"id-3\" data-id=\"3\" data-kind=\"pattern\""), std::string::npos);
    EXPECT_NE(html.find("ignored: element 1 (type 42, unknown-type)"), std::string::npos) << html;
    EXPECT_NE(html.find("1 item</div><div title=\"from p.sym record 2 (old, left)\">"), std::string::npos) << html;
    EXPECT_NE(html.find("1 item</div><div title=\"from q.pat record 1 (old, above)\">"), std::string::npos) << html;
    EXPECT_EQ(html.find("1 items"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPairTest,
                         ::testing::Values(PairCase{"SameMigration", false, 0}, PairCase{"AnotherMigration", true, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// A symbol whose old record is in none of the files given has a labelled
// box where its old drawing would be, says so in its caption, and the
// header counts such symbols.
TEST(RenderPairTest, ASymbolWithoutItsOldRecordSaysSo) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), patterns = dir.File("q.pat");
    WriteSubgraphFile(points, SgFileOf(false, {SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2}, {0, 0, 2, 1})}));
    WriteSubgraphFile(patterns, SgFileOf(true, {SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}}, {2},
                                                           {0.1f, 0.1f, 0.9f, 0.5f})}));
    const std::string lib = dir.File("t.lib"), idx = dir.File("t.idx"), page = dir.File("t.html");
    ASSERT_EQ(RunCli({"convert", "-q", "-o", lib, "--index", idx, "--points", points, "--patterns", patterns}).code, 0);
    // The pattern file alone: the point symbol has no old record here.
    const CliResult r = RunCli({"render", lib, "-o", page, "--index", idx, "--patterns", patterns});
    // A symbol without its old record is not a mismatch, so the run succeeds.
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string html = ReadText(page);
    EXPECT_NE(html.find(": 2 symbols, 1 without an old record in the files given</h1>"), std::string::npos) << html;
    const size_t point = html.find("<figure id=\"id-1\" data-id=\"1\" data-kind=\"point\">");
    const size_t pattern = html.find("<figure id=\"id-2\"");
    ASSERT_NE(point, std::string::npos) << html;
    ASSERT_NE(pattern, std::string::npos) << html;
    // Takes everything from the point's figure to the start of the pattern's, which relies on the
    // figures standing in the order of their ids.
    const std::string pointFigure = html.substr(point, pattern - point);
    EXPECT_NE(pointFigure.find("<div class=\"noold\" style=\"left:8px;top:8px;width:160px;height:160px\">no old "
                               "record</div>"),
              std::string::npos)
        << pointFigure;
    EXPECT_NE(pointFigure.find("<span class=\"verdict\">no old record in the files given</span>"), std::string::npos);
    // The search starts at the pattern's figure and runs to the end of the page, so the box of the
    // point symbol before it is not found.
    EXPECT_EQ(html.find("class=\"noold\"", pattern), std::string::npos) << "the pattern has its old record";
    // Without old files there is no old record to miss.
    const CliResult plain = RunCli({"render", lib, "-o", page, "--force"});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(ReadText(page).find("no old record"), std::string::npos);
}

// The samples' point-symbol and pattern files given the other way round: the
// records that still pair draw other symbols than those stored.
TEST(RenderPairTest, SamplesGivenForTheWrongKindDoNotMatch) {
    TempDir dir;
    const std::string s = std::string(MW_SAMPLES_DIR) + "/";
    const std::string lib = dir.File("s.lib"), idx = dir.File("s.idx"), page = dir.File("s.html");
    ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", s + "points.sym", "--patterns",
                      s + "patterns.pat", "--lines", s + "lines.lin"})
                  .code,
              0);
    // The right order is tried first: its exit code 0 shows that the samples do match, so the
    // failure of the next run comes from the exchange alone.
    const CliResult right = RunCli({"render", lib, "-o", page, "--index", idx, "--points", s + "points.sym",
                                    "--patterns", s + "patterns.pat", "--lines", s + "lines.lin"});
    EXPECT_EQ(right.code, 0) << right.err;
    // Only the point-symbol and pattern files change places; the line-style file stays under its
    // own option.
    const CliResult wrong = RunCli({"render", lib, "-o", page, "--force", "--index", idx, "--points",
                                    s + "patterns.pat", "--patterns", s + "points.sym", "--lines", s + "lines.lin"});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_NE(wrong.err.find("of the symbols are not what their old records convert to"), std::string::npos)
        << wrong.err;
    // The page is written in spite of exit code 1, with the symbols that differ marked on it.
    EXPECT_NE(ReadText(page).find("<b class=\"differs\">does not match</b>"), std::string::npos);
}

}  // namespace
