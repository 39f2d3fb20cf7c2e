// The failure points' counters, one set for the whole process.
#include "platform/Faults.h"

#include <atomic>
#include <cstdlib>

namespace mwfault {
namespace {

// Lock-free atomics only: reaching them never allocates (the allocator asks
// too) and never waits.
struct Counters {
    std::atomic<unsigned> sites{0};
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> failAt{0};
    std::atomic<bool> fired{false};

    void Set(unsigned s, uint64_t at) noexcept {
        sites.store(0, std::memory_order_seq_cst);  // nothing counts while the count restarts
        calls.store(0, std::memory_order_relaxed);
        failAt.store(at, std::memory_order_relaxed);
        fired.store(false, std::memory_order_relaxed);
        sites.store(s, std::memory_order_seq_cst);
    }
    // Whether this call at `site` is the one that fails.
    bool Count(Site site) noexcept {
        if ((sites.load(std::memory_order_relaxed) & site) == 0) return false;
        return calls.fetch_add(1, std::memory_order_relaxed) + 1 == failAt.load(std::memory_order_relaxed);
    }
};

Counters g_counters;
Counters g_crash;
std::atomic<bool> g_noSecondNames{false};
std::atomic<RetryWait> g_retryWait{nullptr};
std::atomic<void*> g_retryContext{nullptr};

}  // namespace

bool ShouldFail(Site site) noexcept {
    if (g_crash.Count(site)) std::_Exit(kCrashStatus);
    if (!g_counters.Count(site)) return false;
    g_counters.fired.store(true, std::memory_order_relaxed);
    return true;
}

void Arm(unsigned sites, uint64_t failAt) noexcept { g_counters.Set(sites, failAt); }

uint64_t Disarm() noexcept {
    g_counters.sites.store(0, std::memory_order_seq_cst);
    return g_counters.calls.load(std::memory_order_seq_cst);
}

bool Fired() noexcept { return g_counters.fired.load(std::memory_order_seq_cst); }

void SetNoSecondNames(bool on) noexcept { g_noSecondNames.store(on); }
bool NoSecondNames() noexcept { return g_noSecondNames.load(std::memory_order_relaxed); }

void SetRetryWait(RetryWait wait, void* context) noexcept {
    g_retryWait.store(nullptr);
    g_retryContext.store(context);
    g_retryWait.store(wait);
}

bool TestRetryWait(unsigned tries) noexcept {
    const RetryWait wait = g_retryWait.load();
    if (wait == nullptr) return false;
    wait(g_retryContext.load(), tries);
    return true;
}

void CrashAt(unsigned sites, uint64_t at) noexcept { g_crash.Set(sites, at); }

}  // namespace mwfault
