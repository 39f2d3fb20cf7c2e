// Files held in memory, for the fuzz targets and their replay: with them
// turned on, a path that begins with "mem:" names a file in a table of this
// process instead of one on disk, and every call of the file layer
// (platform/Files.h) works on it as on a file on disk: opens, holds, reads,
// writes, renames, second names, removals. A whole migration then runs with
// no file on disk. "mem:" is their one folder. Nothing turns them on in a
// shipped program: there every path is a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mwmem {

// Turns the in-memory files on for the whole process, for good.
void Enable();

// True when in-memory files are on and `path` names one.
bool IsMemoryPath(const char* path);
inline bool IsMemoryPath(const std::string& path) { return IsMemoryPath(path.c_str()); }

// Sets the file's bytes (creating it), appends to it.
void Put(const std::string& path, const uint8_t* data, size_t size);
inline void Put(const std::string& path, const std::vector<uint8_t>& bytes) { Put(path, bytes.data(), bytes.size()); }
void Append(const std::string& path, const void* data, size_t size);
// Copies the file's bytes out; false when there is no such file.
bool Get(const std::string& path, std::vector<uint8_t>& bytes);
void Remove(const std::string& path);
// Drops every in-memory file.
void Clear();

}  // namespace mwmem
