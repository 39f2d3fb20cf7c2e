// markweave lookup IDX --batch: every line of standard input answered as the
// single question of the same words would answer it, one line each.
#include "platform/Files.h"
#include "support/IndexFileWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Standard input reads from the given text while the object lives.
class ScopedInput {
public:
    // m_text is declared before m_previous, so its buffer exists when the second initializer hands
    // it to std::cin. The rdbuf call returns the buffer it replaces and also clears the stream
    // state, so an end of input reached in an earlier run does not carry over.
    explicit ScopedInput(const std::string& text) : m_text(text), m_previous(std::cin.rdbuf(m_text.rdbuf())) {}
    // The body runs before m_text is destroyed, so std::cin is never left pointing at a dead
    // buffer.
    ~ScopedInput() { std::cin.rdbuf(m_previous); }
    ScopedInput(const ScopedInput&) = delete;
    ScopedInput& operator=(const ScopedInput&) = delete;

private:
    std::istringstream m_text;
    std::streambuf* m_previous;
};

mwtest::CliResult RunBatch(const std::string& idx, const std::string& input) {
    // The swap reaches only code that reads std::cin in this process, and it has to last until
    // RunCli has returned.
    ScopedInput in(input);
    return mwtest::RunCli({"lookup", idx, "--batch"});
}

std::vector<std::string> Split(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> words;
    for (std::string w; s >> w;) words.push_back(w);
    return words;
}

// Questions of every form, with numbers that find, miss, and are refused,
// and lines that are no question.
std::vector<std::string> Questions() {
    std::vector<std::string> q;
    for (const char* n : {"-1", "0", "1", "2", "3", "5", "9", "11", "32767", "32768", "65537", "+4", "007"}) {
        q.push_back(std::string("new point ") + n);
        q.push_back(std::string("new pattern ") + n);
        q.push_back(std::string("old point ") + n);
        q.push_back(std::string("old pattern ") + n);
        q.push_back(std::string("old line ") + n);
        q.push_back(std::string("new line ") + n + " 0");
        // The number is tried in both positions: as the style with sub-style 0 above, as the
        // sub-style of style 1 here.
        q.push_back(std::string("new line 1 ") + n);
    }
    for (const char* bad : {"libid", "new point", "new point x", "old circle 1", "new line 1 70000", "libid 7",
                            "new point 1 2"})
        q.push_back(bad);
    return q;
}

class LookupBatchTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LookupBatchTest, AnswersAsTheSingleQuestionsDo) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("batch.idx");
    mwtest::WriteText(idx, mwtest::RandomIndexText(GetParam(), 120));
    std::string input, expected;
    int expectedCode = 0;
    int found = 0;
    for (const std::string& line : Questions()) {
        std::vector<std::string> args = {"lookup", idx};
        for (const std::string& w : Split(line)) args.push_back(w);
        const mwtest::CliResult single = mwtest::RunCli(args);
        // The line end follows the parity of the answers found so far, so one input mixes CRLF and
        // LF.
        input += line + (found % 2 ? "\r\n" : "\n");
        // A question that is not found or is refused still takes one output line, which keeps
        // answer N beside question N.
        expected += single.code == 0 ? single.out : "\n";
        if (single.code == 0) ++found;
        // Only a refused question raises the exit code of the whole batch; one that is merely not
        // found (code 1) leaves it at 0.
        if (single.code == 2) expectedCode = 2;
    }
    const mwtest::CliResult r = RunBatch(idx, input);
    EXPECT_EQ(r.code, expectedCode) << r.err;
    EXPECT_EQ(r.out, expected);
    // Without this, a file that answers nothing would let blank lines match blank lines and prove
    // little.
    EXPECT_GT(found, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LookupBatchTest, ::testing::Values(3u, 4u, 5u));

TEST(LookupBatchTest, LinesThatAreNoQuestionGetAnEmptyAnswerAndANote) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("sym.idx");
    mwtest::WriteText(idx, "1 1 10\r\n3 1 0 0\r\nLibID: 7");
    const mwtest::CliResult r = RunBatch(idx, "new point 1\n\n  \t \nbogus\nold line 0\nnew point -x\nlibid");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "10\n\n\n\n1 0\n\n7\n");
    EXPECT_NE(r.err.find("line 4: unknown question 'bogus'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 6: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 2"), std::string::npos) << "a blank line is no error";
}

// The batch applies the single form's checks: a file that the single form
// refuses is refused with the same message and exit status, before any
// answer; one that it takes (an empty file, an index file of nothing) is
// taken by both.
struct RefusalCase {
    const char* name;
    std::function<std::string(mwtest::TempDir&)> make;  // the IDX path
    bool refused;
};

class LookupBatchRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LookupBatchRefusalTest, SaysWhatTheSingleFormSays) {
    mwtest::TempDir dir;
    const std::string idx = GetParam().make(dir);
    const mwtest::CliResult single = mwtest::RunCli({"lookup", idx, "libid"});
    const mwtest::CliResult batch = RunBatch(idx, "libid\nnew point 1\n");
    EXPECT_EQ(batch.code, single.code) << batch.err;
    if (GetParam().refused) {
        EXPECT_EQ(single.code, 1) << single.err;
        EXPECT_EQ(batch.err, single.err);
        EXPECT_NE(batch.err.find("markweave lookup: "), std::string::npos) << batch.err;
        EXPECT_EQ(batch.out, "") << "no answer";
        EXPECT_EQ(single.out, "");
    } else {
        EXPECT_EQ(single.code, 0) << single.err;
        EXPECT_EQ(batch.out, single.out + "\n");
    }
}

std::string Sparse(mwtest::TempDir& dir, uint64_t size) {
    const std::string path = dir.File("huge.idx");
    mwtest::WriteText(path, "1 1 10\r\n");
    std::filesystem::resize_file(mwtest::PathOf(path), size);  // a hole: costs nothing on disk
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LookupBatchRefusalTest,
    ::testing::Values(
        RefusalCase{"NotAnIndexFile",
                    [](mwtest::TempDir& d) {
                        mwtest::WriteText(d.File("notes.txt"), "these are my notes\nnothing else\n");
                        return d.File("notes.txt");
                    },
                    true},
        RefusalCase{"LargerThanTheLimit", [](mwtest::TempDir& d) { return Sparse(d, 3ull << 30); }, true},
        RefusalCase{"AFolder",
                    [](mwtest::TempDir& d) {
                        mwtest::MakeFolder(d.File("folder.idx"));
                        return d.File("folder.idx");
                    },
                    true},
        RefusalCase{"Missing", [](mwtest::TempDir& d) { return d.File("missing.idx"); }, true},
        RefusalCase{"Empty",
                    [](mwtest::TempDir& d) {
                        mwtest::WriteText(d.File("empty.idx"), "");
                        return d.File("empty.idx");
                    },
                    false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LookupBatchTest, TakesNoQuestionOnTheCommandLineAndTheQuestionIsStillRequiredWithout) {
    mwtest::TempDir dir;
    // With empty input, a command that did go on to read questions would meet the end at once
    // instead of waiting on a terminal.
    ScopedInput in("");
    mwtest::CliResult r = mwtest::RunCli({"lookup", dir.File("a.idx"), "--batch", "libid"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    r = mwtest::RunCli({"lookup", dir.File("a.idx")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("QUESTION is required"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A converter that writes the index file in place holds it: its lines are
// not all there. The batch waits a while, then fails and says so, rather
// than answer every question empty with exit 0.
TEST(LookupBatchTest, AnIndexFileThatAConverterWritesInPlaceFailsAfterAWait) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("m.idx");
    mwtest::WriteText(idx, "1 1 1\r\nLibID: 4");
    mwfs::Result<mwfs::File> held = mwfs::OpenHeldForWriting(idx, false);
    ASSERT_TRUE(held) << held.Reason();
    const mwtest::CliResult r = RunBatch(idx, "new point 1\nlibid\n");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot open the index file " + idx + ": a converter is writing it now; try again"),
              std::string::npos)
        << r.err;
    held->Close();
    const mwtest::CliResult after = RunBatch(idx, "new point 1\nlibid\n");
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, "1\n4\n");
}

}  // namespace
