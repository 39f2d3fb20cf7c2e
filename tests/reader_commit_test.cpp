// Readers of a library and its index file while a migration replaces the
// pair (converter/Commit.h, ReadCommittedPair): a thread converts again and
// again, alternating two migrations of the same old files in another order
// (so that each library goes with its own index file only), while readers
// run beside it. Every reader that exits 0 wrote what one of the two whole
// pairs gives, never what a library with the other's index file gives; and
// no convert fails because of a reader.
#include "platform/Files.h"
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace mwtest;

namespace {

SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

struct Pairs {
    TempDir dir;
    std::string lib = dir.File("m.lib"), idx = dir.File("m.idx");
    std::string points = dir.File("p.sym"), patterns = dir.File("q.pat");

    Pairs() {
        WriteSubgraphFile(points, SgFileOf(false, {Area(1, 1), Area(2, 1), Area(3, 2)}));
        WriteSubgraphFile(patterns, SgFileOf(true, {Area(0.5f, 0.5f), Area(0.25f, 1)}));
    }
    // The two migrations: points first, or patterns first.
    std::vector<std::string> Convert(bool pointsFirst) const {
        std::vector<std::string> args = {"convert", "--force", "--quiet", "--out", lib, "--index", idx};
        const std::vector<std::string> p = {"--points", points}, q = {"--patterns", patterns};
        for (const auto* part : pointsFirst ? std::vector{&p, &q} : std::vector{&q, &p})
            args.insert(args.end(), part->begin(), part->end());
        return args;
    }
};

struct ReaderCase {
    const char* name;
    // The reader's arguments; OUT stands for its output file.
    std::vector<std::string> (*args)(const Pairs&, const std::string& out);
};

class ReaderDuringCommitTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderDuringCommitTest, AnswersOnlyFromAWholePair) {
    Pairs p;
    const ReaderCase& c = GetParam();
    const std::string out = p.dir.File("out");
    // What the reader gives for each whole pair, and for each library with
    // the other's index file.
    std::set<std::string> whole;
    std::vector<uint8_t> libs[2], idxs[2];
    for (const bool pointsFirst : {true, false}) {
        const CliResult r = RunCli(p.Convert(pointsFirst));
        ASSERT_EQ(r.code, 0) << r.err;
        libs[pointsFirst] = ReadBytes(p.lib);
        idxs[pointsFirst] = ReadBytes(p.idx);
        const CliResult read = RunCli(c.args(p, out));
        ASSERT_EQ(read.code, 0) << read.err;
        whole.insert(ReadText(out));
    }
    ASSERT_EQ(whole.size(), 2u) << "the two pairs read the same";
    std::set<std::string> mixed;
    for (const int l : {0, 1}) {
        WriteBytes(p.lib, libs[l]);
        WriteBytes(p.idx, idxs[1 - l]);
        if (RunCli(c.args(p, out)).code == 0) mixed.insert(ReadText(out));
    }
    for (const std::string& m : mixed) ASSERT_EQ(whole.count(m), 0u) << "a mixed pair reads as a whole one";
    ASSERT_EQ(RunCli(p.Convert(true)).code, 0);

    constexpr int kConverts = 150;
    std::atomic<bool> done{false};
    std::vector<std::string> convertFailures;
    std::thread converter([&] {
        for (int i = 0; i < kConverts; ++i) {
            const CliResult r = RunCli(p.Convert(i % 2 == 1));
            if (r.code != 0) convertFailures.push_back(r.err);
        }
        done = true;
    });
    int reads = 0, answered = 0, refused = 0;
    std::vector<std::string> wrong;
    for (; reads < 5000 && (!done || reads < 20); ++reads) {
        const std::string mine = out + std::to_string(reads % 2);
        const CliResult r = RunCli(c.args(p, mine));
        if (r.code != 0) {
            ++refused;
            continue;
        }
        ++answered;
        const std::string text = ReadText(mine);
        if (whole.count(text) == 0) wrong.push_back(mixed.count(text) ? "a mixed pair" : "neither pair: " + r.err);
    }
    converter.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << answered << " answers with exit 0 came from "
                               << (wrong.empty() ? "" : wrong.front());
    EXPECT_TRUE(convertFailures.empty()) << convertFailures.size() << " of " << kConverts
                                         << " converts failed beside readers: "
                                         << (convertFailures.empty() ? "" : convertFailures.front());
    RecordProperty("reads", reads);
    RecordProperty("refused", refused);
}

// A reader (lookup, render) holds the index file shared while it reads it:
// a convert replaces it all the same, and the reader goes on reading the
// file it has.
TEST(ReaderDuringCommitTest, AReadersHoldOnTheIndexFileFailsNoConvert) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows replaces no file that is open; the rename is tried again for 1.5 s (docs/files.md)";
#endif
    Pairs p;
    ASSERT_EQ(RunCli(p.Convert(true)).code, 0);
    const std::vector<uint8_t> earlier = ReadBytes(p.idx);
    mwfs::Result<mwfs::File> reader = mwfs::OpenForReading(p.idx, mwfs::Hold::Shared);
    ASSERT_TRUE(reader) << reader.Reason();
    const CliResult r = RunCli(p.Convert(false));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadBytes(p.idx), earlier);
    std::vector<uint8_t> held(earlier.size() + 1);
    const mwfs::Result<size_t> got = reader->ReadFullAt(0, held.data(), held.size());
    ASSERT_TRUE(got) << got.Reason();
    held.resize(*got);
    EXPECT_EQ(held, earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderDuringCommitTest,
    ::testing::Values(ReaderCase{"ExportQgis",
                                 [](const Pairs& p, const std::string& out) {
                                     return std::vector<std::string>{"export", "--quiet", "--force", p.lib, "--index", p.idx,
                                                                     "--points", p.points, "--patterns", p.patterns,
                                                                     "-o", out};
                                 }},
                      ReaderCase{"Render",
                                 [](const Pairs& p, const std::string& out) {
                                     return std::vector<std::string>{"render", "--quiet", "--force", p.lib, "--index", p.idx,
                                                                     "--points", p.points, "--patterns", p.patterns,
                                                                     "-o", out};
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
