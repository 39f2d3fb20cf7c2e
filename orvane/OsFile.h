// The few file-system checks the component makes itself, on the file layer
// (platform/Files.h); the library's save goes through the atomic file
// (platform/AtomicFile.h).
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

// Reads a whole plain file of at most 2 GiB (never blocking on a pipe);
// false with a reason on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace orvane
