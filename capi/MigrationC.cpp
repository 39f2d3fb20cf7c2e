// The C interface's migration (mw_migration of markweave_c.h): a handle over
// the exported class (MarkweaveMigration.h), whose observer calls the
// host's C callbacks, with the guards every function of the interface has
// (CapiCall.h): one call at a time, every failure's reason in mw_last_error,
// UTF-8 paths.
#include "markweave_c.h"

#include "CapiCall.h"
#include "MarkweaveMigration.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace mwcapi;

namespace {

// The size of the first mw_migration_observer: the least a host may hand over.
constexpr size_t kFirstMigrationObserverSize =
    offsetof(mw_migration_observer, on_record) + sizeof(mw_migration_observer::on_record);

// The class's observer calls as the host's C callbacks.
class CMigrationBridge final : public CMarkweaveMigrationObserver {
public:
    mw_migration_observer callbacks = {};

    void Set(const mw_migration_observer& host) {
        callbacks = mw_migration_observer{};
        std::memcpy(&callbacks, &host, host.size < sizeof callbacks ? host.size : sizeof callbacks);
        callbacks.size = sizeof callbacks;
    }

    void OnError(const char* pszText) override {
        if (callbacks.on_error) callbacks.on_error(callbacks.context, pszText);
    }
    void OnWarning(const char* pszText, bool bAlways) override {
        if (callbacks.on_warning) callbacks.on_warning(callbacks.context, pszText, bAlways ? 1 : 0);
    }
    bool OnInput(const MW_MIGRATION_INPUT_EVENT& e) override {
        if (!callbacks.on_input) return true;
        const mw_migration_input_event c = {static_cast<int16_t>(e.kind), e.pszPath, static_cast<int16_t>(e.verdict),
                                            MarkweaveVerdictName(e.verdict), e.pszVerdictText, e.nCommitted,
                                            e.nSkipped, e.nRefused};
        return callbacks.on_input(callbacks.context, &c) == 0;
    }
    bool OnRecord(const MW_RECORD_EVENT& e) override {
        if (!callbacks.on_record) return true;
        m_notes.clear();
        for (int32_t i = 0; i < e.nIgnoredNotes; ++i)
            m_notes.push_back({e.pIgnored[i].nElement, e.pIgnored[i].nType, static_cast<int16_t>(e.pIgnored[i].why)});
        const mw_record_event c = {static_cast<int16_t>(e.kind), e.nIndex, e.nSub, static_cast<int16_t>(e.outcome),
                                   e.nNewID, static_cast<int16_t>(e.skip.code), MarkweaveSkipCode(e.skip.code),
                                   e.pszText, e.skip.element, e.skip.offset, e.skip.count, e.skip.limit,
                                   e.skip.value, e.nElementsIgnored, e.nElementsEmpty,
                                   m_notes.empty() ? nullptr : m_notes.data(), static_cast<int32_t>(m_notes.size())};
        return callbacks.on_record(callbacks.context, &c) == 0;
    }

private:
    std::vector<mw_element_note> m_notes;  // the C form of a record's notes, reused
};

}  // namespace

struct mw_migration {
    static constexpr const char* kNoun = "the migration";
    static constexpr const char* kOne = "a migration";
    mw_migration() { mig.SetObserver(&observer); }
    CMigrationBridge observer;
    CMarkweaveMigration mig;
    // The last plan's skip reasons per input, in C arrays.
    std::vector<std::vector<int16_t>> skipCodes;
    std::vector<std::vector<uint64_t>> skipCounts;
    // The call running on the handle (InCall).
    std::mutex callLock;
    bool bInCall = false;
    std::thread::id caller;
    bool bFreeWhenDone = false;
};

namespace {

// A call that needs the handle to itself: MW_DONE when it may go on.
#define MW_MIGRATION_CALL(m)                                  \
    if ((m) == nullptr) return NullArgument("the migration"); \
    InCall<mw_migration> call(m);                             \
    if (call.Refused()) return call.Busy()

// A plan's or a run's result as the interface gives it, with its first
// error in mw_last_error.
int Outcome(mw_migration& m, int code, const char* pszWhat) {
    if (code == 0) return MW_DONE;
    const char* first = m.mig.Error(0);
    std::string why = first != nullptr ? first : std::string(pszWhat) + " failed";
    if (code == 2) return FailWith(MW_E_ARGUMENT, why, 0);
    return FailWith(MW_NONE, why, 0);
}

// An optional output's path: null or "" for none, otherwise checked.
int OptionalPath(const char* pszPath, const char* pszWhat) {
    return pszPath == nullptr ? MW_DONE : CheckPath(pszPath, pszWhat);
}

}  // namespace

extern "C" {

int MARKWEAVE_CALL mw_migration_create(mw_migration** out) {
    const Entry entry;
    if (out == nullptr) return NullArgument("the migration's out-parameter");
    *out = nullptr;
    return Guard([&] {
        *out = new mw_migration;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_migration_add_input(mw_migration* m, int kind, const char* path) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (const int check = CheckPath(path, "the input's path"); check != MW_DONE) return check;
    if (kind < MW_KIND_POINTS || kind > MW_KIND_LINES)
        return FailWith(MW_E_ARGUMENT,
                        "the input kind " + std::to_string(kind) + " is none of 1 points, 2 patterns, 3 lines", 0);
    return Guard([&] {
        m->mig.AddInput(static_cast<MW_INPUT_KIND>(kind), path);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_migration_set_library(mw_migration* m, const char* path) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (const int check = CheckPath(path, "the library path"); check != MW_DONE) return check;
    return Guard([&] {
        m->mig.SetLibrary(path);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_migration_set_index(mw_migration* m, const char* path) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (const int check = OptionalPath(path, "the index path"); check != MW_DONE) return check;
    return Guard([&] {
        m->mig.SetIndex(path);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_migration_set_report(mw_migration* m, const char* path) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (const int check = OptionalPath(path, "the report path"); check != MW_DONE) return check;
    return Guard([&] {
        m->mig.SetReport(path);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_migration_set_lib_id(mw_migration* m, int16_t lib_id) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetLibID(lib_id);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_clear_lib_id(mw_migration* m) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.ClearLibID();
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_work_limit(mw_migration* m, uint64_t limit) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetWorkLimit(limit);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_workers(mw_migration* m, int workers) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetWorkers(workers);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_refuse_verdicts(mw_migration* m, unsigned mask) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetRefusedVerdicts(mask);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_accept_damaged(mw_migration* m, int accept_damaged) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetAcceptDamaged(accept_damaged != 0);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_strict(mw_migration* m, int strict) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetStrict(strict != 0);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_force(mw_migration* m, int force) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    m->mig.SetForce(force != 0);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_set_observer(mw_migration* m, const mw_migration_observer* observer) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (observer == nullptr) {
        m->observer.callbacks = mw_migration_observer{};
        return MW_DONE;
    }
    if (observer->size < kFirstMigrationObserverSize)
        return FailWith(MW_E_ARGUMENT, "the observer's size is not set (sizeof(mw_migration_observer))", 0);
    m->observer.Set(*observer);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_plan(mw_migration* m) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    return Guard([&] {
        m->skipCodes.clear();
        m->skipCounts.clear();
        const int code = m->mig.Plan();
        for (int i = 0; i < m->mig.PlanInputCount(); ++i) {
            std::vector<int16_t> codes;
            std::vector<uint64_t> counts;
            for (int at = 0;; ++at) {
                const MW_SKIP_CODE reason = m->mig.PlanSkipReason(i, at);
                if (reason == MW_SKIP_NONE) break;
                codes.push_back(static_cast<int16_t>(reason));
                counts.push_back(m->mig.PlanSkipCount(i, reason));
            }
            m->skipCodes.push_back(std::move(codes));
            m->skipCounts.push_back(std::move(counts));
        }
        return Outcome(*m, code, "the plan");
    });
}

int MARKWEAVE_CALL mw_migration_plan_input_count(mw_migration* m, int32_t* count) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (count == nullptr) return NullArgument("the count's out-parameter");
    *count = m->mig.PlanInputCount();
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_plan_input(mw_migration* m, int32_t i, mw_plan_input* input) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (input == nullptr) return NullArgument("the input's out-parameter");
    MW_PLAN_INPUT p;
    if (!m->mig.PlanInput(i, &p) || static_cast<size_t>(i) >= m->skipCodes.size())
        return FailWith(MW_E_ARGUMENT,
                        "the plan has no input " + std::to_string(i) + " (it has " +
                            std::to_string(m->mig.PlanInputCount()) + ", from 0)",
                        0);
    const auto& codes = m->skipCodes[static_cast<size_t>(i)];
    const auto& counts = m->skipCounts[static_cast<size_t>(i)];
    *input = mw_plan_input{static_cast<int16_t>(p.kind),
                           p.pszPath,
                           p.bReached,
                           static_cast<int16_t>(p.verdict),
                           p.pszVerdictName,
                           p.pszVerdictText,
                           p.bRefused,
                           p.pszError,
                           p.nConverts,
                           p.nSkipped,
                           p.nRefusedByLibrary,
                           p.bTakesIDs,
                           p.nFirstID,
                           p.nLastID,
                           p.nHighIDs,
                           static_cast<int32_t>(codes.size()),
                           codes.empty() ? nullptr : codes.data(),
                           counts.empty() ? nullptr : counts.data()};
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_plan_hazard_count(mw_migration* m, int32_t* count) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (count == nullptr) return NullArgument("the count's out-parameter");
    *count = m->mig.PlanHazardCount();
    return MW_DONE;
}

const char* MARKWEAVE_CALL mw_migration_plan_hazard(mw_migration* m, int32_t i) {
    const Entry entry;
    if (m == nullptr) {
        NullArgument("the migration");
        return nullptr;
    }
    InCall<mw_migration> call(m);
    if (call.Refused()) {
        call.Busy();
        return nullptr;
    }
    const char* text = m->mig.PlanHazard(i);
    if (text == nullptr) FailWith(MW_E_ARGUMENT, "the plan has no hazard " + std::to_string(i), 0);
    return text;
}

int MARKWEAVE_CALL mw_migration_plan_symbols(mw_migration* m, uint64_t* symbols) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (symbols == nullptr) return NullArgument("the symbols' out-parameter");
    *symbols = m->mig.PlanSymbols();
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_run(mw_migration* m) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    return Guard([&] { return Outcome(*m, m->mig.Run(), "the migration"); });
}

int MARKWEAVE_CALL mw_migration_cancel(mw_migration* m) {
    const Entry entry;
    if (m == nullptr) return NullArgument("the migration");
    m->mig.Cancel();
    return MW_DONE;
}

int MARKWEAVE_CALL mw_migration_error_count(mw_migration* m, int32_t* count) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (count == nullptr) return NullArgument("the count's out-parameter");
    *count = m->mig.ErrorCount();
    return MW_DONE;
}

const char* MARKWEAVE_CALL mw_migration_error(mw_migration* m, int32_t i) {
    const Entry entry;
    if (m == nullptr) {
        NullArgument("the migration");
        return nullptr;
    }
    InCall<mw_migration> call(m);
    if (call.Refused()) {
        call.Busy();
        return nullptr;
    }
    const char* text = m->mig.Error(i);
    if (text == nullptr) FailWith(MW_E_ARGUMENT, "there is no error " + std::to_string(i), 0);
    return text;
}

int MARKWEAVE_CALL mw_migration_warning_count(mw_migration* m, int32_t* count) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (count == nullptr) return NullArgument("the count's out-parameter");
    *count = m->mig.WarningCount();
    return MW_DONE;
}

const char* MARKWEAVE_CALL mw_migration_warning(mw_migration* m, int32_t i) {
    const Entry entry;
    if (m == nullptr) {
        NullArgument("the migration");
        return nullptr;
    }
    InCall<mw_migration> call(m);
    if (call.Refused()) {
        call.Busy();
        return nullptr;
    }
    const char* text = m->mig.Warning(i);
    if (text == nullptr) FailWith(MW_E_ARGUMENT, "there is no warning " + std::to_string(i), 0);
    return text;
}

int MARKWEAVE_CALL mw_migration_result_of(mw_migration* m, mw_migration_result* result) {
    const Entry entry;
    MW_MIGRATION_CALL(m);
    if (result == nullptr) return NullArgument("the result's out-parameter");
    *result = mw_migration_result{m->mig.Cancelled() ? 1 : 0, m->mig.Saved() ? 1 : 0, m->mig.IndexPlaced() ? 1 : 0,
                                  m->mig.Symbols()};
    return MW_DONE;
}

void MARKWEAVE_CALL mw_migration_free(mw_migration* m) {
    const Entry entry;
    if (m == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m->callLock);
        if (m->bInCall) {
            // The running call stops, and frees the handle when it returns.
            m->bFreeWhenDone = true;
            m->mig.Cancel();
            // From its own observer: the host's callbacks hear no more.
            if (m->caller == std::this_thread::get_id()) m->observer.callbacks = mw_migration_observer{};
            FailWith(MW_NONE, "the migration is in use by a call: it stops, and is freed when that call returns", 0);
            return;
        }
    }
    delete m;
}

}  // extern "C"
