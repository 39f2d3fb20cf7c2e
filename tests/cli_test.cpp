// The command line: convert's set-up and failures, dump's JSON contract,
// help and version. (Inputs are tested with their conversions.)
#include "Markweave.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using mwtest::RunCli;
using mwtest::TempDir;

namespace {

// One point symbol of one line: an input for the tests of convert's set-up.
std::string OnePoint(const TempDir& dir) {
    // The name is fixed, so calling this again for the same folder rewrites one.sym and returns
    // the same path. A loop may therefore call it each round and still have one input. Converted
    // with --index, its single record gives the index line "1 1 1" that several tests below
    // compare with.
    const std::string path = dir.File("one.sym");
    mwtest::WriteSubgraphFile(path, mwtest::SgFileOf(false, {mwtest::SgRecordOf({{2, 0, 1, 0, 1}}, {2}, {0, 0, 1, 1})}));
    return path;
}

// A library of nothing is never what was meant: without inputs convert is a
// usage error and writes nothing.
TEST(CliConvertTest, NoInputsIsAUsageErrorAndWritesNothing) {
    // Both paths lie in a fresh folder, so a file found there afterwards could only have come from
    // this run.
    TempDir dir;
    const std::string lib = dir.File("new.lib"), idx = dir.File("new.idx");
    mwtest::CliResult r = RunCli({"convert", "--out", lib, "--index", idx, "--lib-id", "7"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // The whole text is compared, not a part of it: first the reason, then the closing line with
    // the outcome. A change of wording in either one has to be made here too.
    EXPECT_EQ(r.err, "markweave convert: no inputs: give at least one --points, --patterns or --lines; nothing was "
                     "written\nmarkweave convert: nothing saved: usage error\n");
    EXPECT_FALSE(mwtest::Exists(lib));
    EXPECT_FALSE(mwtest::Exists(idx));
}

// A leading zero is no octal and a sign is allowed: the id is read as the
// decimal number it spells, as lookups read numbers.
TEST(CliConvertTest, LibraryIdIsDecimal) {
    TempDir dir;
    const std::string idx = dir.File("d.idx");
    // Read as octal, "070" would give 56, so the trailer "LibID: 70" tells the two readings apart.
    // "-0032768" joins leading zeros with a sign at the lowest value 16 signed bits can hold. From
    // the second round on, d.lib and d.idx already exist, hence --force.
    for (const auto& [text, trailer] : {std::pair<const char*, const char*>{"070", "LibID: 70"}, {"+5", "LibID: 5"},
                                        {"-0032768", "LibID: -32768"}}) {
        mwtest::CliResult r = RunCli(
            {"convert", "--force", "--out", dir.File("d.lib"), "--index", idx, "--lib-id", text, "--points", OnePoint(dir)});
        ASSERT_EQ(r.code, 0) << text << ": " << r.err;
        // The comparison is exact: the entry line ends in CR LF, and the LibID trailer ends the
        // file with no line break after it.
        EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n" + std::string(trailer)) << text;
    }
}

TEST(CliConvertTest, NegativeLibraryIdIsAValueNotAnOption) {
    TempDir dir;
    const std::string idx = dir.File("n.idx");
    // The two strings stand for different argument lists: the first is split below into an option
    // and a separate "-1", the second is passed whole as one argument. Only the split form could
    // have its value mistaken for an option.
    for (const char* form : {"--lib-id -1", "--lib-id=-1"}) {
        std::vector<std::string> args{"convert", "--force", "--out", dir.File("n.lib"), "--index", idx, "--points",
                                      OnePoint(dir)};
        // The conversion to std::string makes this compare the text; two plain char pointers would
        // be compared by address.
        if (std::string(form) == "--lib-id -1") {
            args.push_back("--lib-id");
            args.push_back("-1");
        } else {
            args.push_back(form);
        }
        mwtest::CliResult r = RunCli(args);
        ASSERT_EQ(r.code, 0) << form << ": " << r.err;
        EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\nLibID: -1") << form;
    }
}

TEST(CliConvertTest, WithoutIndexNoIndexFileIsWritten) {
    TempDir dir;
    mwtest::CliResult r = RunCli({"convert", "--out", dir.File("a.lib"), "--points", OnePoint(dir)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(mwtest::Exists(dir.File("a.lib")));
    // rfind cuts the output at its last "markweave convert: ", so earlier messages may vary while
    // the closing line must match to its end. If the prefix is absent altogether, substr throws
    // out_of_range and the test fails that way.
    EXPECT_EQ(r.err.substr(r.err.rfind("markweave convert: ")),
              "markweave convert: saved 1 symbol to " + dir.File("a.lib") + " (no index file)\n");
}

// One row of the table below. `name` becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores. In `args`, the words LIB and IDX stand for paths in
// the test's own folder. `says` need only occur somewhere in the error output.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, IsAUsageErrorWithAMessage) {
    TempDir dir;
    std::vector<std::string> args;
    // The table exists before any test has its folder, so the paths are put in here. Only an
    // argument that is exactly LIB or IDX is replaced; one such as "--out=LIB" would go through
    // unchanged.
    for (const std::string& a : GetParam().args) args.push_back(a == "LIB" ? dir.File("u.lib") : a == "IDX" ? dir.File("u.idx") : a);
    mwtest::CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    // This tells something only for rows that pass LIB; for the others, such as no_command, no run
    // was given this path.
    EXPECT_FALSE(mwtest::Exists(dir.File("u.lib")));
}

// 40000 would fit 16 unsigned bits but is above 32767, so the row pins the id to the signed range.
// 99999999999999999999 is above 18446744073709551615, the largest unsigned 64-bit number. "00" is
// read as decimal 0 and so gets the message about the range, not the one about numbers. The last
// argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    ::testing::Values(UsageCase{"no_command", {}, "Commands:\n  convert "},
                      UsageCase{"unknown_command", {"frobnicate"}, "markweave: unknown command 'frobnicate'"},
                      UsageCase{"misspelt_command", {"covnert"}, "unknown command 'covnert'; did you mean convert?"},
                      UsageCase{"no_out", {"convert"}, "--out"},
                      UsageCase{"lib_id_without_index", {"convert", "--out", "LIB", "--lib-id", "7"}, "--index"},
                      UsageCase{"lib_id_too_large", {"convert", "--out", "LIB", "--index", "IDX", "--lib-id", "40000"},
                                "16 bits"},
                      UsageCase{"lib_id_not_a_number", {"convert", "--out", "LIB", "--index", "IDX", "--lib-id", "x"},
                                "lib-id"},
                      UsageCase{"lib_id_hexadecimal", {"convert", "--out", "LIB", "--index", "IDX", "--lib-id", "0x10"},
                                "--lib-id '0x10' is not a decimal number"},
                      UsageCase{"lib_id_empty", {"convert", "--out", "LIB", "--index", "IDX", "--lib-id", ""},
                                "--lib-id '' is not a decimal number"},
                      UsageCase{"index_empty", {"convert", "--out", "LIB", "--index", "", "--lib-id", "4"},
                                "--index names no file"},
                      UsageCase{"report_empty", {"convert", "--out", "LIB", "--report", ""}, "--report names no file"},
                      UsageCase{"max_work_empty", {"convert", "--out", "LIB", "--max-work", ""}, "is not a decimal number"},
                      UsageCase{"max_work_beyond_64_bits", {"convert", "--out", "LIB", "--max-work", "99999999999999999999"},
                                "is not a decimal number within 64 bits"},
                      UsageCase{"max_work_octal_looking_zero", {"convert", "--out", "LIB", "--max-work", "00"},
                                "--max-work 0 must be 1 or more"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CliConvertTest, FailuresNameTheFileAndExitNonZero) {
    TempDir dir;
    // The folder "missing" is never created. A path that cannot be opened ends in exit code 1,
    // unlike the usage errors above, which end in 2.
    mwtest::CliResult noLib = RunCli({"convert", "--out", dir.File("missing/x.lib"), "--points", OnePoint(dir)});
    EXPECT_EQ(noLib.code, 1);
    EXPECT_NE(noLib.err.find("cannot create the library " + dir.File("missing/x.lib")), std::string::npos)
        << noLib.err;
    EXPECT_NE(noLib.err.find("folder does not exist"), std::string::npos) << noLib.err;

    mwtest::CliResult noIdx =
        RunCli({"convert", "--out", dir.File("y.lib"), "--index", dir.File("missing/y.idx"), "--points", OnePoint(dir)});
    EXPECT_EQ(noIdx.code, 1);
    EXPECT_NE(noIdx.err.find("cannot open the index file " + dir.File("missing/y.idx") + ": the folder does not exist"),
              std::string::npos)
        << noIdx.err;
    // The library's own folder exists, so nothing but the index failure accounts for its absence.
    EXPECT_FALSE(mwtest::Exists(dir.File("y.lib"))) << "nothing saved after a failure";
}

#if !defined(_WIN32)
// A name that fits the file system while the temporary name beside it does
// not: the message says which name is too long.
TEST(CliConvertTest, AnOutputWhoseTemporaryNameIsTooLongSaysSo) {
    TempDir dir;
    // The file name has 246 + 4 = 250 characters, within the usual limit of 255. The temporary
    // name adds a dot in front and ".mwsymlib-" behind, which makes at least 261. The expected
    // text stops at that hyphen, so whatever follows it is left open.
    mwtest::CliResult r = RunCli({"convert", "--out", dir.File(std::string(246, 'b') + ".lib"), "--points", OnePoint(dir)});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the temporary name ." + std::string(246, 'b') + ".lib.mwsymlib-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is too long for it"), std::string::npos) << r.err;
}
#endif

TEST(CliConvertTest, IndexFileHeldByAConverterIsRefused) {
    TempDir dir;
    const std::string idx = dir.File("held.idx");
    mwtest::CStr lib(dir.File("holder.lib")), i(idx);
    // The holder must live until the command has run, since it is what keeps the index file in
    // use. It has a library of its own, so the two clash over the index alone, and --force does
    // not get past that. Declared after `dir`, it is destroyed before the folder is.
    CMarkweave holder(lib);
    ASSERT_EQ(holder.CreateIndexOfSym(i), 1);
    mwtest::CliResult r =
        RunCli({"convert", "--force", "--out", dir.File("z.lib"), "--index", idx, "--lib-id", "1", "--points", OnePoint(dir)});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(mwtest::Exists(dir.File("z.lib")));
    EXPECT_NE(r.err.find("another program holds it"), std::string::npos) << r.err;
}

// A device is no index file: it is refused before anything is written (a
// failed write to a real index file is in convert_safety_test).
TEST(CliConvertTest, DeviceAsIndexIsRefused) {
    const std::string full = mwtest::FullDevicePath();
    if (full.empty()) GTEST_SKIP() << "no full device here";
    TempDir dir;
    mwtest::CliResult r =
        RunCli({"convert", "--force", "--out", dir.File("w.lib"), "--index", full, "--lib-id", "3", "--points", OnePoint(dir)});
    // Code 2, not 1: the path is refused as a wrong argument, even with --force, rather than
    // reported as a failed write.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(full + " is not a plain file"), std::string::npos) << r.err;
    EXPECT_FALSE(mwtest::Exists(dir.File("w.lib")));
}

TEST(CliDumpTest, ReportsWhatIsNotALibrary) {
    TempDir dir;
    mwtest::WriteText(dir.File("text.lib"), "not a library");
    mwtest::CliResult r = RunCli({"dump", dir.File("text.lib")});
    EXPECT_EQ(r.code, 1);
    // Standard output stays empty on failure, so a script reading it never gets the start of a
    // JSON document.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not a symbol library"), std::string::npos) << r.err;

    mwtest::CliResult missing = RunCli({"dump", dir.File("none.lib")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.lib"), std::string::npos);
}

TEST(CliDumpTest, KeepsTheKeysScriptsRelyOn) {
    TempDir dir;
    const std::string lib = dir.File("k.lib");
    // The braces set every field to zero, which is where the expected "lReserved": 0 comes from.
    orvane::StoredSymbol s{};
    s.head.wKind = SYMKIND_PATTERN;
    s.head.nAnchorX = -3;
    s.head.nAnchorY = 4;
    s.head.lID = 12;
    std::snprintf(s.head.szName, sizeof s.head.szName, "12");
    orvane::StoredItem it{};
    it.header.byKind = SYMITEM_POLYGON;
    it.header.byWidthFlag = 1;
    it.header.byColorFlag = 0;
    it.header.byPartCount = 1;
    it.header.nWidth = 5;
    // Set by hand to match the two entries given to `points` below; change both together.
    it.header.nPointCount = 2;
    it.header.lColor = -1;
    it.points = {{1, 2}, {-1, -1}};
    s.items.push_back(it);
    mwtest::WriteBytes(lib, orvane::EncodeLibrary({s}));

    mwtest::CliResult r = RunCli({"dump", lib});
    ASSERT_EQ(r.code, 0) << r.err;
    // Both sides are parsed before they are compared, so spacing and the order of keys do not
    // matter. A key added, renamed or dropped does fail, and so does a changed number, such as 513
    // for the pattern kind or 3 for the polygon.
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"symbols": [{
        "wKind": 513, "nAnchorX": -3, "nAnchorY": 4, "lID": 12, "szName": "12",
        "items": [{"byKind": 3, "byWidthFlag": 1, "byColorFlag": 0, "byPartCount": 1, "nWidth": 5,
                   "nPointCount": 2, "lColor": -1, "lReserved": 0, "points": [[1, 2], [-1, -1]]}]}]})"));
}

// What -q and -v change beyond the table of every command's conventions
// (cli_conventions_test): render and export name every file they write with
// -v; lookup's -q leaves "not found" to the exit status, never an error.
TEST(CliQuietVerboseTest, VerboseNamesEveryFileAndQuietKeepsErrors) {
    TempDir dir;
    const std::string lib = dir.File("v.lib"), idx = dir.File("v.idx"), svg = dir.File("svg"), sld = dir.File("sld");
    ASSERT_EQ(RunCli({"convert", "-q", "-o", lib, "--index", idx, "--points", OnePoint(dir)}).code, 0);
    mwtest::MakeFolder(svg);
    mwtest::MakeFolder(sld);
    const mwtest::CliResult render = RunCli({"render", lib, "--svg", svg, "-v"});
    ASSERT_EQ(render.code, 0) << render.err;
    // The names of written files go to standard error, also with -v; standard output is left
    // empty.
    EXPECT_EQ(render.out, "");
    EXPECT_EQ(render.err, "markweave render: wrote " + svg + "/1.svg\nmarkweave render: wrote 1 SVG files to " + svg + "\n");
    const mwtest::CliResult exported = RunCli({"export", lib, "--sld", sld, "--verbose"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, "markweave export: wrote " + sld + "/1.sld and " + sld +
                                "/1.svg\nmarkweave export: wrote 1 SLD files and their SVG files to " + sld + "\n");

    // The index holds point 1 only, so 9 is a question without an answer.
    const mwtest::CliResult notFound = RunCli({"lookup", "-q", idx, "new", "point", "9"});
    EXPECT_EQ(notFound.code, 1);
    EXPECT_EQ(notFound.out, "");
    EXPECT_EQ(notFound.err, "");
    const mwtest::CliResult loud = RunCli({"lookup", idx, "new", "point", "9"});
    EXPECT_EQ(loud.err, "markweave lookup: not found (no such entry in the index file)\n");
    // A missing index file also ends in code 1, the same as "not found". Under -q, only the
    // message on standard error tells the two apart.
    const mwtest::CliResult missing = RunCli({"lookup", "-q", dir.File("none.idx"), "new", "point", "1"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open the index file"), std::string::npos) << missing.err;
    // A question not found writes no -o file; one found does.
    EXPECT_EQ(RunCli({"lookup", idx, "new", "point", "9", "-o", dir.File("a.txt")}).code, 1);
    EXPECT_FALSE(mwtest::Exists(dir.File("a.txt")));
    // The question before this one left a.txt unwritten, so the same path is still free and no
    // --force is needed.
    EXPECT_EQ(RunCli({"lookup", idx, "new", "point", "1", "-o", dir.File("a.txt")}).code, 0);
    EXPECT_EQ(mwtest::ReadText(dir.File("a.txt")), "1\n");
}

// -o of the data commands is an output like any other: never a file read.
TEST(CliDataOutputTest, TheFileIsNeverOneThatIsRead) {
    TempDir dir;
    const std::string lib = dir.File("d.lib"), idx = dir.File("d.idx"), old = OnePoint(dir);
    ASSERT_EQ(RunCli({"convert", "-q", "-o", lib, "--index", idx, "--points", old}).code, 0);
    // Taken before the runs, so that the checks at the end can show the inputs unchanged byte for
    // byte.
    const std::vector<uint8_t> libBefore = mwtest::ReadBytes(lib), oldBefore = mwtest::ReadBytes(old);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each row names its input again as the output and adds --force, so the refusal comes from the
    // two being the same file, not from the output already existing.
    for (const Case& c : {Case{{"dump", lib, "-o", lib, "--force"}, "is the same file as LIB"},
                          Case{{"inspect", "--points", old, "-o", old, "--force"}, "is the same file as --points"},
                          Case{{"lookup", idx, "libid", "-o", idx, "--force"}, "is the same file as IDX"}}) {
        const mwtest::CliResult r = RunCli(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(mwtest::ReadBytes(lib), libBefore);
    EXPECT_EQ(mwtest::ReadBytes(old), oldBefore);
    // There is no LibID trailer here because the convert above was given no --lib-id.
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n");
}

}  // namespace
