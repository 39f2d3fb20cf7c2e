// `markweave convert --lines`: the summary on the error stream, --verbose and
// --quiet, the ids the tool follows across inputs, and a file that cannot be
// opened. Run in-process.
#include "support/LineStyleWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mwtest;

namespace {

LsBlob Segment(float x1) {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}};
    b.floats = {0.0f, 5000.0f, x1, 5000.0f};
    return b;
}

LsSub Sub(const LsBlob& b) { return LsSub{b, {}, {}}; }

// Style 1: three committed sub-styles and one without elements; style 2: one
// with a negative coordinate index in element 1, one whose blob has no size, one
// with an ignored element only; style 3: none.
LineStyleFile Mixed() {
    LsBlob empty = Segment(1);
    empty.elementCount = 0;
    LsBlob negative = Segment(1);
    negative.elems.push_back(LsElem{0, 0, 0, -1});
    LsBlob ignored;
    ignored.elems = {LsElem{LsType(7), 0, 0, 0}};
    LineStyleFile f;
    f.styles.resize(3);
    f.styles[0].subs = {Sub(Segment(1)), Sub(Segment(2)), Sub(empty), Sub(Segment(3))};
    f.styles[1].subs = {Sub(negative), Sub(Segment(1)), Sub(ignored)};
    f.styles[1].subs[1].blobSize = -1;
    return f;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LineStyleCliTest, SummaryOnTheErrorStream) {
    TempDir dir;
    const std::string lines = dir.File("lines.lsf");
    Mixed().Write(lines);
    const CliResult r = RunCli({"convert", "--out", dir.File("out.lib"), "--index", dir.File("out.idx"), "--lib-id",
                                "7", "--lines", lines});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadText(dir.File("out.idx")), "3 1 0 0\r\n3 1 1 1\r\n3 1 3 2\r\n3 2 2 3\r\nLibID: 7");
    EXPECT_TRUE(Has(r.err, lines + ": 3 line styles and 7 sub-styles visited, 4 symbols committed with new ids 0 and 1 "
                               "to 3, 3 dropped\n"))
        << r.err;
    // Where id 0 is printed, what it is.
    EXPECT_TRUE(Has(r.err, lines + ": 3 line styles and 7 sub-styles visited, 4 symbols committed with new ids 0 and 1 "
                               "to 3, 3 dropped\n" + lines +
                               ":   new id 0 is style 1 sub-style 0, which always takes id 0; the other sub-styles take "
                               "their ids from the counter\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, ":   dropped, no elements: 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ":   dropped, negative coordinate index in an element: 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ":   dropped, negative count or size: 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ":   styles without sub-styles: 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ":   elements skipped: 1 of an ignored kind, 0 areas with a negative point count\n"))
        << r.err;
    EXPECT_FALSE(Has(r.err, "sub-style 0 dropped")) << "no per-sub-style lines without --verbose";
    EXPECT_EQ(LoadLib(dir.File("out.lib")).size(), 4u);
}

TEST(LineStyleCliTest, VerboseNamesEveryDroppedSubStyleAndQuietSilences) {
    TempDir dir;
    const std::string lines = dir.File("lines.lsf");
    Mixed().Write(lines);
    const CliResult v = RunCli({"convert", "--out", dir.File("v.lib"), "--lines", lines, "--verbose"});
    ASSERT_EQ(v.code, 0) << v.err;
    EXPECT_EQ(v.out, "");
    EXPECT_TRUE(Has(v.err, lines + ": style 1 sub-style 2 dropped: no elements (element count 0)\n")) << v.err;
    EXPECT_TRUE(Has(v.err, lines + ": style 2 sub-style 0 dropped: negative coordinate index in an element (element 1)\n"))
        << v.err;
    EXPECT_TRUE(Has(v.err, lines + ": style 2 sub-style 1 dropped: negative blob size (no blob)\n")) << v.err;
    size_t count = 0;
    for (size_t at = v.err.find(" dropped: "); at != std::string::npos; at = v.err.find(" dropped: ", at + 1)) ++count;
    EXPECT_EQ(count, 3u);

    // --quiet: the closing line alone.
    const CliResult q = RunCli({"convert", "--out", dir.File("q.lib"), "--lines", lines, "--verbose", "--quiet"});
    ASSERT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.err, "markweave convert: saved 4 symbols to " + dir.File("q.lib") + " (no index file)\n");
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(LoadLib(dir.File("q.lib")).size(), 4u);
}

TEST(LineStyleCliTest, IdsFollowTheConverterAcrossInputs) {
    TempDir dir;
    LineStyleFile a;
    a.styles.resize(1);
    a.styles[0].subs = {Sub(Segment(1)), Sub(Segment(2))};
    LineStyleFile b;
    b.styles.resize(2);
    b.styles[0].subs = {Sub(Segment(1))};
    b.styles[1].subs = {Sub(Segment(1)), Sub(Segment(2))};
    a.Write(dir.File("a.lsf"));
    b.Write(dir.File("b.lsf"));
    const CliResult r = RunCli({"convert", "--out", dir.File("out.lib"), "--index", dir.File("out.idx"), "--lines",
                                dir.File("a.lsf"), "--lines", dir.File("b.lsf")});
    ASSERT_EQ(r.code, 0) << r.err;
    // b's (1, 0) takes id 0 again (the library refuses it as a duplicate);
    // its other sub-styles go on from where a left the counter.
    EXPECT_EQ(ReadText(dir.File("out.idx")), "3 1 0 0\r\n3 1 1 1\r\n3 1 0 0\r\n3 2 0 2\r\n3 2 1 3\r\n");
    EXPECT_TRUE(Has(r.err, dir.File("a.lsf") + ": 1 line style and 2 sub-styles visited, 2 symbols committed with new "
                                              "ids 0 and 1, 0 dropped\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, dir.File("b.lsf") + ":   style 1 sub-style 0 not added: the library already holds id 0"))
        << r.err;
    EXPECT_TRUE(Has(r.err, dir.File("b.lsf") + ": 2 line styles and 3 sub-styles visited, 2 symbols committed with new "
                                              "ids 2 to 3, 0 dropped\n"))
        << r.err;
    EXPECT_EQ(LoadLib(dir.File("out.lib")).size(), 4u);
}

TEST(LineStyleCliTest, FileThatCannotBeOpened) {
    TempDir dir;
    const CliResult r = RunCli({"convert", "--out", dir.File("out.lib"), "--lines", dir.File("missing.lsf")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "markweave convert: " + dir.File("missing.lsf") + ": cannot open: "))
        << r.err;
}

TEST(LineStyleCliTest, CutFilesAreRefusedOrSummariseWithoutIds) {
    TempDir dir;
    LineStyleFile cut;
    cut.styles.resize(1);
    cut.styles[0].subs = {Sub(Segment(1))};
    cut.slotCount = 4;  // styles 2 and 3 lie partly or wholly past the end
    cut.cutTo = 15;     // in the middle of style 1's sub-style entry (12 to 17)
    cut.Write(dir.File("cut.lsf"));
    // Most of it does not decode: refused as damaged before anything of it
    // converts, unless accepted; then it converts nothing, and says so.
    const CliResult refused = RunCli({"convert", "--out", dir.File("out.lib"), "--lines", dir.File("cut.lsf")});
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_TRUE(Has(refused.err, dir.File("cut.lsf") + " is damaged: 3 of its 3 sub-styles and style entries that "
                                 "hold something do not decode"))
        << refused.err;
    EXPECT_FALSE(mwtest::Exists(dir.File("out.lib")));
    const CliResult r = RunCli(
        {"convert", "--out", dir.File("out.lib"), "--lines", dir.File("cut.lsf"), "--verbose", "--accept-damaged"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, ": 3 line styles and 1 sub-style visited, 0 symbols committed (no new ids), 1 dropped\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, ": style 1 sub-style 0 dropped: sub-style entry runs past the end of the file\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ":   styles whose entry runs past the end of the file: 2\n")) << r.err;
}

}  // namespace
