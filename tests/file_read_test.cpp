// The file layer's reads leave what they do not fill of the caller's buffer
// as it was: a short read at the end of a file, one past the end, across
// pages and ending inside one, with and without an offset.
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

struct ReadCase {
    const char* name;
    size_t fileBytes;
    size_t bufferBytes;
    int64_t offset;  // -1: a plain read from the start
};

class FileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FileReadTest, FillsWhatItReadsAndKeepsTheRest) {
    const ReadCase& c = GetParam();
    TempDir dir;
    std::vector<uint8_t> bytes(c.fileBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    WriteBytes(dir.File("f.bin"), bytes);
    mwfs::Result<mwfs::File> f = mwfs::OpenForReading(dir.File("f.bin"));
    ASSERT_TRUE(f) << f.Reason();

    std::vector<uint8_t> buffer(c.bufferBytes, 0xA5);
    const size_t from = c.offset < 0 ? 0 : static_cast<size_t>(c.offset);
    const mwfs::Result<size_t> got =
        c.offset < 0 ? f->Read(buffer.data(), buffer.size()) : f->ReadAt(from, buffer.data(), buffer.size());
    ASSERT_TRUE(got) << got.Reason();
    const size_t want = from >= c.fileBytes ? 0 : std::min(c.bufferBytes, c.fileBytes - from);
    // One call may give fewer bytes than there are; never more.
    ASSERT_LE(*got, want);
    if (want > 0) {
        ASSERT_GT(*got, 0u) << "a read before the end gives something";
    }
    for (size_t i = 0; i < *got; ++i) ASSERT_EQ(buffer[i], bytes[from + i]) << "byte " << i;
    for (size_t i = *got; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << "byte " << i << " was not read";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileReadTest,
                         ::testing::Values(ReadCase{"ShortAtTheEnd", 5, 10, -1},
                                           ReadCase{"AcrossPagesEndingInOne", 3 * 4096 + 7, 5 * 4096 + 100, -1},
                                           ReadCase{"AtAnOffset", 2 * 4096, 3 * 4096, 4095},
                                           ReadCase{"PastTheEnd", 100, 4096 + 1, 200},
                                           ReadCase{"EmptyFile", 0, 8192, -1}),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

}  // namespace
