// The few file-system calls the component needs, on both platforms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Why a library could not be written at `path`, or empty when it can: the
// path is non-empty, names a plain file or nothing (links followed; a link to
// nothing is refused), its folder exists and takes a new file (probed with a
// temporary file that is removed again), and no other run is writing a
// library there now.
std::string ProbeWritable(const std::string& path);

// A file written whole or not at all: the bytes go to a new temporary file in
// the target's folder (".NAME.mwsymlib-XXXXXX", created exclusively), which
// Commit flushes to disk, checks, gives the earlier file's permission bits
// (the umask's for a new file) and renames over the target. A link at the
// target is followed: the file it names is replaced and the link stays.
// From Begin to the commit the temporary file is held, so that a second
// writer of the same target is refused, and Begin clears such files that
// nobody holds (left by a killed run). Every failure leaves the target as
// it was; the temporary file is removed on every way out short of a commit.
// Each call returns the reason of a failure, or empty; after a failure
// nothing more is written.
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
    // Between a successful Begin and the end of the file.
    bool Begun() const { return m_handle != -1; }

private:
    void Abandon();

    std::string m_path;
    std::string m_tmp;
    intptr_t m_handle = -1;   // fd on Linux, HANDLE on Windows
    uint64_t m_written = 0;
    std::string m_failed;     // the first failure; nothing is written after it
    // An in-memory target (fuzz targets only, oldfile/MemoryFiles.h): the
    // bytes are gathered here and become the file at the commit.
    bool m_inMemory = false;
    std::vector<uint8_t> m_memory;
};

// Reads a whole plain file of at most 2 GiB (never blocking on a pipe);
// false with a reason on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace orvane
