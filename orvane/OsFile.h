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

// Writes `bytes` to `path` atomically: a temporary file in the same folder,
// flushed, then renamed over the target. On failure the target is untouched
// and the reason is returned; empty on success.
std::string WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; false with a reason on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace orvane
