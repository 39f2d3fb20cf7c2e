// Work done on worker threads and finished in order on the calling thread.
//
// A whole-file conversion is a sequence of tasks (records, sub-styles). Each
// task has a part that touches nothing but its own result (decoding,
// checking, building the items: Work) and a part that must run in the
// file's order on the caller's thread (the commit, every observer event:
// Finish). RunOrdered hands tasks out in batches to up to `workers` threads
// and finishes the batches strictly in order, so what Finish does, and in
// which order, is exactly what a serial run does; with one worker no thread
// is started and each task is worked and finished in turn (or, for a Local
// that hears where batches end, each batch of tasks worked, then finished:
// the same batches as with workers). The workers are jobs of `crew`
// (platform/Crew.h) when one is given, and threads of their own otherwise.
//
// Next(Task&) produces the tasks in order (false: no more); it runs under
// the pipeline's lock, on whichever thread asks, so it may keep state but
// must be quick. Work(const Task&, Result&, Local&) runs on a worker with
// that worker's own Local (buffers it reuses); Finish(const Task&, Result&)
// runs on the caller's thread. Results are kept and reused from batch to
// batch, so a Result may hold buffers that keep their size.
//
// An exception from Work is held with its task and thrown on the caller's
// thread when Finish reaches that task (the tasks before it are finished,
// none after it); an exception from Finish stops the workers. Either way
// every worker has ended when RunOrdered returns or throws.
#pragma once

#include "platform/Crew.h"
#include "platform/Sync.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace mwconv {

// The most worker threads a conversion starts.
constexpr int kMaxWorkers = 8;

// The tasks handed to a worker at once.
constexpr size_t kBatchTasks = 32;

namespace ordered_detail {

// A Local with EndBatch(bool onWorker) hears where each batch of tasks ends
// (after its last task is worked, before any of it is finished): on a
// worker, or, in a serial run, on the caller's thread, which then works a
// batch of tasks before it finishes them.
template <class Local>
concept HearsBatches = requires(Local& l) { l.EndBatch(true); };

template <class Task, class Result>
struct Batch {
    std::unique_ptr<Task[]> tasks;
    std::unique_ptr<Result[]> results;  // kept from batch to batch: a Result need not move
    size_t count = 0;           // tasks held
    size_t failedAt = 0;        // with `failure`: the task that threw
    std::exception_ptr failure;
    bool ready = false;
};

}  // namespace ordered_detail

template <class Task, class Result, class Local, class NextFn, class WorkFn, class FinishFn>
void RunOrdered(int workers, NextFn&& next, WorkFn&& work, FinishFn&& finish, mwcrew::Crew* crew = nullptr) {
    if (workers > kMaxWorkers) workers = kMaxWorkers;
    if constexpr (ordered_detail::HearsBatches<Local>) {
        if (workers <= 1) {
            Local local;
            const std::unique_ptr<Task[]> tasks = std::make_unique<Task[]>(kBatchTasks);
            const std::unique_ptr<Result[]> results = std::make_unique<Result[]>(kBatchTasks);
            for (;;) {
                size_t count = 0, upTo = 0;
                std::exception_ptr failure;
                try {
                    while (count < kBatchTasks && next(tasks[count])) ++count;
                } catch (...) {
                    failure = std::current_exception();
                }
                const bool last = failure || count < kBatchTasks;
                try {
                    for (; upTo < count; ++upTo) work(tasks[upTo], results[upTo], local);
                } catch (...) {
                    failure = std::current_exception();  // before the tasks that were not had
                }
                local.EndBatch(false);
                for (size_t i = 0; i < upTo; ++i) finish(tasks[i], results[i]);
                if (failure) std::rethrow_exception(failure);
                if (last) return;
            }
        }
    }
    if (workers <= 1) {
        Local local;
        Task task;
        Result result;
        while (next(task)) {
            work(task, result, local);
            finish(task, result);
        }
        return;
    }

    // Batches of a few dozen tasks keep the hand-over rare; a ring of a
    // little more than two batches a worker lets the workers run ahead of
    // the commits without holding much.
    const size_t ringSize = static_cast<size_t>(workers) * 2 + 2;
    using BatchT = ordered_detail::Batch<Task, Result>;
    std::vector<BatchT> ring(ringSize);
    for (BatchT& b : ring) {
        b.tasks = std::make_unique<Task[]>(kBatchTasks);
        b.results = std::make_unique<Result[]>(kBatchTasks);
    }

    mwsync::Mutex lock;
    mwsync::CondVar workReady;   // a batch was finished: room in the ring
    mwsync::CondVar batchReady;  // a batch was worked
    size_t handedOut = 0;                // batches handed to workers
    size_t finished = 0;                 // batches finished by the caller
    size_t idle = 0;                     // workers waiting for room in the ring
    bool noMoreTasks = false;
    bool stop = false;

    auto workerLoop = [&]() {
        Local local;
        for (;;) {
            BatchT* b = nullptr;
            {
                std::unique_lock<mwsync::Mutex> hold(lock);
                if (!(stop || noMoreTasks || handedOut - finished < ringSize)) {
                    ++idle;
                    workReady.wait(hold, [&] { return stop || noMoreTasks || handedOut - finished < ringSize; });
                    --idle;
                }
                if (stop || noMoreTasks) return;
                b = &ring[handedOut % ringSize];
                b->count = 0;
                b->failure = nullptr;
                b->ready = false;
                try {
                    while (b->count < kBatchTasks && next(b->tasks[b->count])) ++b->count;
                } catch (...) {
                    b->failure = std::current_exception();
                    b->failedAt = b->count;
                }
                if (b->count < kBatchTasks || b->failure) noMoreTasks = true;
                ++handedOut;
                if (noMoreTasks) workReady.notify_all();
            }
            if (!b->failure) {
                for (size_t i = 0; i < b->count; ++i) {
                    try {
                        work(b->tasks[i], b->results[i], local);
                    } catch (...) {
                        b->failure = std::current_exception();
                        b->failedAt = i;
                        break;
                    }
                }
            }
            if constexpr (ordered_detail::HearsBatches<Local>) local.EndBatch(true);
            {
                std::lock_guard<mwsync::Mutex> hold(lock);
                b->ready = true;
            }
            batchReady.notify_one();
        }
    };

    // Ends the workers on every way out, exceptions from Finish included:
    // the workers are jobs of the crew (platform/Crew.h), or threads of
    // their own when there is none.
    struct Workers {
        mwcrew::JobGroup jobs;
        mwsync::Mutex& lock;
        bool& stop;
        mwsync::CondVar& workReady;
        void End() {
            {
                std::lock_guard<mwsync::Mutex> hold(lock);
                stop = true;
            }
            workReady.notify_all();
        }
        ~Workers() { End(); }  // the group then waits for the jobs
    } team{mwcrew::JobGroup(crew), lock, stop, workReady};
    for (int i = 0; i < workers; ++i) {
        // Fewer threads than asked for: the ones started do the work.
        if (!team.jobs.Start(workerLoop)) break;
    }
    if (team.jobs.Started() == 0) {
        // No thread at all: the run is a serial one.
        RunOrdered<Task, Result, Local>(1, next, work, finish);
        return;
    }

    for (;;) {
        BatchT* b = nullptr;
        {
            std::unique_lock<mwsync::Mutex> hold(lock);
            batchReady.wait(hold, [&] { return (finished < handedOut && ring[finished % ringSize].ready) ||
                                               (noMoreTasks && finished == handedOut); });
            if (finished == handedOut) break;  // every batch finished, no more tasks
            b = &ring[finished % ringSize];
        }
        const size_t upTo = b->failure ? b->failedAt : b->count;
        for (size_t i = 0; i < upTo; ++i) finish(b->tasks[i], b->results[i]);
        if (b->failure) std::rethrow_exception(b->failure);
        bool wake = false;
        {
            std::lock_guard<mwsync::Mutex> hold(lock);
            ++finished;
            // Workers that found the ring full sleep until it is half empty,
            // and are then woken together: one wake-up for several batches
            // rather than one for every batch the commits get through.
            wake = idle > 0 && 2 * (handedOut - finished) <= ringSize;
        }
        if (wake) workReady.notify_all();
    }
    // The workers have seen the end of the tasks; a worker that failed
    // outside its tasks fails the run.
    team.End();
    team.jobs.Wait();
}

// How many entries (records, styles) each task holds when a look over a
// whole file of `entries` entries is cut into runs for `workers` workers:
// some eight batches of runs for every worker, so that they end together,
// each run of at least `fewest` entries.
inline int RunLength(int entries, int workers, int fewest = 8) {
    const int runs = (workers < kMaxWorkers ? workers : kMaxWorkers) * static_cast<int>(kBatchTasks) * 8;
    const int length = runs > 0 ? (entries + runs - 1) / runs : entries;
    return length > fewest ? length : fewest;
}

// Entries [from, to) of a whole file, as one task.
struct EntryRun {
    int from = 0, to = 0;
};

// Hands out entries `first` up to `end` in runs of `length`, in order.
class EntryRuns {
public:
    EntryRuns(int first, int end, int length) : m_next(first), m_end(end), m_length(length) {}
    // False when every entry is handed out.
    bool Next(EntryRun& run) {
        if (m_next >= m_end) return false;
        run.from = m_next;
        run.to = m_end - m_next > m_length ? m_next + m_length : m_end;
        m_next = run.to;
        return true;
    }

private:
    int m_next, m_end, m_length;
};

}  // namespace mwconv
