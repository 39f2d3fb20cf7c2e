// Files held in memory, for the fuzz targets and their replay, and for the
// power cuts of the tests (platform/PowerCut.h): with them turned on, a path
// that begins with "mem:" names a file in a table of this process instead
// of one on disk, and every call of the file layer
// (platform/Files.h) works on it as on a file on disk: opens, holds, reads,
// writes, renames, second names, removals. A whole migration then runs with
// no file on disk. "mem:" is their one folder. Nothing turns them on in a
// shipped program: there every path is a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

// ---- Power cuts (platform/PowerCut.h builds their states) ----

// What the in-memory files hold: each name's file (two names of one file
// after a second name), each file's bytes, and its identity (the node that
// a look reports), which the journal of a commit relies on.
struct Image {
    std::map<std::string, uint64_t> names;           // name -> node
    std::map<uint64_t, std::vector<uint8_t>> nodes;  // node -> bytes
    bool operator==(const Image& other) const { return names == other.names && nodes == other.nodes; }
};
Image Capture();
// Every in-memory file is dropped (no handle may be open) and the image's
// put in their place, with their identities. A file made afterwards gets an
// identity that no file had before, in the image or not.
void Install(const Image& image);

// One change of the in-memory files, as the back end made it.
struct Op {
    enum Kind {
        kName,         // `name` now names `node` (0: nothing; a removal)
        kRename,       // `from` names nothing and `name` names `node`, in one step
        kWrite,        // `bytes` written into `node` at `offset`
        kSize,         // `node` cut or grown to `offset` bytes
        kFlush,        // `node` flushed to disk
        kFolderFlush,  // the folder's names flushed to disk
    };
    Kind kind = kName;
    uint64_t node = 0;
    uint64_t offset = 0;
    std::string name, from;
    std::vector<uint8_t> bytes;
};

// The changes of a run, from the files as they were when it began (all of
// them on disk then).
struct Trace {
    Image before;
    std::vector<Op> ops;
};

// From now on, every change (from any thread) is recorded, in the order the
// back end made them.
void StartRecording();
// Stops and hands over what was recorded.
Trace StopRecording();

}  // namespace mwmem
