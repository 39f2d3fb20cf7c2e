// Failure points: the calls of the platform layers that can fail (old-file
// reads, index file writes, the library's temporary file write, flush and
// rename, and allocations where the test executable replaces the global
// allocator) ask here first whether this call is to fail. Nothing is armed
// in a shipped program, so every call goes on as usual.
//
// A test counts the calls of one whole operation at a set of sites, then
// runs it again for every N, making the N-th such call fail, and checks
// what the failure leaves behind. The counters belong to the thread that
// armed them: other threads are neither counted nor failed.
#pragma once

#include <cstdint>

namespace mwfault {

enum Site : unsigned {
    kOldRead = 1u << 0,     // a read of an old library file
    kIndexWrite = 1u << 1,  // a write to the symbol index file
    kLibWrite = 1u << 2,    // a write to the library's temporary file
    kLibFlush = 1u << 3,    // flushing that file to disk
    kLibRename = 1u << 4,   // renaming it over the library
    kAlloc = 1u << 5,       // an allocation through the global allocator
};

// True when this call at `site` must fail. Costs one thread-local load
// when nothing is armed.
bool ShouldFail(Site site) noexcept;

// Counts the calls at `sites` on this thread from now on; the `failAt`-th
// of them fails (0: none does). Restarts the count.
void Arm(unsigned sites, uint64_t failAt) noexcept;
// Stops counting; returns how many calls were counted.
uint64_t Disarm() noexcept;
// Whether the armed failure has happened.
bool Fired() noexcept;

// Counts and fails while it lives.
class Scope {
public:
    Scope(unsigned sites, uint64_t failAt) noexcept { Arm(sites, failAt); }
    ~Scope() { Disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace mwfault
