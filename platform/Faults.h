// Failure at call N. Every call of the file layer (platform/Files.h) asks
// here first whether it is to fail, and so does every allocation where the
// test executable replaces the global allocator; nothing is armed in a
// shipped program, so every call goes on as usual.
//
// A test counts the calls of one whole operation at a set of sites, then
// runs it again for every N, making the N-th such call fail, and checks what
// the failure leaves behind. The counters are the process's, not a
// thread's: once armed, a call counts and fails whichever thread makes it (a
// conversion's workers, platform/Crew.h, and the library's writer thread as
// much as the thread that armed them), so that a test of one run covers
// every thread of it. One run is armed at a time; the threads of a run end
// with it, so its count is the same on every run.
#pragma once

#include <cstdint>

namespace mwfault {

enum Site : unsigned {
    kOpen = 1u << 0,         // opening or creating a file
    kRead = 1u << 1,         // a read from an open file
    kWrite = 1u << 2,        // a write to an open file (or setting its size or mode)
    kFlush = 1u << 3,        // flushing a file to disk
    kRename = 1u << 4,       // putting a file in another's place
    kRemove = 1u << 5,       // removing a file
    kLink = 1u << 6,         // a second name for a file
    kLook = 1u << 7,         // looking at a path (kind, identity, links, a folder's names)
    kFolderFlush = 1u << 8,  // flushing a folder after a rename
    kAlloc = 1u << 9,        // an allocation through the global allocator

    // Every call of the file layer.
    kFileCalls = kOpen | kRead | kWrite | kFlush | kRename | kRemove | kLink | kLook | kFolderFlush,
};

// True when this call at `site` must fail. Costs two relaxed atomic loads
// when nothing is armed.
bool ShouldFail(Site site) noexcept;

// Counts the calls at `sites` on every thread from now on; the `failAt`-th
// of them fails (0: none does). Restarts the count.
void Arm(unsigned sites, uint64_t failAt) noexcept;
// Stops counting; returns how many calls were counted.
uint64_t Disarm() noexcept;
// Whether the armed failure has happened.
bool Fired() noexcept;

// A kill at call N: the `at`-th call at `sites` on any thread ends the
// process on the spot with kCrashStatus, nothing flushed and nothing cleaned
// up, as a kill or a power cut would (for tests that run the operation in a
// child process). 0 turns it off.
constexpr int kCrashStatus = 86;
void CrashAt(unsigned sites, uint64_t at) noexcept;

// While set, every second name (hard link) fails, on every thread, as on a
// file system that makes none.
void SetNoSecondNames(bool on) noexcept;
bool NoSecondNames() noexcept;

// A back end that tries a call again because another program holds its file
// for a moment (on Windows a virus scanner or an indexer that opens a file
// just written, or one about to be replaced) waits before each new try. While
// a test has set a wait, it is called in place of the wait (on whichever
// thread tries), with the number of tries made so far: the test then decides
// when the other program lets go, without a clock. Null restores the real
// waits.
using RetryWait = void (*)(void* context, unsigned tries);
void SetRetryWait(RetryWait wait, void* context) noexcept;
// Calls the test's wait and returns true; false when none is set.
bool TestRetryWait(unsigned tries) noexcept;

// Counts and fails while it lives.
class Scope {
public:
    Scope(unsigned sites, uint64_t failAt) noexcept { Arm(sites, failAt); }
    ~Scope() { Disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace mwfault
