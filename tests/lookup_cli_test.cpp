// markweave lookup: one question per call; found answers on standard output
// with exit 0, not found prints nothing there and exits 1 (as does an index
// file that cannot be opened, with "cannot open" on standard error), a
// malformed question is a usage error (exit 2).
#include "support/TestSupport.h"
#include "symindex/IndexLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CliCase {
    // Becomes part of the test name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // The words after the index path, one argument each; an empty string is passed on as an empty
    // argument.
    std::vector<std::string> question;
    int code;
    std::string out;
};

class LookupCliTest : public ::testing::TestWithParam<CliCase> {
protected:
    // The arguments are kind, old id, new id, and for line styles style, sub-style, new id. Kind 1
    // answers the point questions and kind 2 the pattern questions, so old id 1 leads to new id 1
    // as a point and to 3 as a pattern. The entry with old id -2 is there to be found backwards,
    // through new id 9.
    static std::string ExampleFile() {
        return ComposeIndexLine(1, 1, 1) + ComposeIndexLine(1, 2, 2) + ComposeIndexLine(2, 1, 3) +
               ComposeLineStyleIndexLine(1, 0, 0) + ComposeLineStyleIndexLine(1, 1, 4) +
               ComposeLineStyleIndexLine(2, 0, 5) + ComposeIndexLine(1, -2, 9) + ComposeTrailer(7);
    }
};

TEST_P(LookupCliTest, AnswersOneQuestion) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("sym.idx");
    mwtest::WriteText(idx, ExampleFile());
    std::vector<std::string> args = {"lookup", idx};
    args.insert(args.end(), GetParam().question.begin(), GetParam().question.end());
    const mwtest::CliResult r = mwtest::RunCli(args);
    EXPECT_EQ(r.code, GetParam().code) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    // A usage error must also say something on standard error; the wording is left open here.
    if (r.code == 2) {
        EXPECT_FALSE(r.err.empty());
    }
}

// The exit codes separate two kinds of failure. A number that parses but matches nothing gives 1:
// 2147483647 is still a 32-bit value, so it is merely not found. A number that does not fit gives
// 2: 2147483648 is one too many for an id, and 32768 is one too many for a style, which has only
// 16 bits. New id 3 belongs to a pattern, so "old point 3" gives 1 while "old pattern 3" answers 1
// with exit 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupCliTest,
    ::testing::Values(
        CliCase{"NewPoint", {"new", "point", "2"}, 0, "2\n"},
        CliCase{"NewPattern", {"new", "pattern", "1"}, 0, "3\n"},
        CliCase{"NewPatternOfAPointIndex", {"new", "pattern", "2"}, 1, ""},
        CliCase{"NewLine", {"new", "line", "1", "1"}, 0, "4\n"},
        CliCase{"NewLineIdZero", {"new", "line", "1", "0"}, 0, "0\n"},
        CliCase{"OldPoint", {"old", "point", "2"}, 0, "2\n"},
        CliCase{"OldPointOfAPatternId", {"old", "point", "3"}, 1, ""},
        CliCase{"OldPattern", {"old", "pattern", "3"}, 0, "1\n"},
        CliCase{"OldLine", {"old", "line", "5"}, 0, "2 0\n"},
        CliCase{"OldLineIdZero", {"old", "line", "0"}, 0, "1 0\n"},
        CliCase{"OldPointNegativeOldIndexBack", {"old", "point", "9"}, 0, "-2\n"},
        CliCase{"LibId", {"libid"}, 0, "7\n"},
        // Negative numbers are values, not options; the gates refuse them.
        CliCase{"OldLineMinusOne", {"old", "line", "-1"}, 1, ""},
        CliCase{"NewPointMinusTwo", {"new", "point", "-2"}, 1, ""},
        CliCase{"NewLineNegativeSubStyle", {"new", "line", "1", "-1"}, 1, ""},
        CliCase{"PlusSign", {"new", "point", "+2"}, 0, "2\n"},
        CliCase{"NotFound", {"new", "point", "30"}, 1, ""},
        // Malformed questions.
        CliCase{"NotANumber", {"new", "point", "x"}, 2, ""},
        CliCase{"NumberWithJunk", {"new", "point", "2x"}, 2, ""},
        CliCase{"EmptyNumber", {"new", "point", ""}, 2, ""},
        CliCase{"SignOnly", {"old", "line", "-"}, 2, ""},
        CliCase{"NotAnOption", {"old", "line", "-x"}, 2, ""},
        CliCase{"DoubleDashNumber", {"old", "line", "--5"}, 2, ""},
        CliCase{"Beyond32Bits", {"new", "point", "2147483648"}, 2, ""},
        CliCase{"Max32Bits", {"old", "point", "2147483647"}, 1, ""},
        CliCase{"Min32Bits", {"old", "line", "-2147483648"}, 1, ""},
        CliCase{"StyleBeyond16Bits", {"new", "line", "32768", "0"}, 2, ""},
        CliCase{"UnknownDirection", {"newer", "point", "1"}, 2, ""},
        CliCase{"UnknownKind", {"new", "symbol", "1"}, 2, ""},
        CliCase{"MissingNumber", {"new", "point"}, 2, ""},
        CliCase{"TooManyNumbers", {"new", "point", "1", "2"}, 2, ""},
        CliCase{"LineNeedsTwo", {"new", "line", "1"}, 2, ""},
        CliCase{"OldLineTakesOne", {"old", "line", "1", "0"}, 2, ""},
        CliCase{"LibIdTakesNothing", {"libid", "1"}, 2, ""},
        CliCase{"NoQuestion", {}, 2, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LookupCliFileTest, MissingFileAndLongPath) {
    mwtest::TempDir dir;
    const std::string missing = dir.File("missing.idx");
    // The reason at the end comes from a helper, so the test does not fix the wording for a
    // missing file itself. The three questions below must all produce exactly this line.
    const std::string cannotOpen = "markweave lookup: cannot open the index file " + missing + ": " +
                                   mwtest::MissingFileText() + "\n";
    mwtest::CliResult r = mwtest::RunCli({"lookup", missing, "new", "point", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, cannotOpen);
    // Refused by the gate before any read: still the file is what is wrong.
    r = mwtest::RunCli({"lookup", missing, "old", "line", "-1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, cannotOpen);
    // libid too: nothing on standard output, exit 1.
    r = mwtest::RunCli({"lookup", missing, "libid"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, cannotOpen);
    // A path of 300 characters is treated differently from a missing file: libid succeeds and
    // prints -1, with the reason on standard error, where the missing file gave exit 1 and no
    // output.
    r = mwtest::RunCli({"lookup", std::string(300, 'a'), "libid"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "-1\n");
    EXPECT_NE(r.err.find("longer than 255"), std::string::npos) << r.err;
    // A file never read has no entries to be missing from.
    r = mwtest::RunCli({"lookup", std::string(300, 'a'), "new", "point", "1"});
    EXPECT_EQ(r.code, 1);
    // The comparison is exact, so a second line saying that the entry was not found would fail
    // here.
    EXPECT_EQ(r.err, "markweave lookup: the index path is longer than 255 characters and is not used\n");
}

TEST(LookupCliFileTest, NotFoundInAFileThatOpensSaysSo) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("sym.idx");
    // The file opens and holds old id 1 only, so asking for 2 separates "no such entry" from
    // "cannot open".
    mwtest::WriteText(idx, ComposeIndexLine(1, 1, 1) + ComposeTrailer(7));
    const mwtest::CliResult r = mwtest::RunCli({"lookup", idx, "new", "point", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "markweave lookup: not found (no such entry in the index file)\n");
}

TEST(LookupCliFileTest, AFolderIsNoIndexFile) {
    mwtest::TempDir dir;
    const mwtest::CliResult r = mwtest::RunCli({"lookup", dir.Path(), "new", "point", "1"});
    EXPECT_EQ(r.code, 1);
    // The folder exists, so the message has to give this reason and not the one for a missing
    // file.
    EXPECT_EQ(r.err, "markweave lookup: cannot open the index file " + dir.Path() + ": the path names a folder\n");
}

// Files that are no index file, or cannot be asked what was asked: said as
// such, nothing on standard output, exit 1.
struct FileCase {
    const char* name;
    // Receives the path of a file that does not exist yet and creates it, so each row can build
    // its contents in its own way.
    std::function<void(const std::string&)> make;
    std::vector<std::string> question;
    int code;
    std::string out;
    std::string err;  // after "markweave lookup: " and the path; "" none
};

class LookupFileKindTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(LookupFileKindTest, SaysWhatTheFileIs) {
    const FileCase& c = GetParam();
    mwtest::TempDir dir;
    const std::string idx = dir.File("file");
    // Has to come before RunCli, since the command looks at the file this creates.
    c.make(idx);
    std::vector<std::string> args = {"lookup", idx};
    args.insert(args.end(), c.question.begin(), c.question.end());
    const mwtest::CliResult r = mwtest::RunCli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    std::string err = c.err;
    // The temporary path is not known when the table is built, so a row marks its place with '@'.
    // Only the first '@' is replaced, and a row without one is compared as it stands.
    if (const size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, idx);
    // A row with an empty message demands that standard error stay empty, not just that the answer
    // be right.
    EXPECT_EQ(r.err, err.empty() ? std::string() : "markweave lookup: " + err + "\n");
}


// The row with the malformed question uses a file that would itself be refused with exit 1, so its
// exit 2 shows that the question is judged first. The last two rows straddle the 16-bit limit: new
// id 32767 can be asked and gives old id 3, while 32771 is in the file but gets an explanation
// instead of a plain "not found".
INSTANTIATE_TEST_SUITE_P(
    Files, LookupFileKindTest,
    ::testing::Values(
        FileCase{"Text", [](const std::string& p) { mwtest::WriteText(p, "# markweave\n\nConverts.\n"); },
                 {"libid"}, 1, "", "cannot open the index file @: it is not a symbol index file (its lines are no index lines)"},
        FileCase{"Library",
                 [](const std::string& p) { mwtest::WriteText(p, std::string("MWSYMLIB") + std::string(12, '\0')); },
                 {"new", "point", "3"}, 1, "", "@ is a markweave library, not an index file"},
        FileCase{"LargerThanAnyReadTakes",
                 [](const std::string& p) {
                     // A valid entry that would answer the question, so the refusal can only come
                     // from the size.
                     mwtest::WriteText(p, ComposeIndexLine(1, 1, 1));
                     // Grows the file to 2147483648 bytes, one more than the limit in the message.
                     // The shift is done in 64 bits because the result does not fit a signed
                     // 32-bit int.
                     std::filesystem::resize_file(mwtest::PathOf(p), uint64_t{1} << 31);
                 },
                 {"new", "point", "1"}, 1, "", "cannot open the index file @: larger than 2147483647 bytes"},
        FileCase{"EmptyIsAnIndexOfNothing", [](const std::string& p) { mwtest::WriteText(p, ""); }, {"libid"}, 0, "0\n",
                 ""},
        FileCase{"MalformedQuestionFirst", [](const std::string& p) { mwtest::WriteText(p, "text\n"); },
                 {"new", "point", "x"}, 2, "", "OLD 'x' is not a 32-bit decimal number"},
        FileCase{"NewIdPast16Bits",
                 [](const std::string& p) { mwtest::WriteText(p, ComposeIndexLine(2, 3, 32771) + ComposeTrailer(1)); },
                 {"old", "pattern", "32771"}, 1, "",
                 "new id 32771 cannot be asked: lookups by new id read 16 bits, so new ids above 32767 (or below "
                 "-32768) cannot be reached"},
        FileCase{"NewIdWithin16Bits",
                 [](const std::string& p) { mwtest::WriteText(p, ComposeIndexLine(2, 3, 32767) + ComposeTrailer(1)); },
                 {"old", "pattern", "32767"}, 0, "3\n", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
