// The failure points' counters, one set per thread.
#include "platform/Faults.h"

#include <cstdlib>

namespace mwfault {
namespace {

struct Counters {
    unsigned sites = 0;
    uint64_t calls = 0;
    uint64_t failAt = 0;
    bool fired = false;
};

// Plain data, so that reaching it never allocates (the allocator asks too).
thread_local Counters t_counters;
thread_local Counters t_crash;
thread_local bool t_noSecondNames = false;
thread_local RetryWait t_retryWait = nullptr;
thread_local void* t_retryContext = nullptr;

}  // namespace

bool ShouldFail(Site site) noexcept {
    Counters& k = t_crash;
    if ((k.sites & site) != 0 && ++k.calls == k.failAt) std::_Exit(kCrashStatus);
    Counters& c = t_counters;
    if ((c.sites & site) == 0) return false;
    if (++c.calls != c.failAt) return false;
    c.fired = true;
    return true;
}

void Arm(unsigned sites, uint64_t failAt) noexcept { t_counters = Counters{sites, 0, failAt, false}; }

uint64_t Disarm() noexcept {
    const uint64_t calls = t_counters.calls;
    t_counters.sites = 0;
    return calls;
}

bool Fired() noexcept { return t_counters.fired; }

void SetNoSecondNames(bool on) noexcept { t_noSecondNames = on; }
bool NoSecondNames() noexcept { return t_noSecondNames; }

void SetRetryWait(RetryWait wait, void* context) noexcept {
    t_retryWait = wait;
    t_retryContext = context;
}

bool TestRetryWait(unsigned tries) noexcept {
    if (t_retryWait == nullptr) return false;
    t_retryWait(t_retryContext, tries);
    return true;
}

void CrashAt(unsigned sites, uint64_t at) noexcept { t_crash = Counters{sites, 0, at, false}; }

}  // namespace mwfault
