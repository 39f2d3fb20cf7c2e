// Index lines kept back (MarkweaveSetIndexBuffer): the file ends with the
// same bytes as when every line is written at once, whichever call writes
// the lines kept back; until then they are not in the file; a failed block
// write is thrown from the call that wrote it.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "platform/Faults.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// The size of a file that the converter holds (which, on Windows, no one
// else may open to read).
uint64_t SizeOf(const std::string& path) { return std::filesystem::file_size(PathOf(path)); }

struct Case {
    const char* name;
    // What writes the lines kept back, after the conversion.
    std::function<void(CMarkweave&, const std::string& secondIndex)> flush;
    bool trailer;  // the file ends with the trailer
};

class IndexBufferTest : public ::testing::TestWithParam<Case> {};

TEST_P(IndexBufferTest, EndsWithTheBytesOfLineByLineWrites) {
    TempDir dir;
    const std::string points = dir.File("p.sym");
    WriteSubgraphFile(points, GenerateSubgraphFile(false, 300, 4, 9));
    auto run = [&](bool buffer, const std::string& name) {
        const std::string idx = dir.File(name + ".idx");
        {
            CStr lib(dir.File(name + ".lib")), i(idx), p(points);
            CMarkweave conv(lib);
            EXPECT_EQ(conv.CreateIndexOfSym(i), 1);
            EXPECT_EQ(MarkweaveSetIndexBuffer(&conv, buffer ? 1 : 0), 0);
            EXPECT_EQ(conv.Markweave(p), 1);
            if (buffer) {
                EXPECT_EQ(SizeOf(idx), 0u) << "300 short lines stay within one block";
            }
            GetParam().flush(conv, dir.File(name + "-second.idx"));
            if (GetParam().trailer) conv.SaveNewLibID(2);
        }
        return ReadBytes(idx);
    };
    const std::vector<uint8_t> direct = run(false, "direct");
    ASSERT_FALSE(direct.empty());
    EXPECT_TRUE(run(true, "kept") == direct);
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, IndexBufferTest,
    ::testing::Values(Case{"FlushIndex", [](CMarkweave& c, const std::string&) { MarkweaveFlushIndex(&c); }, false},
                      Case{"Trailer", [](CMarkweave&, const std::string&) {}, true},
                      Case{"TurnedOff", [](CMarkweave& c, const std::string&) { MarkweaveSetIndexBuffer(&c, 0); },
                           false},
                      Case{"SecondIndexFile",
                           [](CMarkweave& c, const std::string& second) {
                               CStr s(second);
                               EXPECT_EQ(c.CreateIndexOfSym(s), 1);
                           },
                           false},
                      Case{"Destructor", [](CMarkweave&, const std::string&) {}, false}),
    [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// More than a block of lines: the full blocks reach the file during the
// conversion; a block whose write fails is thrown from the call that writes
// it, here the flush.
TEST(IndexBufferTest, FullBlocksGoOutAndAFailedWriteIsThrown) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), idx = dir.File("a.idx");
    WriteSubgraphFile(points, GenerateSubgraphFile(false, 32766, 1, 4));
    CStr lib(dir.File("a.lib")), i(idx), p(points);
    CMarkweave conv(lib);
    ASSERT_EQ(conv.CreateIndexOfSym(i), 1);
    MarkweaveSetIndexBuffer(&conv, 1);
    for (int round = 0; round < 3; ++round) ASSERT_EQ(conv.Markweave(p), 1);
    const uint64_t written = SizeOf(idx);
    EXPECT_GE(written, uint64_t{1} << 20);
    EXPECT_LT(written % (uint64_t{1} << 20), 100u) << "whole blocks of about 1 MiB";
    mwfault::Scope fail(mwfault::kWrite, 1);
    EXPECT_THROW(MarkweaveFlushIndex(&conv), CFileWriteError);
    EXPECT_EQ(SizeOf(idx), written) << "nothing of the failed block stays";
}

// Without lines kept back by the host, each conversion call writes its
// lines before it returns, also when it is left by an exception: after
// every call the file holds exactly the lines of the records committed or
// refused so far (the first lines of the finished file).
TEST(IndexBufferTest, EveryCallLeavesTheLinesOfItsRecords) {
    TempDir dir;
    const std::string points = dir.File("p.sym"), idx = dir.File("a.idx");
    WriteSubgraphFile(points, GenerateSubgraphFile(false, 300, 4, 9));
    struct Counting : CMarkweaveObserver {
        int lines = 0;      // records that wrote a line
        int throwAt = -1;   // throws at this one
        void OnRecord(const MW_RECORD_EVENT& e) override {
            if (e.outcome == MW_SKIPPED) return;
            if (++lines == throwAt) throw std::runtime_error("the host's own failure");
        }
    } observer;
    std::vector<int> linesAfter;  // after each call
    std::vector<uint64_t> sizeAfter;
    {
        CStr lib(dir.File("a.lib")), i(idx), p(points);
        CMarkweave conv(lib);
        ASSERT_EQ(conv.CreateIndexOfSym(i), 1);
        MarkweaveSetObserver(&conv, &observer);
        for (int workers : {1, 3}) {
            MarkweaveSetWorkers(&conv, workers);
            ASSERT_EQ(conv.Markweave(p), 1);
            linesAfter.push_back(observer.lines);
            sizeAfter.push_back(SizeOf(idx));
        }
        observer.throwAt = observer.lines + 100;
        EXPECT_THROW(conv.Markweave(p), std::runtime_error);
        linesAfter.push_back(observer.lines);
        sizeAfter.push_back(SizeOf(idx));
    }
    const std::string text = ReadText(idx);
    ASSERT_GT(linesAfter.front(), 0);
    for (size_t k = 0; k < linesAfter.size(); ++k) {
        size_t end = 0;
        for (int n = 0; n < linesAfter[k]; ++n) {
            end = text.find("\r\n", end);
            ASSERT_NE(end, std::string::npos) << k;
            end += 2;
        }
        EXPECT_EQ(sizeAfter[k], end) << "after call " << k + 1 << ", " << linesAfter[k] << " lines";
    }
}

}  // namespace
