// The verdict on a whole old file. The order of the rules: the new library's
// magic first (nothing else can be meant); then the kind given, as its own
// reader sees it; a file that fails that is looked at as text, then in the
// other subgraph layout (points for patterns, and the reverse), then as the
// other family's file; what is left is damaged, or no old file at all when
// even its table does not fit.
#include "converter/InputVerdict.h"

#include "kit/OrderedWork.h"
#include "linestyle/LineStyleReader.h"
#include "subgraph/SubgraphReader.h"

#include <algorithm>
#include <atomic>

namespace {

const char* NounOf(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "point-symbol";
        case MW_INPUT_PATTERNS: return "pattern";
        case MW_INPUT_LINES: return "line-style";
    }
    return "old";
}

// A look over entries 1 to nCount - 1 (records, or styles), in runs on
// `workers` threads. walk(from, to, run) is one run of the look as its
// reader walks it. Each run is worked from 0 bytes spent on a worker and
// added to the whole on this thread in file order; a run whose budget tests
// could come out otherwise once the bytes before it are known (or that was
// given up, or stopped at the budget on its own) is walked again here from
// the exact bytes spent, so the figures and the place where the budget stops
// the look are the serial walk's.
//
// The workers share what they have spent: once it passes the budget, the
// whole look is known to stop within the runs handed out (no record's
// bytes depend on where the walk began), so no further run is handed out
// and the ones under way are given up; the work stays within about twice
// the budget however the records share their bytes.
template <class Walk>
void LookInRuns(int16_t nCount, uint64_t budget, int workers, StructureCheck& whole, const Walk& walk) {
    const int entries = nCount - 1;
    workers = std::min(workers, mwconv::kMaxWorkers);
    const int length = mwconv::RunLength(entries, workers);
    if (workers <= 1 || entries < 2 * length) {
        StructureRun run;
        run.budget = budget;
        walk(1, static_cast<int>(nCount), run);
        whole = run.check;
        return;
    }

    using Task = mwconv::EntryRun;
    struct Local {
        uint64_t told = 0;     // what the run has told of its spending so far
        uint64_t pending = 0;  // of that, what is not yet added to `shared`
    };
    constexpr uint64_t kShareEvery = uint64_t{1} << 16;
    std::atomic<uint64_t> shared{0};  // what the workers have spent, all runs together
    std::atomic<bool> stopped{false};  // the whole look has stopped at its budget
    mwconv::EntryRuns runs(1, nCount, length);
    int covered = 1;                   // the entries `whole` covers end here
    uint64_t spent = 0;                // the bytes the serial walk has spent by `covered`
    bool done = false;

    const auto overBudget = [&](uint64_t more) {
        return stopped.load(std::memory_order_relaxed) || shared.load(std::memory_order_relaxed) + more > budget;
    };
    const auto next = [&](Task& t) {
        return !overBudget(0) && runs.Next(t);
    };
    const auto work = [&](const Task& t, StructureRun& run, Local& local) {
        run = StructureRun{};
        run.budget = budget;
        local.told = 0;
        local.pending = 0;
        run.giveUp = [&](uint64_t delta) {
            local.told += delta;
            local.pending += delta;
            if (local.pending >= kShareEvery) {
                shared.fetch_add(local.pending, std::memory_order_relaxed);
                local.pending = 0;
            }
            return overBudget(local.pending);
        };
        walk(t.from, t.to, run);
        run.giveUp = nullptr;
        shared.fetch_add(local.pending + (run.spent - local.told), std::memory_order_relaxed);
    };
    const auto finish = [&](const Task& t, StructureRun& run) {
        if (done) return;
        if (!run.givenUp && !run.check.partial && (!run.tested || spent + run.lastTest <= budget)) {
            AddRun(whole, run.check);
            spent += run.spent;
        } else {
            StructureRun again;
            again.budget = budget;
            again.spent = spent;
            walk(t.from, t.to, again);
            AddRun(whole, again.check);
            spent = again.spent;
            if (again.check.partial) {
                done = true;
                stopped.store(true, std::memory_order_relaxed);
            }
        }
        covered = t.to;
    };
    mwconv::RunOrdered<Task, StructureRun, Local>(workers, next, work, finish);
    // The runs handed out end before the last entry only when the workers
    // had spent past the budget: the serial walk stops right after them,
    // which the rest of the walk from the exact bytes says.
    if (!done && covered < nCount) {
        StructureRun rest;
        rest.budget = budget;
        rest.spent = spent;
        walk(covered, static_cast<int>(nCount), rest);
        AddRun(whole, rest.check);
    }
}

}  // namespace

StructureCheck CheckOldFile(const ByteReader& file, MW_INPUT_KIND kind, uint64_t budget, int workers) {
    const subgraph::FileKind fileKind = kind == MW_INPUT_POINTS ? subgraph::FileKind::Points : subgraph::FileKind::Patterns;
    if (workers <= 1)
        return kind == MW_INPUT_LINES ? CheckLineStyleStructure(file, budget)
                                      : subgraph::CheckSubgraphStructure(file, fileKind, budget);
    StructureCheck check;
    int16_t nCount = 0;
    if (kind == MW_INPUT_LINES) {
        if (!BeginLineStyleStructure(file, check, nCount)) return check;
        LookInRuns(nCount, budget, workers, check,
                   [&](int from, int to, StructureRun& run) { CheckLineStyles(file, nCount, from, to, run); });
        return check;
    }
    if (!subgraph::BeginSubgraphStructure(file, fileKind, check, nCount)) return check;
    LookInRuns(nCount, budget, workers, check, [&](int from, int to, StructureRun& run) {
        subgraph::CheckSubgraphRecords(file, fileKind, nCount, from, to, run);
    });
    return check;
}

namespace {

std::string EmptyText(MW_INPUT_KIND kind, const StructureCheck& c) {
    if (c.looked == 0) return "holds nothing to convert: it has no " + std::string(kind == MW_INPUT_LINES ? "line styles" : "records");
    const bool one = c.looked == 1;
    if (kind == MW_INPUT_LINES)
        return one ? std::string("holds nothing to convert: its one style has no sub-styles, or its sub-style no elements")
                   : "holds nothing to convert: its " + std::to_string(c.looked) +
                         " styles and sub-styles have no sub-styles or no elements";
    return one ? std::string("holds nothing to convert: its one record is unused or has no elements")
               : "holds nothing to convert: its " + std::to_string(c.looked) +
                     " records are unused or have no elements";
}

std::string DamagedText(MW_INPUT_KIND kind, const StructureCheck& c) {
    const std::string what = kind == MW_INPUT_LINES ? " sub-styles and style entries" : " records";
    std::string text = "is damaged: " + std::to_string(c.damaged + c.junk) + " of its " + std::to_string(c.Holding()) +
                       what + " that hold something do not decode";
    if (c.firstDamaged >= 0)
        text += kind == MW_INPUT_LINES ? " (the first: style " + std::to_string(c.firstDamaged / 65536) +
                                             " sub-style " + std::to_string(c.firstDamaged % 65536) + ")"
                                       : " (the first: record " + std::to_string(c.firstDamaged) + ")";
    return text;
}

}  // namespace

InputVerdict JudgeOldFile(const ByteReader& file, MW_INPUT_KIND kind, int workers) {
    InputVerdict v;
    const uint64_t budget = StructureBudget(file.Size());
    const std::string noun = NounOf(kind);
    const auto notOld = [&](MW_LOOKS_LIKE looks, std::string text) {
        v.verdict = MW_VERDICT_NOT_OLD;
        v.looksLike = looks;
        v.text = std::move(text);
        return v;
    };
    if (LooksLikeSymbolLibrary(file)) return notOld(MW_LOOKS_LIBRARY, "is a markweave library, not an old file");
    v.own = CheckOldFile(file, kind, budget, workers);
    // Sound in the layout of the kind given: what it is, also when the
    // other subgraph layout reads it sound too (bytes that fit both
    // convert as the caller asked).
    if (v.own.Sound()) {
        v.verdict = MW_VERDICT_SOUND;
        v.text = "reads as a " + noun + " file";
        return v;
    }
    if (LooksLikeIndexFile(file)) return notOld(MW_LOOKS_INDEX, "is a symbol index file, not an old file");
    if (LooksLikeText(file)) return notOld(MW_LOOKS_TEXT, "is a text file, not an old file");
    // Point symbols and patterns share their records and differ only in the
    // size of an index entry (4 bytes or 6): a file that reads sound only in
    // the other layout is a file of the other kind, given for this one.
    const bool subgraphKind = kind != MW_INPUT_LINES;
    if (subgraphKind) {
        const MW_INPUT_KIND sibling = kind == MW_INPUT_POINTS ? MW_INPUT_PATTERNS : MW_INPUT_POINTS;
        if (CheckOldFile(file, sibling, budget, workers).Sound()) {
            v.verdict = MW_VERDICT_OTHER_KIND;
            v.looksLike = sibling == MW_INPUT_POINTS ? MW_LOOKS_POINTS : MW_LOOKS_PATTERNS;
            v.text = "is a " + std::string(NounOf(sibling)) + " file, not a " + noun + " file";
            return v;
        }
    }
    // The other family's structure check.
    bool other = false;
    if (subgraphKind)
        other = CheckOldFile(file, MW_INPUT_LINES, budget, workers).Sound();
    else
        other = CheckOldFile(file, MW_INPUT_POINTS, budget, workers).Sound() ||
                CheckOldFile(file, MW_INPUT_PATTERNS, budget, workers).Sound();
    if (other) {
        v.verdict = MW_VERDICT_OTHER_KIND;
        v.looksLike = subgraphKind ? MW_LOOKS_LINE_STYLES : MW_LOOKS_SUBGRAPH;
        v.text = "is not a " + noun + " file; it reads as " +
                 (subgraphKind ? std::string("a line-style file") : std::string("a point-symbol or pattern file"));
        return v;
    }
    if (!v.own.fits) return notOld(MW_LOOKS_UNKNOWN, v.own.whyNot);
    if (v.own.Empty()) {
        v.verdict = MW_VERDICT_EMPTY;
        v.text = EmptyText(kind, v.own);
        return v;
    }
    v.verdict = MW_VERDICT_DAMAGED;
    v.text = DamagedText(kind, v.own);
    return v;
}
