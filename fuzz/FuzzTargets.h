// The fuzz targets' entry points, each taking one input as bytes. They run
// on in-memory files (platform/MemoryFiles.h): nothing touches the disk. A
// target returns normally for every input it handles as the library says it
// should; a crash, a sanitizer report or a broken promise (FuzzCheck) is a
// finding.
//
// The same entry points serve libFuzzer (FuzzEntry.cpp, one program per
// target) and the replay of the kept corpus and findings (Replay.cpp, an
// ordinary program and test in every build).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mwfuzz {

// Turns on the in-memory files and silences the converter's messages. Once,
// before the first input.
void Setup();

// The input as an old point-symbol, fill-pattern or line-style file: the
// whole conversion into a library with its index file, the save, the
// library read back and checked against what the converter said, and every
// lookup on the index file written.
void ConvertPoints(const uint8_t* data, size_t size);
void ConvertPatterns(const uint8_t* data, size_t size);
void ConvertLines(const uint8_t* data, size_t size);

// The input as a symbol index file: every lookup, through both readers,
// which must agree.
void IndexLookups(const uint8_t* data, size_t size);

// The input as a library file (as it is, and with its checksum made right):
// the reader, the file written again from what it read, and dump.
void LibraryRead(const uint8_t* data, size_t size);

using Entry = void (*)(const uint8_t*, size_t);

// The entry point of a target by name ("points", "patterns", "lines",
// "index", "library"), or null.
Entry EntryNamed(const char* name);

}  // namespace mwfuzz
