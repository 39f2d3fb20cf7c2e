// One look over a whole file's entries (records, or styles with their
// sub-styles) before anything of it is converted: the structure check that
// the verdict rests on, within its budget, and the count of the work the
// file declares, against its limit, made together in one walk of runs of
// entries on the worker threads. Each run is checked and counted on a
// worker from nothing before it, and added to the whole on the caller's
// thread in file order; what a run's figures could not say alone (where the
// budget or the limit falls inside it) is worked again there from the exact
// figures before it. So every figure, and the places where the budget stops
// the check and the limit stops the count, are those of the walk on one
// thread, for any number of workers.
//
// The workers share what their checks have spent: once it passes the
// budget, the check is known to stop within the runs handed out (no entry's
// bytes depend on where the walk began), so later runs are not checked on
// the workers, and the check's work stays within about twice the budget
// however the entries share their bytes.
#pragma once

#include "kit/OrderedWork.h"
#include "oldfile/DeclaredWork.h"
#include "oldfile/StructureCheck.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace mwconv {

// The structure check's part of a look: the whole check's figures, begun
// (the table's verdict: fits) by the caller.
struct StructureLook {
    uint64_t budget = 0;
    StructureCheck check;
};

// Entries 1 to nCount - 1, on `workers` threads (the jobs of `crew` when
// one is given). `structure` (null: no check) and `work` (null: no
// count) receive the figures. check(from, to, run) is one run of the check
// as its reader walks it (StructureRun); count(from, to, limit, work, alone)
// adds the declared work of entries [from, to) to `work` against `limit`,
// and to `alone` what they declare once a count has passed its limit.
template <class Check, class Count>
void LookAtEntries(int16_t nCount, int workers, mwcrew::Crew* crew, StructureLook* structure, WorkLimit* work,
                   const Check& check, const Count& count) {
    const int entries = nCount - 1;
    workers = std::min(workers, kMaxWorkers);
    const int length = RunLength(entries, workers);
    if (workers <= 1 || entries < 2 * length) {
        // One run from the first entry, with the exact figures throughout.
        if (structure != nullptr && nCount > 1) {
            StructureRun run;
            run.budget = structure->budget;
            run.check = structure->check;
            check(1, static_cast<int>(nCount), run);
            structure->check = run.check;
        }
        if (work != nullptr && !work->Over() && nCount > 1) {
            DeclaredWork alone;
            count(1, static_cast<int>(nCount), work->Limit(), work->Work(), alone);
        }
        return;
    }

    struct RunLook {
        StructureRun structure;
        bool checked = false;  // the check of the run was made on the worker
        DeclaredWork free;     // the run's count as if no limit were near
        DeclaredWork alone;
        bool counted = false;
    };
    struct Local {
        uint64_t told = 0;     // what the run has told of its spending so far
        uint64_t pending = 0;  // of that, what is not yet added to `shared`
    };
    constexpr uint64_t kShareEvery = uint64_t{1} << 16;
    const uint64_t budget = structure != nullptr ? structure->budget : 0;
    std::atomic<uint64_t> shared{0};   // what the workers' checks have spent, all runs together
    std::atomic<bool> stopped{false};  // the check has stopped at its budget
    std::atomic<bool> over{work == nullptr || work->Over()};  // nothing more changes the count
    EntryRuns runs(1, nCount, length);
    int covered = 1;     // the entries that the figures cover end here
    uint64_t spent = 0;  // the bytes the check on one thread has spent by `covered`
    bool checkDone = structure == nullptr;

    const auto overBudget = [&](uint64_t more) {
        return stopped.load(std::memory_order_relaxed) || shared.load(std::memory_order_relaxed) + more > budget;
    };
    const auto next = [&](EntryRun& t) {
        const bool checking = structure != nullptr && !overBudget(0);
        return (checking || !over.load(std::memory_order_relaxed)) && runs.Next(t);
    };
    const auto workRun = [&](const EntryRun& t, RunLook& r, Local& local) {
        r.checked = false;
        r.counted = false;
        if (structure != nullptr && !overBudget(0)) {
            r.structure = StructureRun{};
            r.structure.budget = budget;
            local.told = 0;
            local.pending = 0;
            r.structure.giveUp = [&](uint64_t delta) {
                local.told += delta;
                local.pending += delta;
                if (local.pending >= kShareEvery) {
                    shared.fetch_add(local.pending, std::memory_order_relaxed);
                    local.pending = 0;
                }
                return overBudget(local.pending);
            };
            check(t.from, t.to, r.structure);
            r.structure.giveUp = nullptr;
            shared.fetch_add(local.pending + (r.structure.spent - local.told), std::memory_order_relaxed);
            r.checked = true;
        }
        if (!over.load(std::memory_order_relaxed)) {
            r.free = DeclaredWork{};
            r.alone = DeclaredWork{};
            count(t.from, t.to, UINT64_MAX, r.free, r.alone);
            r.counted = true;
        }
    };
    const auto finish = [&](const EntryRun& t, RunLook& r) {
        if (!checkDone) {
            const StructureRun& s = r.structure;
            if (r.checked && !s.givenUp && !s.check.partial && (!s.tested || spent + s.lastTest <= budget)) {
                AddRun(structure->check, s.check);
                spent += s.spent;
            } else {
                StructureRun again;
                again.budget = budget;
                again.spent = spent;
                check(t.from, t.to, again);
                AddRun(structure->check, again.check);
                spent = again.spent;
                if (again.check.partial) {
                    checkDone = true;
                    stopped.store(true, std::memory_order_relaxed);
                }
            }
        }
        // A run is left uncounted only once nothing more changes the count.
        if (work != nullptr && !work->Over() && r.counted) {
            work->AddRun(r.free, r.alone, [&](DeclaredWork& exact, uint64_t limit) {
                DeclaredWork alone;
                count(t.from, t.to, limit, exact, alone);
            });
            if (work->Over()) over.store(true, std::memory_order_relaxed);
        }
        covered = t.to;
    };
    RunOrdered<EntryRun, RunLook, Local>(workers, next, workRun, finish, crew);
    // The runs handed out end before the last entry only when nothing more
    // changes the count and the workers' checks had spent past the budget:
    // the check on one thread stops right after them, which the rest of the
    // check from the exact bytes says.
    if (!checkDone && covered < nCount) {
        StructureRun rest;
        rest.budget = budget;
        rest.spent = spent;
        check(covered, static_cast<int>(nCount), rest);
        AddRun(structure->check, rest.check);
    }
}

}  // namespace mwconv
