// The I/O floor of a migration: reading its inputs once and writing files of
// its outputs' sizes once, as fast as plain calls go. The benchmarks time it
// in their own process (bench_migration.cpp); markweave_floor
// (floor/markweave_floor.cpp) runs it as a process of its own, beside the
// tool's processes (scripts/bench-tool.sh).
#pragma once

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mwbench {

// The size of every read and write of the floor.
constexpr size_t kFloorBuffer = size_t{1} << 20;

// Reads a file once in pieces of the buffer's size, unbuffered; the bytes
// read (0 when it cannot be opened).
inline uint64_t ReadOnce(const std::string& path, std::vector<uint8_t>& buf) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::setvbuf(f, nullptr, _IONBF, 0);
    uint64_t total = 0;
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += got;
    std::fclose(f);
    return total;
}

// Writes `size` bytes in pieces of the buffer's size to a new file, through
// the atomic file (flushed to disk, renamed over `path`, its folder flushed),
// as the library's save writes its file.
inline bool WriteOnce(const std::string& path, uint64_t size, const std::vector<uint8_t>& buf) {
    mwfs::AtomicFile w;
    if (!w.Begin(path).Ok()) return false;
    for (uint64_t left = size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        if (!w.Write(buf.data(), n).Ok()) return false;
        left -= n;
    }
    return w.Commit(size).Ok();
}

}  // namespace mwbench
