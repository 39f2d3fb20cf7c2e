// Id lookup over the symbol index file. Each lookup opens the file, scans it
// from its start to the first matching piece or the end, and closes it; only
// the library id is kept between calls.
#include "GetNewSym.h"

#include "symindex/IndexLine.h"
#include "symindex/IndexReader.h"

#include <cstring>

namespace {

constexpr size_t kPathField = 256;  // 255 characters and the zero

// Scans the file for the first piece that `match` accepts. `match` takes the
// piece's fields in order, stops at its first failed comparison, and stores
// its answer only when it accepts, so nothing reaches the caller's
// out-parameters before a match. 1 found; 0 not found, or the file cannot be
// opened.
template <class Match>
int ScanIndexFile(const char* pszPath, Match match) {
    if (pszPath[0] == '\0') return 0;
    IndexPieceReader reader(pszPath);
    if (!reader.IsOpen()) return 0;
    while (reader.Next()) {
        IndexFieldCursor fields(reader.Piece());
        if (match(fields)) return 1;
    }
    return 0;
}

// A 16-bit comparison: the field's number cut to its low 16 bits, taken as a
// signed value, sign-extended and compared with all 32 bits of the request.
bool Equals16(IndexField field, int32_t request) {
    return static_cast<int32_t>(CutTo16(ReadIndexNumberFast(field))) == request;
}

// The next leading field, compared at 16 bits.
bool NextEquals16(IndexFieldCursor& fields, int32_t request) {
    IndexField f;
    return fields.Leading(f) && Equals16(f, request);
}

// The next leading field, remembered cut to 16 bits.
bool NextCut16(IndexFieldCursor& fields, int16_t& value) {
    IndexField f;
    if (!fields.Leading(f)) return false;
    value = CutTo16(ReadIndexNumberFast(f));
    return true;
}

}  // namespace

CGetNewSym::CGetNewSym() : m_nLibID(-1) { std::memset(m_szCfgFile, 0, sizeof m_szCfgFile); }

CGetNewSym::CGetNewSym(const CGetNewSym& other) : m_nLibID(other.m_nLibID) {
    std::memcpy(m_szCfgFile, other.m_szCfgFile, sizeof m_szCfgFile);
}

CGetNewSym& CGetNewSym::operator=(const CGetNewSym& other) {
    if (this != &other) {
        m_nLibID = other.m_nLibID;
        std::memcpy(m_szCfgFile, other.m_szCfgFile, sizeof m_szCfgFile);
    }
    return *this;
}

CGetNewSym::~CGetNewSym() = default;

void CGetNewSym::SetSymCfgFile(const char* pszPath) {
    m_nLibID = -1;
    // A path that does not fit the field (256 characters or more) is refused
    // whole: the path becomes empty, so no lookup answers from a cut path or
    // from the file set before. A null path is taken as an empty one.
    const size_t n = pszPath == nullptr ? 0 : strnlen(pszPath, kPathField);
    std::memset(m_szCfgFile, 0, sizeof m_szCfgFile);
    if (n > 0 && n < kPathField) std::memcpy(m_szCfgFile, pszPath, n);
}

// The public names apply their gate; a null out-parameter fails the gate too
// (there would be nowhere to store the answer).
int CGetNewSym::GetPntNew(short nKind, int32_t lOldID, int32_t* pNewID) {
    if (lOldID <= 0 || pNewID == nullptr) return 0;
    return DoOldCvtToNew(nKind, lOldID, pNewID);
}

int CGetNewSym::GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID) {
    if (lOldID <= 0 || pNewID == nullptr) return 0;
    return DoOldCvtToNew(nKind, lOldID, pNewID);
}

int CGetNewSym::GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID) {
    if (lNewID <= 0 || pOldID == nullptr) return 0;
    return DoNewCvtToOld(nKind, lNewID, pOldID);
}

int CGetNewSym::GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID) {
    if (lNewID <= 0 || pOldID == nullptr) return 0;
    return DoNewCvtToOld(nKind, lNewID, pOldID);
}

// "<kind> <old index> <new id>": kind and old index compared at 16 bits, the
// new id stored at its full width.
int CGetNewSym::DoOldCvtToNew(short nKind, int32_t lOldID, int32_t* pNewID) {
    return ScanIndexFile(m_szCfgFile, [&](IndexFieldCursor& fields) {
        if (!NextEquals16(fields, nKind) || !NextEquals16(fields, lOldID)) return false;
        *pNewID = ReadIndexNumber(fields.Value());
        return true;
    });
}

// "<kind> <old index> <new id>": the new id compared at 16 bits, so an id
// above 32767 is never found; the old index is returned cut to 16 bits.
int CGetNewSym::DoNewCvtToOld(short nKind, int32_t lNewID, int32_t* pOldID) {
    return ScanIndexFile(m_szCfgFile, [&](IndexFieldCursor& fields) {
        int16_t nOld = 0;
        if (!NextEquals16(fields, nKind) || !NextCut16(fields, nOld) || !Equals16(fields.Value(), lNewID))
            return false;
        *pOldID = nOld;
        return true;
    });
}

// "3 <style> <sub-style> <new id>". Any sub-style index, 0 included.
int CGetNewSym::GetLineNew(short nStyle, short nSub, int32_t* pNewID) {
    if (nStyle <= 0 || pNewID == nullptr) return 0;
    return ScanIndexFile(m_szCfgFile, [&](IndexFieldCursor& fields) {
        if (!NextEquals16(fields, kIndexKindLineStyle) || !NextEquals16(fields, nStyle) ||
            !NextEquals16(fields, nSub))
            return false;
        *pNewID = ReadIndexNumber(fields.Value());
        return true;
    });
}

// New id 0 is allowed: it is the id of style 1, sub-style 0.
int CGetNewSym::GetLineOld(int32_t lNewID, short* pStyle, short* pSub) {
    if (lNewID < 0 || pStyle == nullptr || pSub == nullptr) return 0;
    return ScanIndexFile(m_szCfgFile, [&](IndexFieldCursor& fields) {
        int16_t nStyle = 0, nSub = 0;
        if (!NextEquals16(fields, kIndexKindLineStyle) || !NextCut16(fields, nStyle) || !NextCut16(fields, nSub) ||
            !Equals16(fields.Value(), lNewID))
            return false;
        *pStyle = nStyle;
        *pSub = nSub;
        return true;
    });
}

// A library id of zero or more is cached until the next SetSymCfgFile; a
// negative one is returned but read again on the next call. A file that
// cannot be opened (or that fails while it is read) gives 0 and caches
// nothing, so the next call tries again.
short CGetNewSym::GetLibID70() {
    if (m_nLibID >= 0) return m_nLibID;
    if (m_szCfgFile[0] == '\0') return -1;
    IndexPieceReader reader(m_szCfgFile);
    if (!reader.IsOpen()) return 0;
    while (reader.Next()) {
    }
    if (reader.Failed()) return 0;
    // The reader keeps the last piece once the file has ended (an empty
    // file leaves an empty piece, which is no trailer).
    m_nLibID = ReadTrailerLibID(reader.Piece());
    return m_nLibID;
}
