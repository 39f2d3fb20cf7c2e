// The lock and condition variable of Sync.h on Windows: the system's slim
// reader/writer lock, taken exclusively, and its condition variable. Both
// are one pointer, zero when unused, so the objects need no set-up and no
// clean-up.
#include "platform/Sync.h"

#include <windows.h>

namespace mwsync {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the system's lock and condition variable are one pointer each");

namespace {
PSRWLOCK Srw(void*& p) { return reinterpret_cast<PSRWLOCK>(&p); }
PCONDITION_VARIABLE Cond(void*& p) { return reinterpret_cast<PCONDITION_VARIABLE>(&p); }
}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(Srw(m_lock)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(Srw(m_lock)) != 0; }
void Mutex::unlock() { ReleaseSRWLockExclusive(Srw(m_lock)); }

void CondVar::wait(std::unique_lock<Mutex>& hold) {
    // Without a time limit the wait ends only when woken (or spuriously,
    // which the callers' loops allow for).
    SleepConditionVariableSRW(Cond(m_cond), Srw(hold.mutex()->m_lock), INFINITE, 0);
}
void CondVar::notify_one() { WakeConditionVariable(Cond(m_cond)); }
void CondVar::notify_all() { WakeAllConditionVariable(Cond(m_cond)); }

}  // namespace mwsync
