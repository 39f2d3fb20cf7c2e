// A lock and a condition variable for threads that hand work to each other
// often (the conversions' workers and the thread that commits). Where the
// standard library's are the system's own they are used as they are; on
// Windows they are the system's slim lock and condition variable, which
// wait and wake in user space, where the threads library under the standard
// ones takes a kernel object (a round trip to the kernel, under Wine to its
// server) at every hand-over. Both work with std::unique_lock and
// std::lock_guard.
#pragma once

#include <mutex>

#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace mwsync {

#if defined(_WIN32)

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    friend class CondVar;
    void* m_lock = nullptr;  // the system's lock: one pointer, null when free
};

class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    // `hold` holds the lock; it is let go while waiting and held again after.
    void wait(std::unique_lock<Mutex>& hold);
    template <class Ready>
    void wait(std::unique_lock<Mutex>& hold, Ready ready) {
        while (!ready()) wait(hold);
    }
    void notify_one();
    void notify_all();

private:
    void* m_cond = nullptr;  // the system's condition variable: one pointer
};

#else

using Mutex = std::mutex;
using CondVar = std::condition_variable;

#endif

}  // namespace mwsync
