// Worker threads kept for the length of one conversion call.
//
// A conversion runs several phases that each want a few threads at once
// (the structure check, the count of the declared work, the conversion
// itself, the reading of a large file in parts, the library's writer).
// Starting and ending threads for every phase costs more than the work of a
// small file on some systems, so each of the converter's calls keeps a Crew
// (in its converter's session, kit/ConvertSession.h) and hands it to each
// phase: the first phase that asks for threads starts them, the phases
// after it get the same ones back, and the crew's end ends and joins them
// all, so that no thread outlives the call that started it.
//
// A phase hands its jobs out through a JobGroup made on the crew it was
// given, or, given none, on threads of its own (one a job, joined when the
// group is waited for). The crew is passed, never looked up: a job sees a
// crew only when it is handed one, and converters on separate threads each
// have their own.
#pragma once

#include "platform/Sync.h"

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace mwcrew {

class JobGroup;

class Crew {
public:
    Crew() = default;
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew();  // ends the threads and joins them; no job may be left

    // Hands `job` of `group` to one of the crew's threads, starting one
    // when the jobs that groups not yet waited for have handed out outnumber
    // the threads. False when no thread takes it (the system refused one).
    //
    // Which threads are started, and every allocation made here, depends on
    // those counts alone, never on how far the threads have got: the same
    // calls start the same threads and allocate the same on every run.
    bool Hand(JobGroup& group, std::function<void()> job);

    // How many threads the crew has started so far.
    size_t Threads() const;

private:
    friend class JobGroup;
    struct Pending {
        JobGroup* group;
        std::function<void()> job;
    };
    void Serve();
    // A group that was waited for gives back the `jobs` it handed out.
    void Release(size_t jobs) noexcept;

    mutable mwsync::Mutex m_lock;
    mwsync::CondVar m_work;
    std::vector<Pending> m_pending;
    std::vector<std::thread> m_threads;
    size_t m_claimed = 0;  // jobs handed out by groups not yet waited for
    bool m_quit = false;
};

// Jobs that run at once, each on a thread of its own (the crew's, or one
// started for it). Wait() returns when every job handed out has ended,
// and throws the first exception that one of them threw; the destructor
// waits too, without throwing.
class JobGroup {
public:
    // On `crew`'s threads; null: on threads of the group's own.
    explicit JobGroup(Crew* crew);
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;
    ~JobGroup();

    // Starts `job`. False when no thread could be had for it: it did not run,
    // and the caller does without (or does it itself).
    bool Start(std::function<void()> job);
    void Wait();

    // How many jobs were started.
    size_t Started() const { return m_started; }

private:
    friend class Crew;
    // Runs `job` with the paths spelt as on the thread that made the group
    // (platform/Files.h).
    static std::exception_ptr Run(const std::function<void()>& job, bool utf8Paths) noexcept;
    void Ended(std::exception_ptr failure) noexcept;
    void WaitAll() noexcept;

    Crew* m_crew;
    bool m_utf8Paths;  // how the starting thread spells paths
    std::vector<std::thread> m_own;  // without a crew
    size_t m_started = 0;
    size_t m_claimed = 0;  // jobs handed to the crew, given back when waited for
    mwsync::Mutex m_lock;
    mwsync::CondVar m_ended;
    size_t m_running = 0;  // jobs handed out, not ended
    std::exception_ptr m_failure;
};

}  // namespace mwcrew
