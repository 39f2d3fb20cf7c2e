// Outputs in proportion to the library: the library read one symbol at a
// time refuses what the whole-image reader refuses; export, render and dump
// write outputs bounded by a small multiple of the library's size, also for
// crafted libraries; --kinds, --ids and --split take and divide the symbols;
// the drawing's work limit refuses before anything is written; a large
// gallery is split into pages that hold every symbol once.
#include "support/TestSupport.h"

#include "orvane/LibFile.h"
#include "platform/LeftBehind.h"
#include "tools/markweave/LibraryWalk.h"
#include "tools/markweave/Outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Value-initialised, so header fields not set here are zero. The point count is taken from the
// vector and so agrees with it, up to the 32767 that its 16 bits can hold; a longer list would
// wrap.
orvane::StoredItem Item(uint8_t kind, int16_t width, std::vector<SYMPOINT> points) {
    orvane::StoredItem it{};
    it.header.byKind = kind;
    it.header.nWidth = width;
    it.header.lColor = 2;
    it.header.nPointCount = static_cast<int16_t>(points.size());
    it.points = std::move(points);
    return it;
}

// The symbol's name is its id in decimal, so id 7 is named "7". snprintf cuts what does not fit in
// szName and always ends it with a zero byte.
orvane::StoredSymbol Symbol(uint16_t wKind, int32_t id, std::vector<orvane::StoredItem> items) {
    orvane::StoredSymbol s{};
    s.head.wKind = wKind;
    s.head.lID = id;
    std::snprintf(s.head.szName, sizeof s.head.szName, "%d", static_cast<int>(id));
    s.items = std::move(items);
    return s;
}

// Two points, (x, y) and the one r to its right: Disc(0, 0, 100) gives (0, 0) and (100, 0). x + r
// is cast back to 16 bits and must not exceed 32767.
orvane::StoredItem Disc(int16_t x, int16_t y, int16_t r) {
    return Item(SYMITEM_DISC, 5, {{x, y}, {static_cast<int16_t>(x + r), y}});
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count as well: "aa"
    // is found twice in "aaa".
    for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
    return n;
}

// Elements nest and close, attributes are quoted: enough of XML's rules to
// catch a file cut short or two documents run together.
bool WellFormed(const std::string& x, std::string& why) {
    // The names of the elements not yet closed, innermost last. For "<a><b/></a>", a is pushed as
    // the one root, b closes itself and is not pushed, and </a> takes a off again, which leaves
    // the stack empty and one root.
    std::vector<std::string> open;
    size_t roots = 0;
    for (size_t k = x.find('<'); k != std::string::npos; k = x.find('<', k + 1)) {
        if (x.compare(k, 2, "<?") == 0 || x.compare(k, 2, "<!") == 0) continue;
        const size_t end = x.find('>', k);
        // The comma sets `why` and then yields false, so reason and result leave in one statement;
        // the other failures below do the same.
        if (end == std::string::npos) return why = "a tag without its end", false;
        std::string tag = x.substr(k + 1, end - k - 1);
        // The tag was cut at the first '>', so a bare one inside an attribute value ends it early
        // and leaves an odd number of quotes. To pass, such a character has to be written as an
        // entity.
        if (Count(tag, "\"") % 2 != 0) return why = "an attribute without its closing quote: " + tag, false;
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) return why = "</" + tag.substr(1) + "> closes nothing", false;
            open.pop_back();
            continue;
        }
        // An element that opens while none is open is a root. Two documents run together count
        // two, and a file without elements counts none; both fail the check at the end.
        if (open.empty()) ++roots;
        const bool empty = tag.back() == '/';
        const std::string name = tag.substr(0, tag.find_first_of(" /"));
        if (!empty) open.push_back(name);
    }
    if (!open.empty()) return why = "<" + open.back() + "> is not closed", false;
    if (roots != 1) return why = std::to_string(roots) + " root elements", false;
    return true;
}

uint64_t FolderBytes(const std::string& dir) {
    uint64_t n = 0;
    // Looks at the folder's own entries and not below them, so outputs to be counted must lie
    // directly in it.
    for (const auto& e : std::filesystem::directory_iterator(PathOf(dir))) n += e.file_size();
    return n;
}

// ---- The library read one symbol at a time ----

std::vector<uint8_t> WithChecksum(std::vector<uint8_t> image) {
    // The last four bytes hold the checksum of everything before them. A case that changes a field
    // calls this afterwards, so that the readers get past the checksum and must judge the field
    // itself. The image needs at least those four bytes.
    const uint32_t crc = orvane::Crc32(image.data(), image.size() - 4);
    orvane::Store32(image.data() + image.size() - 4, crc);
    return image;
}

TEST(LibraryReaderTest, RefusesWhatTheWholeImageReaderRefusesWithTheSameReason) {
    const std::vector<orvane::StoredSymbol> two = {
        Symbol(SYMKIND_POINT, 7, {Disc(0, 0, 100)}),
        Symbol(SYMKIND_PATTERN, 8, {Item(SYMITEM_POLYLINE, 10, {{0, 0}, {-1, -1}, {5, 5}})})};
    const std::vector<uint8_t> good = orvane::EncodeLibrary(two);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {{"Good", good}};
    {
        auto b = good;
        b[0] = 'X';
        cases.emplace_back("NoMagic", b);
    }
    cases.emplace_back("TooShort", std::vector<uint8_t>(good.begin(), good.begin() + 12));
    {
        auto b = good;
        // One flipped bit and no new checksum: the stored one no longer fits, and that mismatch is
        // what the case is about.
        b[20] ^= 1;
        cases.emplace_back("Checksum", b);
    }
    {
        auto b = good;
        b[8] = 2;
        cases.emplace_back("Version", WithChecksum(b));
    }
    {
        auto b = good;
        // The number of symbols stands at byte 12. The image holds two, so 1000 and 3 claim more
        // than is there, while 1 leaves the second symbol's bytes unclaimed before the checksum.
        orvane::Store32(b.data() + 12, 1000);
        cases.emplace_back("CountTooLarge", WithChecksum(b));
    }
    {
        auto b = good;
        orvane::Store32(b.data() + 12, 3);
        cases.emplace_back("OneSymbolMoreThanThere", WithChecksum(b));
    }
    {
        auto b = good;
        orvane::Store32(b.data() + 12, 1);
        cases.emplace_back("Trailing", WithChecksum(b));
    }
    {
        auto b = good;
        // The file's header takes 16 bytes, and the item count stands 80 bytes into a symbol, here
        // at byte 96. The items follow the four bytes of that count, which gives the 84 in the
        // next case; its point count lies 6 bytes into the first item, at byte 106.
        orvane::Store32(b.data() + 16 + 80, 5000);  // the first symbol's item count
        cases.emplace_back("ItemsClaimed", WithChecksum(b));
    }
    {
        auto b = good;
        orvane::Store16(b.data() + 16 + 84 + 6, 30000);  // the first item's point count
        cases.emplace_back("PointsClaimed", WithChecksum(b));
    }
    {
        auto same = two;
        // Encoded anew and not patched, so the checksum is right and the repeated id is the only
        // thing to object to.
        same[1].head.lID = 7;
        cases.emplace_back("DuplicateId", orvane::EncodeLibrary(same));
    }
    TempDir dir;
    for (const auto& [name, image] : cases) {
        const std::string path = dir.File(std::string(name) + ".lib");
        WriteBytes(path, image);
        std::vector<orvane::StoredSymbol> whole;
        std::string wholeError;
        const bool wholeOk = orvane::DecodeLibrary(image.data(), image.size(), whole, wholeError);
        orvane::LibraryReader reader;
        std::string error;
        // Open has to give the whole verdict by itself. Damage in the last symbol must be found
        // here and not later in Next, because a command could by then have written part of its
        // output.
        const bool ok = reader.Open(path, error);
        EXPECT_EQ(ok, wholeOk) << name << ": " << error;
        // Compared for accepted images too, so neither reader may leave a message behind when it
        // succeeds.
        EXPECT_EQ(error, wholeError) << name;
        if (!ok) continue;
        for (int pass = 0; pass < 2; ++pass) {  // and again after Rewind
            std::vector<orvane::StoredSymbol> one;
            orvane::StoredSymbol sym;
            while (reader.Next(sym, error)) one.push_back(sym);
            EXPECT_EQ(error, "") << name;
            // Encoding the symbols that came one by one must give the file back byte for byte,
            // which covers their order, their number and each stored field at once.
            EXPECT_EQ(orvane::EncodeLibrary(one), image) << name;
            reader.Rewind();
        }
    }
}

// ---- Outputs in proportion ----

struct CraftedCase {
    const char* name;
    std::vector<orvane::StoredSymbol> symbols;
};

std::vector<CraftedCase> Crafted() {
    std::vector<CraftedCase> cases;
    // One pattern of 40001 items, each crossing the cell's corner.
    std::vector<orvane::StoredItem> many;
    // The centre moves from x = 0 to x = 199 and the radius is 300, so each disc reaches over the
    // corner at (0, 0).
    for (int k = 0; k < 40001; ++k) many.push_back(Disc(static_cast<int16_t>(k % 200), 0, 300));
    cases.push_back({"ManyItems", {Symbol(SYMKIND_PATTERN, 1, std::move(many))}});
    // A pattern record that spans the 16-bit range: 64 cells of copies.
    std::vector<orvane::StoredItem> span;
    // The second corner moves up by 600 for each item, so that the polygons differ. For k = 99 it
    // is at -32768 + 59400 = 26632, still within 16 bits.
    for (int k = 0; k < 100; ++k)
        span.push_back(Item(SYMITEM_POLYGON, 0,
                            {{-32768, -32768}, {32767, static_cast<int16_t>(-32768 + 600 * k)}, {0, 32767}, {-1, -1}}));
    cases.push_back({"Spanning", {Symbol(SYMKIND_PATTERN, 1, std::move(span))}});
    // Many small symbols of every kind.
    std::vector<orvane::StoredSymbol> small;
    // The kinds take turns and the ids run from 0 to 2999, so id 0 is among them.
    for (int k = 0; k < 3000; ++k)
        small.push_back(Symbol(k % 3 == 0 ? SYMKIND_POINT : k % 3 == 1 ? SYMKIND_PATTERN : SYMKIND_LINESTYLE, k,
                               {Disc(static_cast<int16_t>(k % 10000), 5000, 800)}));
    cases.push_back({"ManySymbols", std::move(small)});
    return cases;
}

// The outputs of each command, in bytes, as a multiple of the library's:
// text of a drawing is larger than its binary points (and base64 adds a
// third), a copy is one <use>, and a symbol's box and layer are a few
// hundred bytes that a symbol of one item does not outweigh.
TEST(OutputsInProportionTest, EachOutputIsASmallMultipleOfItsLibrary) {
    struct Bound {
        const char* what;
        double most;  // output bytes per library byte, beyond 64 KB
    };
    for (const CraftedCase& c : Crafted()) {
        TempDir dir;
        const std::string lib = dir.File("c.lib");
        WriteBytes(lib, orvane::EncodeLibrary(c.symbols));
        const double size = static_cast<double>(ReadBytes(lib).size());
        MakeFolder(dir.File("sld"));
        MakeFolder(dir.File("svg"));
        ASSERT_EQ(RunCli({"export", lib, "-o", dir.File("s.xml"), "--sld", dir.File("sld")}).code, 0) << c.name;
        ASSERT_EQ(RunCli({"render", lib, "-o", dir.File("g.html")}).code, 0) << c.name;
        ASSERT_EQ(RunCli({"render", lib, "--svg", dir.File("svg")}).code, 0) << c.name;
        ASSERT_EQ(RunCli({"dump", lib, "-o", dir.File("d.json")}).code, 0) << c.name;
        // A gallery of many symbols is split into pages beside g.html, as the 3000 of ManySymbols
        // are, so g.html alone would leave out most of the output. The sum takes each .html file
        // in the folder; the drawings in the subfolders are not visited.
        uint64_t page = 0;
        for (const auto& e : std::filesystem::directory_iterator(PathOf(dir.File(""))))
            if (e.path().extension() == ".html") page += e.file_size();
        const std::pair<Bound, uint64_t> outputs[] = {
            {{"export --qgis", 20}, ReadBytes(dir.File("s.xml")).size()},
            {{"export --sld", 20}, FolderBytes(dir.File("sld"))},
            {{"render", 20}, page},
            {{"render --svg", 20}, FolderBytes(dir.File("svg"))},
            {{"dump", 12}, ReadBytes(dir.File("d.json")).size()},
        };
        for (const auto& [bound, bytes] : outputs) {
            // The first 64 KB are free, since text that does not grow with the symbols would weigh
            // heavily against a small library. With a bound of 20, a library of 10000 bytes may
            // give 65536 + 200000 = 265536 bytes. An output below 64 KB makes the ratio negative
            // and passes.
            const double ratio = (static_cast<double>(bytes) - 65536) / size;
            EXPECT_LE(ratio, bound.most) << c.name << ", " << bound.what << ": " << bytes << " bytes of output for "
                                         << size << " of library";
            // The ratio printed is the plain one, without the 64 KB taken off, so it can lie above
            // the bound in a test that passes.
            std::printf("%-12s %-14s library %9.0f bytes, output %10llu bytes (%.2f x)\n", c.name, bound.what, size,
                        static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / size);
        }
    }
}

// ---- Selection, split and the work limit ----

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<orvane::StoredSymbol> s;
        // Ids 1 to 3 are points, 4 to 6 patterns and 7 to 9 line styles. The expected sets in the
        // tests below rest on this division.
        for (int k = 1; k <= 9; ++k)
            s.push_back(Symbol(k <= 3 ? SYMKIND_POINT : k <= 6 ? SYMKIND_PATTERN : SYMKIND_LINESTYLE, k,
                               {Disc(5000, 5000, 500)}));
        WriteBytes(lib, orvane::EncodeLibrary(s));
    }
    // Must be declared before `lib` and `style`: members are initialised in this order, and both
    // take their paths from it.
    TempDir dir;
    const std::string lib = dir.File("t.lib"), style = dir.File("style.xml");

    // The ids of the style file's symbols (not of the symbols inside their
    // layers): the number that ends each name.
    std::set<std::string> NamesIn(const std::string& path) {
        std::set<std::string> names;
        const std::string x = ReadText(path);
        // The line break and exactly four spaces pick the outer symbols by their indentation. The
        // lazy part before the digits lets the group take the whole number at the end of the name,
        // and stoi then drops its padding: "0007" gives "7".
        const std::regex re("\n    <symbol type=\"[a-z]+\" name=\"[^\"]*?([0-9]+)\"");
        // The iterator refers to `x` and `re` and does not copy them, so both must be named
        // objects that outlive the loop.
        for (auto it = std::sregex_iterator(x.begin(), x.end(), re); it != std::sregex_iterator(); ++it)
            names.insert(std::to_string(std::stoi((*it)[1])));
        return names;
    }
};

TEST_F(SelectionTest, KindsAndIdsTakeTheSymbolsAndSplitWritesOneImportableFileForEach) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::set<std::string>> files;  // name beside style.xml: symbols in it
    };
    // Selections given together must both hold: "-5-2" runs from -5 to 2, and with points that
    // leaves 1 and 2. A kind without a selected symbol gets no file, as lines do for ids 2 to 4.
    // With both split options the numbers start again at 1 for each kind.
    const Case cases[] = {
        {{"--kinds", "patterns"}, {{"style.xml", {"4", "5", "6"}}}},
        {{"--kinds", "lines,points"}, {{"style.xml", {"1", "2", "3", "7", "8", "9"}}}},
        {{"--ids", "3-7"}, {{"style.xml", {"3", "4", "5", "6", "7"}}}},
        {{"--ids", "5"}, {{"style.xml", {"5"}}}},
        {{"--ids", "-5-2", "--kinds", "points"}, {{"style.xml", {"1", "2"}}}},
        {{"--split", "kind"},
         {{"style-points.xml", {"1", "2", "3"}}, {"style-patterns.xml", {"4", "5", "6"}},
          {"style-lines.xml", {"7", "8", "9"}}}},
        {{"--split", "kind", "--ids", "2-4"}, {{"style-points.xml", {"2", "3"}}, {"style-patterns.xml", {"4"}}}},
        // At most N symbols a file, in library order; every file numbered.
        {{"--split-size", "4"},
         {{"style-1.xml", {"1", "2", "3", "4"}}, {"style-2.xml", {"5", "6", "7", "8"}}, {"style-3.xml", {"9"}}}},
        {{"--split-size", "9"}, {{"style-1.xml", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}}}},
        {{"--split-size", "2", "--split", "kind"},
         {{"style-points-1.xml", {"1", "2"}}, {"style-points-2.xml", {"3"}}, {"style-patterns-1.xml", {"4", "5"}},
          {"style-patterns-2.xml", {"6"}}, {"style-lines-1.xml", {"7", "8"}}, {"style-lines-2.xml", {"9"}}}},
        {{"--split-size", "2", "--ids", "3-5"}, {{"style-1.xml", {"3", "4"}}, {"style-2.xml", {"5"}}}},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty folder, because the files found there are compared with
        // the expected names as a whole; one left by the case before would fail it.
        std::filesystem::remove_all(PathOf(dir.File("out")));
        MakeFolder(dir.File("out"));
        const std::string out = dir.File("out/style.xml");
        std::vector<std::string> args = {"export", lib, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::set<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(PathOf(dir.File("out"))))
            written.insert(e.path().filename().string());
        std::set<std::string> want;
        for (const auto& [name, symbols] : c.files) {
            want.insert(name);
            const std::string path = dir.File("out/" + name);
            EXPECT_EQ(NamesIn(path), symbols) << name << " of " << c.args[0] << " " << c.args[1];
            std::string why;
            EXPECT_TRUE(WellFormed(ReadText(path), why)) << name << ": " << why;
        }
        // Equality also rules out extra files: a split export must not write style.xml beside its
        // parts.
        EXPECT_EQ(written, want) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(SelectionTest, BadSelectionsAndSplitsAreUsageErrors) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--kinds", "points,circles"}, "'circles' is not one of points, patterns, lines, other"},
        {{"--kinds", ""}, "is not one of"},
        {{"--ids", "7-3"}, "is not FROM-TO"},
        {{"--ids", "a-3"}, "is not FROM-TO"},
        {{"--ids", "1-99999999999"}, "is not FROM-TO"},
        {{"--split", "colour"}, "--split"},
        {{"--split", "source"}, "--split source needs --index"},
        {{"--split-size", "0"}, "--split-size '0' is not a whole number of symbols above 0"},
        {{"--split-size", "2x"}, "is not a whole number of symbols above 0"},
        {{"--split-size", "99999999999"}, "is not a whole number of symbols above 0"},
    };
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> args = {"export", lib, "-o", style};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, 2) << extra[0] << " " << extra[1];
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(style));
    }
    // Both split options divide the style file given with -o. With --sld alone there is nothing
    // for them to divide, and the command refuses them where it could have ignored them.
    const CliResult noOut = RunCli({"export", lib, "--sld", dir.File(""), "--split", "kind"});
    EXPECT_EQ(noOut.code, 2);
    EXPECT_NE(noOut.err.find("--split divides the QGIS style file"), std::string::npos) << noOut.err;
    const CliResult noOutSize = RunCli({"export", lib, "--sld", dir.File(""), "--split-size", "3"});
    EXPECT_EQ(noOutSize.code, 2);
    EXPECT_NE(noOutSize.err.find("--split-size divides the QGIS style file"), std::string::npos) << noOutSize.err;
}

// Enough parts for two digits: the numbers are padded, so that the files'
// names sort as they were written, and the symbols' names within and across
// them in id order; each symbol is in exactly one file, each file within
// the bound and whole.
TEST(SplitSizeTest, PartsNumberedSoThatTheyAndTheNamesSortInLibraryOrder) {
    TempDir dir;
    std::vector<orvane::StoredSymbol> s;
    // 23 symbols at two a file make 12 files, the last with a single symbol. The ids are multiples
    // of 7 up to 161, so they have one, two and three digits, and their names sort by id only if
    // they are padded.
    for (int k = 1; k <= 23; ++k) s.push_back(Symbol(SYMKIND_POINT, k * 7, {Disc(5000, 5000, 500)}));
    WriteBytes(dir.File("t.lib"), orvane::EncodeLibrary(s));
    MakeFolder(dir.File("out"));
    const CliResult r = RunCli({"export", dir.File("t.lib"), "-o", dir.File("out/s.xml"), "--split-size", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(PathOf(dir.File("out"))))
        files.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorting by name makes the order of `files` the very
    // thing under test.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 12u);
    EXPECT_EQ(files.front(), "s-01.xml");
    EXPECT_EQ(files.back(), "s-12.xml");
    std::vector<std::string> names;  // in the order of the sorted files
    const std::regex re("\n    <symbol type=\"marker\" name=\"([^\"]*)\"");
    for (const std::string& f : files) {
        const std::string x = ReadText(dir.File("out/" + f));
        std::string why;
        EXPECT_TRUE(WellFormed(x, why)) << f << ": " << why;
        size_t inFile = 0;
        for (auto it = std::sregex_iterator(x.begin(), x.end(), re); it != std::sregex_iterator(); ++it, ++inFile)
            names.push_back((*it)[1]);
        EXPECT_LE(inFile, 2u) << f;
        EXPECT_GE(inFile, 1u) << f;
    }
    ASSERT_EQ(names.size(), 23u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 23u) << "each symbol once";
    EXPECT_EQ(names.front(), "t-points-0007");
    EXPECT_EQ(names.back(), "t-points-0161");
}

TEST(NamedByIdTest, TheIdAsWrittenAndTheSuffix) {
    // A name counts only in the exact form in which the id is printed. "07", "-0" and "+7" would
    // parse to ids in the list but are refused, and 2147483648, one above the largest id, must not
    // wrap round to the smallest, which is in the list.
    const std::vector<int32_t> ids = {INT32_MIN, -5, 0, 7, 12, INT32_MAX};
    const std::pair<const char*, bool> cases[] = {
        {"7.svg", true},           {"12.svg", true},        {"0.svg", true},
        {"-5.svg", true},          {"-2147483648.svg", true}, {"2147483647.svg", true},
        {"8.svg", false},          {"07.svg", false},       {"-0.svg", false},
        {"+7.svg", false},         {"7.sld", false},        {"7.svg.svg", false},
        {".svg", false},           {"-.svg", false},        {"2147483648.svg", false},
        {"12345678901234.svg", false}, {"7", false},        {"x7.svg", false},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(NamedById(name, ids, ".svg"), want) << name;
}

// A per-symbol output clears, with one look at its folder, what killed
// runs left for the files it writes, and nothing else: files left for
// other ids, for names that only look like an id's, or by another marker
// stay. An output that is a link has what was left for it beside the file
// it leads to.
TEST_F(SelectionTest, PerSymbolFilesClearWhatKilledRunsLeftForThemAndNothingElse) {
    for (const bool sld : {true, false}) {
        const std::string out = dir.File(sld ? "sld" : "svg");
        std::filesystem::remove_all(PathOf(out));
        MakeFolder(out);
        MakeFolder(dir.File("elsewhere"));
        std::vector<std::string> left = {LeftBehindPath(out + "/3.svg", mwfs::kTempMarker),
                                         LeftBehindPath(out + "/9.svg", mwfs::kTempMarker)};
        // Only for export, which writes .sld files; render --svg does not, and would have no
        // reason to clear this one.
        if (sld) left.push_back(LeftBehindPath(out + "/4.sld", mwfs::kTempMarker));
        // Each differs from a cleared file in one respect: 10 is not an id of the library, "03" is
        // not how 3 is written, .png is not a suffix of these outputs, and the last two do not
        // carry the temporary files' marker.
        const std::vector<std::string> kept = {LeftBehindPath(out + "/10.svg", mwfs::kTempMarker),
                                               LeftBehindPath(out + "/03.svg", mwfs::kTempMarker),
                                               LeftBehindPath(out + "/3.png", mwfs::kTempMarker),
                                               LeftBehindPath(out + "/3.svg", mwfs::kBackupMarker),
                                               out + "/.3.svg.mw-notes"};
        for (const std::string& path : left) WriteText(path, "killed");
        for (const std::string& path : kept) WriteText(path, "kept");
        // 5.svg leads elsewhere: what was left for it lies there.
        std::error_code linkError;
        // The overload with an error code does not throw where links cannot be made; the checks on
        // the link are then left out and the rest still runs. The target need not exist yet, and
        // is written below.
        std::filesystem::create_symlink(PathOf(dir.File("elsewhere/five.svg")), PathOf(out + "/5.svg"), linkError);
        const bool linked = !linkError;
        const std::string leftForLink = LeftBehindPath(dir.File("elsewhere/five.svg"), mwfs::kTempMarker);
        if (linked) WriteText(leftForLink, "killed"), WriteText(dir.File("elsewhere/five.svg"), "old");
        const CliResult r = sld ? RunCli({"export", lib, "--sld", out, "--force"})
                                : RunCli({"render", lib, "--svg", out, "--force"});
        ASSERT_EQ(r.code, 0) << r.err;
        for (const std::string& path : left) EXPECT_FALSE(Exists(path)) << path;
        for (const std::string& path : kept) EXPECT_EQ(ReadText(path), "kept") << path;
        if (linked) {
            EXPECT_FALSE(Exists(leftForLink));
            EXPECT_EQ(ReadText(dir.File("elsewhere/five.svg")).rfind("<?xml", 0), 0u) << "written through the link";
        }
        EXPECT_EQ(ReadText(out + "/9.svg").rfind("<?xml", 0), 0u);
        // The second pass plants its own target and leftover, so those of the first must not be
        // there to answer for it.
        std::filesystem::remove_all(PathOf(dir.File("elsewhere")));
    }
}

TEST_F(SelectionTest, ADrawingOverTheWorkLimitIsRefusedWithItsFiguresBeforeAnythingIsWritten) {
    MakeFolder(dir.File("sld"));
    // Nine symbols of one disc: 16 + 16 + 2 * 4 units each, drawn once for
    // the style file and once for the SLD files.
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"export", lib, "-o", style, "--sld", dir.File("sld"), "--max-work", "700"},
          std::vector<std::string>{"render", lib, "-o", dir.File("g.html"), "--max-work", "300"}}) {
        // 40 units for each of nine symbols make 360. The export draws twice and needs 720 against
        // 700; the gallery draws once and needs 360 against 300.
        const CliResult r = RunCli(cmd);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("the library's drawing needs "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("more than the limit of "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    }
    // The same command can be given again for its exact message because the refused one left
    // nothing behind.
    EXPECT_EQ(RunCli({"export", lib, "-o", style, "--sld", dir.File("sld"), "--max-work", "700"}).err,
              "markweave export: the library's drawing needs 720 work units, more than the limit of 700; nothing was "
              "written (select fewer symbols with --kinds or --ids, or give --max-work)\n");
    EXPECT_FALSE(Exists(style));
    EXPECT_FALSE(Exists(dir.File("g.html")));
    EXPECT_TRUE(std::filesystem::is_empty(PathOf(dir.File("sld"))));
    // Within it: written.
    EXPECT_EQ(RunCli({"export", lib, "-o", style, "--max-work", "360"}).code, 0);
}

// ---- The gallery's pages ----

TEST(RenderPagesTest, ALargeGalleryIsAnIndexPageAndPagesThatHoldEverySymbolOnce) {
    TempDir dir;
    std::vector<orvane::StoredSymbol> s;
    // Ids run from 10 to 2509, so an id is never the symbol's position, and a page that mixed up
    // the two would show. The first 1200 are points and the rest patterns.
    for (int k = 0; k < 2500; ++k)
        s.push_back(Symbol(k < 1200 ? SYMKIND_POINT : SYMKIND_PATTERN, 10 + k, {Disc(100, 100, 50)}));
    const std::string lib = dir.File("big.lib");
    WriteBytes(lib, orvane::EncodeLibrary(s));
    const CliResult r = RunCli({"render", lib, "-o", dir.File("g.html")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "markweave render: wrote the gallery of 2500 symbols to " + dir.File("g.html") +
                         " and 3 pages beside it (g-1.html to g-3.html)\n");
    const std::string index = ReadText(dir.File("g.html"));
    std::map<int, int> seen;  // id: pages that hold it
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "g-" + std::to_string(k) + ".html";
        EXPECT_EQ(Count(index, "<a href=\"" + name + "\">"), 1u) << name;
        const std::string page = ReadText(dir.File(name));
        EXPECT_NE(page.find("<a href=\"g.html\">index</a>"), std::string::npos) << name;
        const std::regex re("<figure id=\"id-(-?[0-9]+)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
            ++seen[std::stoi((*it)[1])];
        // Pages hold up to 1000 symbols: 2500 fill two and leave 500 for the third.
        EXPECT_EQ(Count(page, "<figure "), k < 3 ? 1000u : 500u) << name;
    }
    EXPECT_FALSE(Exists(dir.File("g-4.html")));
    EXPECT_EQ(Count(index, "<figure "), 0u);
    // The index's row for the first page: ids 10 to 1009, 1000 symbols, all of them points because
    // the kind changes only after 1200, and 0 in the next column.
    EXPECT_NE(index.find("<td>10 – 1009</td><td>1000</td><td>1000</td><td>0</td>"), std::string::npos) << index;
    ASSERT_EQ(seen.size(), 2500u);
    // Together with the 2500 distinct ids, this shows that no symbol is left out and none is on
    // two pages.
    for (const auto& [id, pages] : seen) EXPECT_EQ(pages, 1) << id;
    // Taken down to 2000 by --ids: one page again, as for a small library.
    const CliResult one = RunCli({"render", lib, "-o", dir.File("one.html"), "--ids", "10-2009"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(Count(ReadText(dir.File("one.html")), "<figure "), 2000u);
    EXPECT_FALSE(Exists(dir.File("one-1.html")));
}

}  // namespace

namespace {

// ---- Progress ----

TEST(ProgressTest, DrawnOnOneLineAndClearedOnlyWhenShown) {
    std::ostringstream shown, hidden;
    {
        // Both live in an inner block because the line is cleared when a Progress is destroyed;
        // the text is read only after that.
        Progress p(shown, "markweave export", 3, true);
        Progress q(hidden, "markweave export", 3, false);
        for (int k = 0; k < 3; ++k) p.Step(), q.Step();
    }
    // The first step and the last are drawn whatever the time between.
    const std::string s = shown.str();
    EXPECT_EQ(s.rfind("\rmarkweave export: symbol 1 of 3", 0), 0u) << s;
    EXPECT_NE(s.find("\rmarkweave export: symbol 3 of 3"), std::string::npos) << s;
    // The clearing sequence is four characters long: the carriage return, the escape character,
    // "[" and "K".
    EXPECT_EQ(s.substr(s.size() - 4), "\r\x1b[K") << "cleared at the end";
    EXPECT_EQ(s.find('\n'), std::string::npos);
    EXPECT_EQ(hidden.str(), "");
    // A stream that is not the process's standard error never shows it, nor
    // does -q.
    EXPECT_FALSE(ShowsProgress(shown, false));
    EXPECT_FALSE(ShowsProgress(std::cerr, true));
}

}  // namespace
