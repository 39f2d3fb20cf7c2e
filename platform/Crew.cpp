// Worker threads kept for a conversion call (see Crew.h).
#include "platform/Crew.h"

#include "platform/Files.h"

#include <mutex>
#include <system_error>
#include <utility>

namespace mwcrew {

Crew::~Crew() {
    {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

size_t Crew::Threads() const {
    std::lock_guard<mwsync::Mutex> hold(m_lock);
    return m_threads.size();
}

bool Crew::Hand(JobGroup& group, std::function<void()> job) {
    std::unique_lock<mwsync::Mutex> hold(m_lock);
    // Every job of a group not yet waited for keeps a thread, running or
    // not: a thread that has just ended a job may not have got back to the
    // queue yet, and counting it free or not would depend on that timing.
    const size_t claimed = m_claimed + 1;
    const bool start = m_threads.size() < claimed;
    if (start) m_threads.reserve(m_threads.size() + 1);  // may throw: nothing changed
    m_pending.reserve(claimed);                          // likewise; never more are pending
    m_pending.push_back({&group, std::move(job)});
    if (!start) {
        m_claimed = claimed;
        hold.unlock();
        m_work.notify_one();
        return true;
    }
    try {
        m_threads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
        m_pending.pop_back();
        return false;
    } catch (...) {
        m_pending.pop_back();
        throw;
    }
    m_claimed = claimed;
    return true;
}

void Crew::Release(size_t jobs) noexcept {
    std::lock_guard<mwsync::Mutex> hold(m_lock);
    m_claimed -= jobs;
}

void Crew::Serve() {
    std::unique_lock<mwsync::Mutex> hold(m_lock);
    for (;;) {
        m_work.wait(hold, [&] { return m_quit || !m_pending.empty(); });
        if (m_pending.empty()) return;  // quit, and nothing left to run
        Pending p = std::move(m_pending.back());
        m_pending.pop_back();
        hold.unlock();
        std::exception_ptr failure = JobGroup::Run(p.job, p.group->m_utf8Paths);
        p.job = nullptr;
        p.group->Ended(failure);  // the group may be gone after this
        hold.lock();
    }
}

JobGroup::JobGroup(Crew* crew) : m_crew(crew), m_utf8Paths(mwfs::PathsInUtf8()) {}

std::exception_ptr JobGroup::Run(const std::function<void()>& job, bool utf8Paths) noexcept {
    const mwfs::Utf8Paths paths(utf8Paths);
    try {
        job();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void JobGroup::Ended(std::exception_ptr failure) noexcept {
    std::lock_guard<mwsync::Mutex> hold(m_lock);
    if (failure && !m_failure) m_failure = failure;
    --m_running;
    // Told while the lock is held: the group may be gone once it is let go.
    if (m_running == 0) m_ended.notify_all();
}

bool JobGroup::Start(std::function<void()> job) {
    {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        ++m_running;
    }
    // Not counted after all: no thread took the job.
    const auto notStarted = [this] {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        --m_running;
    };
    bool started = false;
    try {
        if (m_crew != nullptr) {
            started = m_crew->Hand(*this, std::move(job));
            if (started) ++m_claimed;
        } else {
            m_own.reserve(m_own.size() + 1);
            m_own.emplace_back([this, job = std::move(job)] { Ended(Run(job, m_utf8Paths)); });
            started = true;
        }
    } catch (const std::system_error&) {
        // The system refused a thread.
    } catch (...) {
        notStarted();  // out of memory: the caller's failure, as for any allocation
        throw;
    }
    if (!started) {
        notStarted();
        return false;
    }
    ++m_started;
    return true;
}

void JobGroup::WaitAll() noexcept {
    {
        std::unique_lock<mwsync::Mutex> hold(m_lock);
        m_ended.wait(hold, [&] { return m_running == 0; });
    }
    if (m_claimed > 0) m_crew->Release(std::exchange(m_claimed, 0));
    for (std::thread& t : m_own) t.join();
    m_own.clear();
}

void JobGroup::Wait() {
    WaitAll();
    std::exception_ptr failure;
    {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

JobGroup::~JobGroup() { WaitAll(); }

}  // namespace mwcrew
