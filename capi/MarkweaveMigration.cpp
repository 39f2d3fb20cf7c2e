// The exported migration class (MarkweaveMigration.h): plain settings kept
// for the library's migration unit (converter/Migration.h), one unit made
// for every Plan or Run, its observer's calls passed on with the library's
// texts as const char*, and its results kept until the next call.
#include "MarkweaveMigration.h"

#include "converter/Migration.h"

#include <exception>
#include <memory>
#include <type_traits>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

CMarkweaveMigrationObserver::~CMarkweaveMigrationObserver() = default;
void CMarkweaveMigrationObserver::OnError(const char*) {}
void CMarkweaveMigrationObserver::OnWarning(const char*, bool) {}
bool CMarkweaveMigrationObserver::OnInput(const MW_MIGRATION_INPUT_EVENT&) { return true; }
bool CMarkweaveMigrationObserver::OnRecord(const MW_RECORD_EVENT&) { return true; }

namespace {

// The unit's observer calls as the host's observer takes them. An exception
// that the host's observer throws stops the run; it is thrown again once
// the run has ended and every earlier file is as it was.
class HostBridge final : public mwmig::MigrationObserver {
public:
    HostBridge(CMarkweaveMigrationObserver& host, mwmig::Migration& migration) : m_host(host), m_migration(migration) {}

    void OnError(const std::string& text) override {
        Call([&] { m_host.OnError(text.c_str()); });
    }
    void OnWarning(const std::string& text, bool always) override {
        Call([&] { m_host.OnWarning(text.c_str(), always); });
    }
    void OnInputDone(const InputRun& in) override {
        const MW_MIGRATION_INPUT_EVENT e = {in.kind,       in.path.c_str(), in.verdict, in.verdictText.c_str(),
                                            in.committed, in.skipped,      in.refused};
        // The unit stops at its next check: before the next input, or the commit.
        if (!Call([&] { return m_host.OnInput(e); })) m_migration.Cancel();
    }
    bool OnRecord(const InputRun& in, const RecordOutcome& r) override {
        m_text.assign(in.TextOf(r));
        const auto notes = in.IgnoredOf(r);
        int32_t ignored = 0, empty = 0;
        for (const MW_ELEMENT_NOTE& n : notes) ++(n.why == MW_ELEMENT_NEGATIVE_POINTS ? empty : ignored);
        MW_RECORD_EVENT e = {};
        e.kind = in.kind;
        e.nIndex = r.nIndex;
        e.nSub = r.nSub;
        e.outcome = r.outcome;
        e.nNewID = r.nNewID;
        e.skip = in.SkipOf(r);
        e.pszText = m_text.c_str();
        e.nElementsIgnored = ignored;
        e.nElementsEmpty = empty;
        e.pIgnored = notes.empty() ? nullptr : notes.data();
        e.nIgnoredNotes = static_cast<int32_t>(notes.size());
        return Call([&] { return m_host.OnRecord(e); });
    }

    // The host's exception, if one stopped the run.
    std::exception_ptr Thrown() const { return m_thrown; }

private:
    template <class F>
    bool Call(F f) {
        if (m_thrown) return false;
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                return true;
            } else {
                return f();
            }
        } catch (...) {
            m_thrown = std::current_exception();
            m_migration.Cancel();
            return false;
        }
    }

    CMarkweaveMigrationObserver& m_host;
    mwmig::Migration& m_migration;
    std::string m_text;
    std::exception_ptr m_thrown;
};

}  // namespace

struct CMarkweaveMigration::Impl {
    mwmig::MigrationSettings settings;
    CMarkweaveMigrationObserver* observer = nullptr;

    // The unit that runs now, for Cancel from any thread.
    std::mutex lock;
    mwmig::Migration* running = nullptr;
    bool cancelPending = false;

    // The last Plan's, and what the last Plan or Run said.
    mwmig::MigrationPlan plan;
    std::vector<std::string> errors, warnings;
    bool cancelled = false, saved = false, indexPlaced = false;
    uint64_t symbols = 0;

    int Go(bool asPlan) {
        plan = mwmig::MigrationPlan();
        errors.clear();
        warnings.clear();
        cancelled = saved = indexPlaced = false;
        symbols = 0;

        mwmig::Migration migration(settings);
        std::unique_ptr<HostBridge> bridge;
        if (observer != nullptr) {
            bridge = std::make_unique<HostBridge>(*observer, migration);
            migration.SetObserver(bridge.get());
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            running = &migration;
            if (cancelPending) migration.Cancel();
            cancelPending = false;
        }
        struct Done {
            Impl& impl;
            ~Done() {
                std::lock_guard<std::mutex> hold(impl.lock);
                impl.running = nullptr;
            }
        } done{*this};

        int code = 0;
        if (asPlan) {
            plan = migration.Plan();
            code = plan.exitCode;
            errors = plan.errors;
            warnings = plan.hazards;
            symbols = plan.symbols;
            cancelled = migration.Cancelled();
        } else {
            mwmig::MigrationResult r = migration.Run();
            code = r.exitCode;
            errors = std::move(r.errors);
            warnings = std::move(r.warnings);
            cancelled = r.cancelled;
            saved = r.saved;
            indexPlaced = r.indexPlaced;
            symbols = r.symbols;
        }
        if (bridge && bridge->Thrown()) std::rethrow_exception(bridge->Thrown());
        return code;
    }

    const mwmig::PlannedInput* Input(int i) const {
        return i >= 0 && static_cast<size_t>(i) < plan.inputs.size() ? &plan.inputs[static_cast<size_t>(i)] : nullptr;
    }
};

namespace {

const char* At(const std::vector<std::string>& texts, int i) {
    return i >= 0 && static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)].c_str() : nullptr;
}

std::string Given(const char* pszPath) { return pszPath != nullptr ? pszPath : ""; }

}  // namespace

CMarkweaveMigration::CMarkweaveMigration() : m_pImpl(new Impl) {}

CMarkweaveMigration::~CMarkweaveMigration() { delete m_pImpl; }

void CMarkweaveMigration::AddInput(MW_INPUT_KIND kind, const char* pszPath) {
    m_pImpl->settings.inputs.push_back({kind, Given(pszPath)});
}
void CMarkweaveMigration::SetLibrary(const char* pszPath) { m_pImpl->settings.library = Given(pszPath); }
void CMarkweaveMigration::SetIndex(const char* pszPath) { m_pImpl->settings.index = Given(pszPath); }
void CMarkweaveMigration::SetReport(const char* pszPath) { m_pImpl->settings.report = Given(pszPath); }
void CMarkweaveMigration::SetLibID(short nLibID) { m_pImpl->settings.libId = nLibID; }
void CMarkweaveMigration::ClearLibID() { m_pImpl->settings.libId.reset(); }
void CMarkweaveMigration::SetWorkLimit(uint64_t nLimit) {
    if (nLimit == 0) m_pImpl->settings.workLimit.reset();
    else m_pImpl->settings.workLimit = nLimit;
}
void CMarkweaveMigration::SetWorkers(int nWorkers) { m_pImpl->settings.workers = nWorkers; }
void CMarkweaveMigration::SetRefusedVerdicts(unsigned nMask) { m_pImpl->settings.refusedVerdicts = nMask; }
unsigned CMarkweaveMigration::GetRefusedVerdicts() const { return m_pImpl->settings.refusedVerdicts; }
void CMarkweaveMigration::SetAcceptDamaged(bool bAccept) {
    m_pImpl->settings.refusedVerdicts = RefusedVerdicts(bAccept);
}
void CMarkweaveMigration::SetStrict(bool bStrict) { m_pImpl->settings.strict = bStrict; }
void CMarkweaveMigration::SetForce(bool bForce) { m_pImpl->settings.force = bForce; }
void CMarkweaveMigration::SetObserver(CMarkweaveMigrationObserver* pObserver) { m_pImpl->observer = pObserver; }

int CMarkweaveMigration::Plan() { return m_pImpl->Go(true); }

int CMarkweaveMigration::PlanInputCount() const { return static_cast<int>(m_pImpl->plan.inputs.size()); }

bool CMarkweaveMigration::PlanInput(int i, MW_PLAN_INPUT* pInput) const {
    const mwmig::PlannedInput* p = m_pImpl->Input(i);
    if (p == nullptr || pInput == nullptr) return false;
    MW_PLAN_INPUT out = {};
    out.kind = p->kind;
    out.pszPath = p->path.c_str();
    out.bReached = p->run ? 1 : 0;
    out.verdict = p->verdict;
    out.pszVerdictName = MarkweaveVerdictName(p->verdict);
    out.pszVerdictText = p->verdictText.c_str();
    out.bRefused = p->refused ? 1 : 0;
    out.pszError = p->error.c_str();
    out.nConverts = p->converts;
    out.nSkipped = p->skipped;
    out.nRefusedByLibrary = p->refusedByLibrary;
    out.bTakesIDs = p->converts > 0 ? 1 : 0;  // each record converted takes an id
    out.nFirstID = p->firstId;
    out.nLastID = p->lastId;
    out.nHighIDs = p->highIds;
    *pInput = out;
    return true;
}

uint64_t CMarkweaveMigration::PlanSkipCount(int i, MW_SKIP_CODE code) const {
    const mwmig::PlannedInput* p = m_pImpl->Input(i);
    if (p == nullptr) return 0;
    const auto it = p->skippedBy.find(code);
    return it != p->skippedBy.end() ? it->second : 0;
}

MW_SKIP_CODE CMarkweaveMigration::PlanSkipReason(int i, int nAt) const {
    const mwmig::PlannedInput* p = m_pImpl->Input(i);
    if (p == nullptr || nAt < 0 || static_cast<size_t>(nAt) >= p->skippedBy.size()) return MW_SKIP_NONE;
    return std::next(p->skippedBy.begin(), nAt)->first;
}

int CMarkweaveMigration::PlanHazardCount() const { return static_cast<int>(m_pImpl->plan.hazards.size()); }
const char* CMarkweaveMigration::PlanHazard(int i) const { return At(m_pImpl->plan.hazards, i); }
uint64_t CMarkweaveMigration::PlanSymbols() const { return m_pImpl->plan.symbols; }

int CMarkweaveMigration::Run() { return m_pImpl->Go(false); }

void CMarkweaveMigration::Cancel() {
    std::lock_guard<std::mutex> hold(m_pImpl->lock);
    if (m_pImpl->running != nullptr) m_pImpl->running->Cancel();
    else m_pImpl->cancelPending = true;
}

int CMarkweaveMigration::ErrorCount() const { return static_cast<int>(m_pImpl->errors.size()); }
const char* CMarkweaveMigration::Error(int i) const { return At(m_pImpl->errors, i); }
int CMarkweaveMigration::WarningCount() const { return static_cast<int>(m_pImpl->warnings.size()); }
const char* CMarkweaveMigration::Warning(int i) const { return At(m_pImpl->warnings, i); }
bool CMarkweaveMigration::Cancelled() const { return m_pImpl->cancelled; }
bool CMarkweaveMigration::Saved() const { return m_pImpl->saved; }
bool CMarkweaveMigration::IndexPlaced() const { return m_pImpl->indexPlaced; }
uint64_t CMarkweaveMigration::Symbols() const { return m_pImpl->symbols; }
