// The symbol index file in memory: one pass under the reading rules of
// IndexReader.h, four tables keyed by the fields a question compares, each
// keeping the first line that answers a question: plain arrays for the line
// kinds the converter writes, hash tables for anything else.
#include "SymIndex.h"

#include "symindex/IndexLine.h"
#include "symindex/IndexReader.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPathField = 256;  // as CGetNewSym's path field

// Two 16-bit values as one key.
uint32_t Key(int16_t a, int16_t b) {
    return static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16 | static_cast<uint16_t>(b);
}

// A 32-bit request as CGetNewSym compares it with a field cut to 16 bits:
// only a request within the 16-bit range can ever be equal.
bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// A hash table of 32-bit keys that keeps the first value stored under a
// key: open addressing, linear probing, at most half full, so that a
// question is one or two probes and a load allocates only when it doubles.
template <class V>
class FirstWinsTable {
public:
    void Add(uint32_t key, V value) {
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        Slot& slot = Probe(m_slots, key);
        if (slot.used) return;
        slot = {key, value, true};
        ++m_count;
    }

    const V* Find(uint32_t key) const {
        if (m_slots.empty()) return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }

private:
    struct Slot {
        uint32_t key;
        V value;
        bool used;
    };

    // Multiplicative (Fibonacci) hashing: the high half of the key times
    // 2^64 / phi. Runs of neighbouring keys (old indices and new ids count
    // up through the file) spread evenly, and no two kinds share a region.
    static size_t Hash(uint32_t key) { return static_cast<size_t>((key * UINT64_C(0x9E3779B97F4A7C15)) >> 32); }

    // The slot of key, or the free slot where it belongs.
    static Slot& Probe(std::vector<Slot>& slots, uint32_t key) {
        const size_t mask = slots.size() - 1;
        size_t i = Hash(key) & mask;
        while (slots[i].used && slots[i].key != key) i = (i + 1) & mask;
        return slots[i];
    }

    void Grow() {
        std::vector<Slot> bigger(m_slots.empty() ? 1024 : m_slots.size() * 2, Slot{0, V(), false});
        for (const Slot& slot : m_slots)
            if (slot.used) Probe(bigger, slot.key) = slot;
        m_slots.swap(bigger);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Keys of a line kind and a 16-bit number. The kinds that the converter
// writes (1, 2, 3) each get a plain array over all 65536 numbers, allocated
// when the kind first appears: the file fills it nearly in order and a
// question is one read. Any other kind (only a damaged or hand-made file has
// one) goes to the hash table.
template <class V>
class KindTable {
public:
    void Add(int16_t nKind, int16_t nNumber, V value) {
        const int d = DenseIndex(nKind);
        if (d >= 0) {
            std::vector<Slot>& dense = m_dense[d];
            if (dense.empty()) dense.assign(65536, Slot{V(), false});
            Slot& slot = dense[static_cast<uint16_t>(nNumber)];
            if (!slot.used) slot = {value, true};
            return;
        }
        m_other.Add(Key(nKind, nNumber), value);
    }

    const V* Find(int16_t nKind, int16_t nNumber) const {
        const int d = DenseIndex(nKind);
        if (d >= 0) {
            const std::vector<Slot>& dense = m_dense[d];
            if (dense.empty()) return nullptr;
            const Slot& slot = dense[static_cast<uint16_t>(nNumber)];
            return slot.used ? &slot.value : nullptr;
        }
        return m_other.Find(Key(nKind, nNumber));
    }

private:
    struct Slot {
        V value;
        bool used;
    };

    // Which array holds the kind, or -1.
    static int DenseIndex(int16_t nKind) {
        return nKind >= kIndexKindPoint && nKind <= kIndexKindLineStyle ? nKind - kIndexKindPoint : -1;
    }

    std::vector<Slot> m_dense[3];
    FirstWinsTable<V> m_other;
};

}  // namespace

struct CSymIndex::Tables {
    // "<kind> <old> <value...>": (kind, old) -> the value at full width.
    KindTable<int32_t> oldToNew;
    // The same pieces: (kind, value cut to 16 bits) -> old, cut to 16 bits.
    KindTable<int16_t> newToOld;
    // "3 <style> <sub> <value...>": (style, sub) -> the value at full width.
    FirstWinsTable<int32_t> lineToNew;
    // The same pieces: value cut to 16 bits -> (style, sub).
    KindTable<std::pair<int16_t, int16_t>> newToLine;

    // One piece: every question it could answer, unless an earlier piece
    // answers it already (the tables keep the first).
    void Add(IndexField piece) {
        IndexFieldCursor fields(piece);
        IndexField f1, f2, f3;
        if (!fields.Leading(f1) || !fields.Leading(f2)) return;
        const int16_t n1 = CutTo16(ReadIndexNumber(f1));
        const int16_t n2 = CutTo16(ReadIndexNumber(f2));
        IndexFieldCursor third = fields;  // the value field of two leading fields starts here
        const int32_t v2 = ReadIndexNumber(fields.Value());
        oldToNew.Add(n1, n2, v2);
        newToOld.Add(n1, CutTo16(v2), n2);
        if (n1 != kIndexKindLineStyle || !third.Leading(f3)) return;
        const int16_t n3 = CutTo16(ReadIndexNumber(f3));
        const int32_t v3 = ReadIndexNumber(third.Value());
        lineToNew.Add(Key(n2, n3), v3);
        newToLine.Add(kIndexKindLineStyle, CutTo16(v3), std::make_pair(n2, n3));
    }
};

CSymIndex::CSymIndex() : m_pTables(nullptr), m_nLibID(-1) {}

CSymIndex::~CSymIndex() { delete m_pTables; }

int CSymIndex::Load(const char* pszPath) {
    delete m_pTables;
    m_pTables = nullptr;
    m_nLibID = -1;
    const size_t n = pszPath == nullptr ? 0 : strnlen(pszPath, kPathField);
    if (n == 0 || n >= kPathField) return 0;
    m_nLibID = 0;
    IndexPieceReader reader(pszPath);
    if (!reader.IsOpen()) return 0;
    Tables* pTables = new Tables;
    try {
        while (reader.Next()) pTables->Add(reader.Piece());
    } catch (...) {
        delete pTables;
        throw;
    }
    if (reader.Failed()) {
        delete pTables;
        return 0;
    }
    // The reader keeps the last piece once the file has ended.
    m_nLibID = ReadTrailerLibID(reader.Piece());
    m_pTables = pTables;
    return 1;
}

int CSymIndex::GetPntNew(short nKind, int32_t lOldID, int32_t* pNewID) const {
    if (lOldID <= 0 || pNewID == nullptr || m_pTables == nullptr || !Fits16(lOldID)) return 0;
    const int32_t* p = m_pTables->oldToNew.Find(nKind, static_cast<int16_t>(lOldID));
    if (p == nullptr) return 0;
    *pNewID = *p;
    return 1;
}

int CSymIndex::GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID) const {
    return GetPntNew(nKind, lOldID, pNewID);
}

int CSymIndex::GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID) const {
    if (lNewID <= 0 || pOldID == nullptr || m_pTables == nullptr || !Fits16(lNewID)) return 0;
    const int16_t* p = m_pTables->newToOld.Find(nKind, static_cast<int16_t>(lNewID));
    if (p == nullptr) return 0;
    *pOldID = *p;
    return 1;
}

int CSymIndex::GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID) const {
    return GetPntOld(nKind, lNewID, pOldID);
}

int CSymIndex::GetLineNew(short nStyle, short nSub, int32_t* pNewID) const {
    if (nStyle <= 0 || pNewID == nullptr || m_pTables == nullptr) return 0;
    const int32_t* p = m_pTables->lineToNew.Find(Key(nStyle, nSub));
    if (p == nullptr) return 0;
    *pNewID = *p;
    return 1;
}

int CSymIndex::GetLineOld(int32_t lNewID, short* pStyle, short* pSub) const {
    if (lNewID < 0 || pStyle == nullptr || pSub == nullptr || m_pTables == nullptr || !Fits16(lNewID)) return 0;
    const std::pair<int16_t, int16_t>* p = m_pTables->newToLine.Find(kIndexKindLineStyle, static_cast<int16_t>(lNewID));
    if (p == nullptr) return 0;
    *pStyle = p->first;
    *pSub = p->second;
    return 1;
}

short CSymIndex::GetLibID70() const { return m_nLibID; }
