// Worker threads kept for a whole-file conversion (see Crew.h).
#include "platform/Crew.h"

#include <mutex>
#include <system_error>
#include <utility>

namespace mwcrew {

namespace {
thread_local Crew* t_current = nullptr;
}  // namespace

Crew* Current() { return t_current; }

CrewScope::CrewScope() : m_previous(t_current) { t_current = &m_crew; }

CrewScope::~CrewScope() { t_current = m_previous; }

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
    // A free thread is one not running a job that no job handed out before
    // is kept for.
    const bool free = m_idle > m_pending.size();
    if (!free) m_threads.reserve(m_threads.size() + 1);  // may throw: nothing changed
    m_pending.push_back({&group, std::move(job)});       // likewise
    if (free) {
        hold.unlock();
        m_work.notify_one();
        return true;
    }
    try {
        m_threads.emplace_back([this] { Serve(); });
        ++m_idle;  // free from now on, though it may take a while to start
    } catch (const std::system_error&) {
        m_pending.pop_back();
        return false;
    } catch (...) {
        m_pending.pop_back();
        throw;
    }
    return true;
}

void Crew::Serve() {
    std::unique_lock<mwsync::Mutex> hold(m_lock);
    for (;;) {
        m_work.wait(hold, [&] { return m_quit || !m_pending.empty(); });
        if (m_pending.empty()) {  // quit, and nothing left to run
            --m_idle;
            return;
        }
        Pending p = std::move(m_pending.back());
        m_pending.pop_back();
        --m_idle;
        hold.unlock();
        std::exception_ptr failure = JobGroup::Run(p.job);
        p.job = nullptr;
        // Free again before the group hears that the job ended, so that the
        // phase after it finds this thread rather than starting another.
        hold.lock();
        ++m_idle;
        hold.unlock();
        p.group->Ended(failure);  // the group may be gone after this
        hold.lock();
    }
}

std::exception_ptr JobGroup::Run(const std::function<void()>& job) noexcept {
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
        } else {
            m_own.reserve(m_own.size() + 1);
            m_own.emplace_back([this, job = std::move(job)] { Ended(Run(job)); });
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
