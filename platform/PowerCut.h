// What a power cut may leave of the in-memory files (platform/MemoryFiles.h),
// for tests that explore the crash states of a run as the tools that check
// storage programs do: the changes of the run are recorded (a Trace), and
// for a moment of it, every state that the files may be found in after a
// power cut at that moment is built, to be installed and run on.
//
// The model is the weakest that POSIX leaves a program, not one file
// system's behaviour (Linux's ext4 with ordered data keeps more, in order):
//
//  - a file's data (its writes and its size) is on disk once the file is
//    flushed after it; before that, each write may be lost, or cut short,
//    or its bytes lost while the size it gave the file stays (zeros read
//    there), and writes are kept in any order;
//  - a folder's names (a file made, renamed, given a second name, removed)
//    are on disk once the folder is flushed after them; before that, each
//    may be undone, in any order; a flushed file's name is no safer. A
//    rename is atomic: both names change or neither;
//  - a file's identity is never given to another file.
//
// All subsets of the changes not yet on disk are too many to build, so the
// states are bounded as in the ALICE tool (Pillai et al., OSDI 2014): with
// the changes that are not on disk in the order they were made (runs of
// writes to one file in a row count as one change), every prefix of them;
// every prefix but one of its changes, for each one; and every prefix
// followed by the next change torn (a run of writes kept as zeros, or only
// its first half).
#pragma once

#include "platform/MemoryFiles.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mwmem {

// The moments a power cut is tried at: just before each flush of a file or
// of the folder, and after the last change. Each is an index into
// trace.ops: the cut comes before that change (ops.size(): after them all).
// A cut anywhere between two flushes leaves one of the states of the cut at
// the second: the changes not on disk only grow between them.
std::vector<size_t> FlushBoundaries(const Trace& trace);

struct CrashState {
    Image image;
    std::string how;  // which changes it keeps, in words
};

// The states a power cut just before trace.ops[at] may leave (see above);
// no two the same.
std::vector<CrashState> CrashStates(const Trace& trace, size_t at);

}  // namespace mwmem
