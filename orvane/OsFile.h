// The few file-system calls the component needs, on both platforms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Why a library could not be written at `path`, or empty when it can: the
// path is non-empty, does not name a folder, and its folder exists and takes
// a new file (probed with a temporary file that is removed again).
std::string ProbeWritable(const std::string& path);

// A file written whole or not at all: the bytes go to a new temporary file in
// the target's folder, which Commit flushes to disk, checks and renames over
// the target. Every failure leaves the target as it was; the temporary file
// is removed on every way out short of a commit. Each call returns the
// reason of a failure, or empty; after a failure nothing more is written.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    std::string Begin(const std::string& path);
    // Writes all n bytes, or fails.
    std::string Write(const uint8_t* data, size_t n);
    // Flushes, then checks that the system took every byte handed to Write
    // and that the file it holds has exactly `expectedSize` bytes, then
    // renames the file over the target.
    std::string Commit(uint64_t expectedSize);

    uint64_t Written() const { return m_written; }

private:
    void Abandon();

    std::string m_path;
    std::string m_tmp;
    intptr_t m_handle = -1;   // fd on Linux, HANDLE on Windows
    uint64_t m_written = 0;
    std::string m_failed;     // the first failure; nothing is written after it
};

// Reads a whole file; false with a reason on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace orvane
