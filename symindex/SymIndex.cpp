// The symbol index file in memory: one pass under the reading rules of
// IndexReader.h, four hash tables keyed by the fields a question compares.
#include "SymIndex.h"

#include "symindex/IndexLine.h"
#include "symindex/IndexReader.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

constexpr size_t kPathField = 256;  // as CGetNewSym's path field

// Two 16-bit values as one key.
uint32_t Key(int16_t a, int16_t b) {
    return static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16 | static_cast<uint16_t>(b);
}

// A 32-bit request as CGetNewSym compares it with a field cut to 16 bits:
// only a request within the 16-bit range can ever be equal.
bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

}  // namespace

struct CSymIndex::Tables {
    // "<kind> <old> <value...>": (kind, old) -> the value at full width.
    std::unordered_map<uint32_t, int32_t> oldToNew;
    // The same pieces: (kind, value cut to 16 bits) -> old, cut to 16 bits.
    std::unordered_map<uint32_t, int16_t> newToOld;
    // "3 <style> <sub> <value...>": (style, sub) -> the value at full width.
    std::unordered_map<uint32_t, int32_t> lineToNew;
    // The same pieces: value cut to 16 bits -> (style, sub).
    std::unordered_map<uint16_t, std::pair<int16_t, int16_t>> newToLine;

    // One piece: every question it could answer, unless an earlier piece
    // answers it already (emplace keeps the first).
    void Add(IndexField piece) {
        IndexFieldCursor fields(piece);
        IndexField f1, f2, f3;
        if (!fields.Leading(f1) || !fields.Leading(f2)) return;
        const int16_t n1 = CutTo16(ReadIndexNumber(f1));
        const int16_t n2 = CutTo16(ReadIndexNumber(f2));
        IndexFieldCursor third = fields;  // the value field of two leading fields starts here
        const int32_t v2 = ReadIndexNumber(fields.Value());
        oldToNew.emplace(Key(n1, n2), v2);
        newToOld.emplace(Key(n1, CutTo16(v2)), n2);
        if (n1 != kIndexKindLineStyle || !third.Leading(f3)) return;
        const int16_t n3 = CutTo16(ReadIndexNumber(f3));
        const int32_t v3 = ReadIndexNumber(third.Value());
        lineToNew.emplace(Key(n2, n3), v3);
        newToLine.emplace(static_cast<uint16_t>(CutTo16(v3)), std::make_pair(n2, n3));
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
    auto it = m_pTables->oldToNew.find(Key(nKind, static_cast<int16_t>(lOldID)));
    if (it == m_pTables->oldToNew.end()) return 0;
    *pNewID = it->second;
    return 1;
}

int CSymIndex::GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID) const {
    return GetPntNew(nKind, lOldID, pNewID);
}

int CSymIndex::GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID) const {
    if (lNewID <= 0 || pOldID == nullptr || m_pTables == nullptr || !Fits16(lNewID)) return 0;
    auto it = m_pTables->newToOld.find(Key(nKind, static_cast<int16_t>(lNewID)));
    if (it == m_pTables->newToOld.end()) return 0;
    *pOldID = it->second;
    return 1;
}

int CSymIndex::GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID) const {
    return GetPntOld(nKind, lNewID, pOldID);
}

int CSymIndex::GetLineNew(short nStyle, short nSub, int32_t* pNewID) const {
    if (nStyle <= 0 || pNewID == nullptr || m_pTables == nullptr) return 0;
    auto it = m_pTables->lineToNew.find(Key(nStyle, nSub));
    if (it == m_pTables->lineToNew.end()) return 0;
    *pNewID = it->second;
    return 1;
}

int CSymIndex::GetLineOld(int32_t lNewID, short* pStyle, short* pSub) const {
    if (lNewID < 0 || pStyle == nullptr || pSub == nullptr || m_pTables == nullptr || !Fits16(lNewID)) return 0;
    auto it = m_pTables->newToLine.find(static_cast<uint16_t>(lNewID));
    if (it == m_pTables->newToLine.end()) return 0;
    *pStyle = it->second.first;
    *pSub = it->second.second;
    return 1;
}

short CSymIndex::GetLibID70() const { return m_nLibID; }
