// The per-converter state kept beside the objects, and the observer calls.
#include "converter/ConverterState.h"

#include "kit/OrderedWork.h"

#include <map>
#include <mutex>

namespace mwconv {
namespace {

// Converters may live side by side (on different threads, one thread each):
// the table itself is shared, so it is guarded; an entry is only ever used
// by its converter's thread. std::map keeps every entry where it is until
// it is erased.
std::mutex g_lock;
// The map is built on the first call, so a converter made during static initialisation finds it
// ready. It takes no lock itself: FindState, StateOf and Forget each hold g_lock around their use
// of it.
std::map<const CMarkweave*, State>& Table() {
    static std::map<const CMarkweave*, State> table;
    return table;
}

}  // namespace

// Looks up without making an entry, so asking about a converter that was never set up leaves the
// table as it was. The pointer outlives the lock because map nodes do not move; it is good until
// Forget erases the entry.
State* FindState(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Table().find(conv);
    return it == Table().end() ? nullptr : &it->second;
}

State& StateOf(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    // operator[] makes a default State for a key it has not seen, so the first setter called on a
    // converter creates its entry.
    return Table()[conv];
}

// A line goes straight to the file only when neither reason to keep it back holds: buffering was
// not asked for and no exported conversion is running.
void WriteIndexLine(State& s, CFile& file, const std::string& line) {
    if (!s.bufferIndex && s.callsRunning == 0) {
        file.Write(line.data(), static_cast<unsigned>(line.size()));
        return;
    }
    // The buffer is below one block before each append, so with 64 bytes to spare a line of up to
    // 64 bytes goes in without a reallocation.
    if (s.indexBuffer.capacity() < kIndexBlockBytes) s.indexBuffer.reserve(kIndexBlockBytes + 64);
    s.indexBuffer += line;
    // Checked after the append, so a block ends on a whole line and may run over: 1,048,570 bytes
    // kept plus a line of 20 are written as 1,048,590.
    if (s.indexBuffer.size() >= kIndexBlockBytes) FlushIndexLines(s, file);
}

void FlushIndexLines(State& s, CFile& file) {
    if (s.indexBuffer.empty()) return;
    try {
        file.Write(s.indexBuffer.data(), static_cast<unsigned>(s.indexBuffer.size()));
    } catch (...) {
        // Lines whose write failed are given up. Kept, they would go out again with the next
        // flush, behind whatever part of them had already reached the file.
        s.indexBuffer.clear();
        throw;
    }
    s.indexBuffer.clear();
}

// The result and its text are stored before the observer is called, so a callback that asks for
// them gets this save's values. The event's text points into the entry, not at the caller's
// string. StateOf has released g_lock by then, so the callback may call back into the functions
// here without a deadlock.
void SetSaveResult(const CMarkweave* conv, long lResult, const std::string& error) {
    State& s = StateOf(conv);
    s.saveResult = lResult;
    s.saveError = error;
    if (s.observer != nullptr) {
        const MW_SAVE_EVENT e{lResult, s.saveError.c_str()};
        s.observer->OnSave(e);
    }
}

// Ends the life of every pointer and reference to the entry, and of the texts the getters handed
// out. Index lines still kept back go with it unwritten, so they have to be flushed before. An
// unknown converter is no error.
void Forget(const CMarkweave* conv) {
    std::lock_guard<std::mutex> hold(g_lock);
    Table().erase(conv);
}

}  // namespace mwconv

// ---- The exported calls ----

CMarkweaveObserver::~CMarkweaveObserver() = default;
// The empty bodies let a host override only the events it wants.
void CMarkweaveObserver::OnFileBegin(const MW_FILE_EVENT&) {}
void CMarkweaveObserver::OnStyle(const MW_STYLE_EVENT&) {}
void CMarkweaveObserver::OnRecord(const MW_RECORD_EVENT&) {}
void CMarkweaveObserver::OnFileEnd(const MW_FILE_EVENT&) {}
void CMarkweaveObserver::OnSave(const MW_SAVE_EVENT&) {}
void CMarkweaveObserver::OnVerdict(const MW_VERDICT_EVENT&) {}

// Handing back the previous observer lets a host put it back later. The entry holds a bare pointer
// and does not own it, so the observer must outlive its use here; null turns the calls off.
CMarkweaveObserver* MarkweaveSetObserver(CMarkweave* pConverter, CMarkweaveObserver* pObserver) {
    if (pConverter == nullptr) return nullptr;
    mwconv::State& s = mwconv::StateOf(pConverter);
    CMarkweaveObserver* previous = s.observer;
    s.observer = pObserver;
    return previous;
}

// A returned 0 means either that the default limit was in force or that the converter was null.
uint64_t MarkweaveSetWorkLimit(CMarkweave* pConverter, uint64_t nLimit) {
    if (pConverter == nullptr) return 0;
    mwconv::State& s = mwconv::StateOf(pConverter);
    const uint64_t previous = s.workLimit;
    s.workLimit = nLimit;
    return previous;
}

// Replaces the whole mask rather than adding to it: to refuse one more verdict, pass the old bits
// along with the new one.
unsigned MarkweaveSetRefusedVerdicts(CMarkweave* pConverter, unsigned nMask) {
    if (pConverter == nullptr) return 0;
    mwconv::State& s = mwconv::StateOf(pConverter);
    const unsigned previous = s.refusedVerdicts;
    s.refusedVerdicts = nMask;
    return previous;
}

MW_VERDICT MarkweaveGetVerdict(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::FindState(pConverter);
    return s ? s->verdict : MW_VERDICT_NONE;
}

// The text belongs to the entry: copy it if it is needed after the next verdict or after the
// converter is gone.
const char* MarkweaveGetVerdictText(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::FindState(pConverter);
    return s ? s->verdictText.c_str() : "";
}

const char* MarkweaveElementWhyName(MW_ELEMENT_WHY why) {
    switch (why) {
        case MW_ELEMENT_UNKNOWN_TYPE: return "unknown-type";
        case MW_ELEMENT_NEGATIVE_POINTS: return "negative-point-count";
    }
    // Reached by a value outside the enum, such as a host's cast integer. With no default label,
    // the compiler can warn when a new enumerator has no name here.
    return "unknown";
}

const char* MarkweaveVerdictName(MW_VERDICT verdict) {
    switch (verdict) {
        case MW_VERDICT_NONE: return "none";
        case MW_VERDICT_SOUND: return "sound";
        case MW_VERDICT_EMPTY: return "empty";
        case MW_VERDICT_DAMAGED: return "damaged";
        case MW_VERDICT_OTHER_KIND: return "other-kind";
        case MW_VERDICT_NOT_OLD: return "not-old";
    }
    return "unknown";
}

int MarkweaveSetWorkers(CMarkweave* pConverter, int nWorkers) {
    if (pConverter == nullptr) return 0;
    mwconv::State& s = mwconv::StateOf(pConverter);
    const int previous = s.workers;
    // Held between 1 and kMaxWorkers: 0 or -3 becomes 1, which means no worker threads. A later
    // call returns this clamped number, not the one that was asked for.
    s.workers = nWorkers < 1 ? 1 : nWorkers > mwconv::kMaxWorkers ? mwconv::kMaxWorkers : nWorkers;
    return previous;
}

int MarkweaveSetIndexBuffer(CMarkweave* pConverter, int bBuffer) {
    if (pConverter == nullptr) return 0;
    mwconv::State& s = mwconv::StateOf(pConverter);
    const int previous = s.bufferIndex ? 1 : 0;
    // Turning it off writes what was kept back first.
    if (!bBuffer && s.indexFile != nullptr) mwconv::FlushIndexLines(s, *s.indexFile);
    // Changed only after the flush: if that throws, buffering stays on. Turned off while a
    // conversion runs, lines are still kept back, since WriteIndexLine looks at callsRunning too.
    s.bufferIndex = bBuffer != 0;
    return previous;
}

// Does nothing when the converter has no entry or no index file is set.
void MarkweaveFlushIndex(CMarkweave* pConverter) {
    mwconv::State* s = mwconv::FindState(pConverter);
    if (s != nullptr && s->indexFile != nullptr) mwconv::FlushIndexLines(*s, *s->indexFile);
}

// -1 stands both for no entry and for an entry on which no save result has been set yet.
long MarkweaveGetSaveResult(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::FindState(pConverter);
    return s ? s->saveResult : -1;
}

const char* MarkweaveGetSaveError(const CMarkweave* pConverter) {
    const mwconv::State* s = mwconv::FindState(pConverter);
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

// Sorts the skip codes into nothing wrong, nothing to convert, beyond what the new format takes,
// and damaged. The default takes all the rest, so a code added later counts as damaged until it is
// listed. MW_SKIP_OUT_OF_RANGE (a coordinate) is beyond, while MW_SKIP_INDEX_OUT_OF_RANGE falls to
// damaged.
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
