// The per-converter state kept beside the objects, and the observer calls.
#include "converter/ConverterState.h"

#include <map>
#include <mutex>
#include <optional>

namespace mwconv {
namespace {

struct State {
    CMarkweaveObserver* observer = nullptr;
    std::optional<PendingRecord> pending;
    long saveResult = -1;
    std::string saveError;
    uint64_t workLimit = 0;  // 0: the default for the file's size
};

// Converters may live side by side (on different threads, one thread each):
// the table itself is shared, so it is guarded; an entry is only ever used
// by its converter's thread.
std::mutex g_lock;
std::map<const CMarkweave*, State>& Table() {
    static std::map<const CMarkweave*, State> table;
    return table;
}

State* Find(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Table().find(conv);
    return it == Table().end() ? nullptr : &it->second;
}

State& Get(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    return Table()[conv];
}

}  // namespace

CMarkweaveObserver* ObserverOf(const CMarkweave* conv) {
    const State* s = Find(conv);
    return s ? s->observer : nullptr;
}

MW_SKIP NoSkip() { return MW_SKIP{MW_SKIP_NONE, -1, -1, -1, -1, 0.0}; }

void ReportSkip(const CMarkweave* conv, MW_INPUT_KIND kind, int16_t nIndex, int16_t nSub, const MW_SKIP& skip,
                const std::string& text) {
    CMarkweaveObserver* o = ObserverOf(conv);
    if (o == nullptr) return;
    const MW_RECORD_EVENT e{kind, nIndex, nSub, MW_SKIPPED, -1, skip, text.c_str(), 0, 0};
    o->OnRecord(e);
}

void SetPending(const CMarkweave* conv, const PendingRecord& rec) {
    State* s = Find(conv);
    if (s != nullptr && s->observer != nullptr) s->pending = rec;
}

void ReportCommit(const CMarkweave* conv, bool bAdded) {
    State* s = Find(conv);
    if (s == nullptr || !s->pending) return;
    const PendingRecord rec = *s->pending;
    s->pending.reset();
    if (s->observer == nullptr) return;
    const MW_RECORD_EVENT e{rec.kind,   rec.nIndex, rec.nSub, bAdded ? MW_COMMITTED : MW_REFUSED, rec.nNewID, NoSkip(),
                            "",         rec.nElementsIgnored, rec.nElementsEmpty};
    s->observer->OnRecord(e);
}

void ReportFile(const CMarkweave* conv, bool bBegin, MW_INPUT_KIND kind, const char* pszPath, MW_FILE_STATE state,
                int16_t nSlotCount, int64_t nSize, const std::string& text) {
    CMarkweaveObserver* o = ObserverOf(conv);
    if (o == nullptr) return;
    const MW_FILE_EVENT e{kind, pszPath ? pszPath : "", state, nSlotCount, nSize, text.c_str()};
    if (bBegin)
        o->OnFileBegin(e);
    else
        o->OnFileEnd(e);
}

void ReportStyle(const CMarkweave* conv, const MW_STYLE_EVENT& e) {
    if (CMarkweaveObserver* o = ObserverOf(conv)) o->OnStyle(e);
}

uint64_t WorkLimitOf(const CMarkweave* conv, uint64_t fileSize) {
    const State* s = Find(conv);
    if (s != nullptr && s->workLimit != 0) return s->workLimit;
    return DefaultWorkLimit(fileSize);
}

std::string TooLargeText(const CMarkweave* conv, const DeclaredWork& work, uint64_t limit, uint64_t fileSize) {
    if (work.Units() <= limit) return "";
    const State* s = Find(conv);
    return TooMuchWorkText(work, limit, s == nullptr || s->workLimit == 0, fileSize);
}

void SetSaveResult(const CMarkweave* conv, long lResult, const std::string& error) {
    State& s = Get(conv);
    s.saveResult = lResult;
    s.saveError = error;
    if (s.observer != nullptr) {
        const MW_SAVE_EVENT e{lResult, s.saveError.c_str()};
        s.observer->OnSave(e);
    }
}

void Prepare(const CMarkweave* conv) { Get(conv); }

void Forget(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    Table().erase(conv);
}

}  // namespace mwconv

// ---- The exported calls ----

CMarkweaveObserver::~CMarkweaveObserver() = default;
void CMarkweaveObserver::OnFileBegin(const MW_FILE_EVENT&) {}
void CMarkweaveObserver::OnStyle(const MW_STYLE_EVENT&) {}
void CMarkweaveObserver::OnRecord(const MW_RECORD_EVENT&) {}
void CMarkweaveObserver::OnFileEnd(const MW_FILE_EVENT&) {}
void CMarkweaveObserver::OnSave(const MW_SAVE_EVENT&) {}

CMarkweaveObserver* MarkweaveSetObserver(CMarkweave* pConverter, CMarkweaveObserver* pObserver) {
    if (pConverter == nullptr) return nullptr;
    mwconv::State& s = mwconv::Get(pConverter);
    CMarkweaveObserver* previous = s.observer;
    s.observer = pObserver;
    s.pending.reset();
    return previous;
}

uint64_t MarkweaveSetWorkLimit(CMarkweave* pConverter, uint64_t nLimit) {
    if (pConverter == nullptr) return 0;
    mwconv::State& s = mwconv::Get(pConverter);
    const uint64_t previous = s.workLimit;
    s.workLimit = nLimit;
    return previous;
}

long MarkweaveGetSaveResult(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::Find(pConverter);
    return s ? s->saveResult : -1;
}

const char* MarkweaveGetSaveError(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::Find(pConverter);
    return s ? s->saveError.c_str() : "";
}

const char* MarkweaveSkipCode(MW_SKIP_CODE code) {
    switch (code) {
        case MW_SKIP_NONE: return "none";
        case MW_SKIP_UNUSED: return "unused";
        case MW_SKIP_NO_ELEMENTS: return "no-elements";
        case MW_SKIP_INDEX_OUT_OF_RANGE: return "index-out-of-range";
        case MW_SKIP_ENTRY_CUT: return "entry-cut";
        case MW_SKIP_OFFSET_OUTSIDE: return "offset-outside-file";
        case MW_SKIP_DATA_CUT: return "data-cut";
        case MW_SKIP_DATA_TOO_SMALL: return "data-too-small";
        case MW_SKIP_ELEMENTS_CUT: return "elements-cut";
        case MW_SKIP_NEGATIVE_COUNT: return "negative-count";
        case MW_SKIP_NEGATIVE_LENGTH: return "negative-part-length";
        case MW_SKIP_PART_SUM: return "part-sum-too-large";
        case MW_SKIP_POINTS_BEYOND_DATA: return "points-beyond-data";
        case MW_SKIP_NEGATIVE_COORD_INDEX: return "negative-coordinate-index";
        case MW_SKIP_TOO_MANY_PARTS: return "too-many-parts";
        case MW_SKIP_TOO_MANY_POINTS: return "too-many-points";
        case MW_SKIP_OUT_OF_RANGE: return "out-of-range";
    }
    return "unknown";
}

const char* MarkweaveSkipTitle(MW_SKIP_CODE code) {
    switch (code) {
        case MW_SKIP_NONE: return "none";
        case MW_SKIP_UNUSED: return "marked unused (negative element count)";
        case MW_SKIP_NO_ELEMENTS: return "no elements";
        case MW_SKIP_INDEX_OUT_OF_RANGE: return "index outside its table";
        case MW_SKIP_ENTRY_CUT: return "table entry past the end of the file";
        case MW_SKIP_OFFSET_OUTSIDE: return "record offset outside the file";
        case MW_SKIP_DATA_CUT: return "record cut short by the end of the file";
        case MW_SKIP_DATA_TOO_SMALL: return "record too small for its element count";
        case MW_SKIP_ELEMENTS_CUT: return "record too small for its elements";
        case MW_SKIP_NEGATIVE_COUNT: return "negative count or size";
        case MW_SKIP_NEGATIVE_LENGTH: return "negative part length";
        case MW_SKIP_PART_SUM: return "part counts add up beyond 32767";
        case MW_SKIP_POINTS_BEYOND_DATA: return "more coordinates claimed than the record holds";
        case MW_SKIP_NEGATIVE_COORD_INDEX: return "negative coordinate index in an element";
        case MW_SKIP_TOO_MANY_PARTS: return "element with more than 255 parts";
        case MW_SKIP_TOO_MANY_POINTS: return "element too large for one item";
        case MW_SKIP_OUT_OF_RANGE: return "coordinate outside the 16-bit range";
    }
    return "unknown";
}

int MarkweaveSkipClass(MW_SKIP_CODE code) {
    switch (code) {
        case MW_SKIP_NONE: return MW_SKIP_CLASS_NONE;
        case MW_SKIP_UNUSED:
        case MW_SKIP_NO_ELEMENTS: return MW_SKIP_CLASS_EMPTY;
        case MW_SKIP_TOO_MANY_PARTS:
        case MW_SKIP_TOO_MANY_POINTS:
        case MW_SKIP_OUT_OF_RANGE: return MW_SKIP_CLASS_BEYOND;
        default: return MW_SKIP_CLASS_DAMAGED;
    }
}
