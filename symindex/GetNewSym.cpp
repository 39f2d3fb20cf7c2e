// Id lookup over the symbol index file. Each lookup opens the file, scans it
// from its start to the first matching piece or the end, and closes it; only
// the library id is kept between calls.
#include "GetNewSym.h"

#include "symindex/IndexLine.h"
#include "symindex/IndexReader.h"

#include <cstring>

namespace {

constexpr size_t kPathField = 256;  // 255 characters and the zero

// Scans the file for the first piece whose nLeading leading fields and value
// field `match` accepts. 1 found, 0 not found or the file cannot be opened.
// `match` sees the fields of one piece and stores its answer only when it
// accepts, so nothing reaches the caller's out-parameters before a match.
template <int nLeading, class Match>
int ScanIndexFile(const char* pszPath, Match match) {
    if (pszPath[0] == '\0') return 0;
    IndexPieceReader reader(pszPath);
    if (!reader.IsOpen()) return 0;
    IndexField leading[nLeading];
    IndexField value;
    while (reader.Next()) {
        if (SplitIndexPiece(reader.Piece(), nLeading, leading, value) && match(leading, value)) return 1;
    }
    return 0;
}

// A 16-bit comparison: the field's number cut to its low 16 bits, taken as a
// signed value, sign-extended and compared with all 32 bits of the request.
bool Equals16(IndexField field, int32_t request) {
    return static_cast<int32_t>(CutTo16(ReadIndexNumber(field))) == request;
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
    if (n < kPathField) std::memcpy(m_szCfgFile, pszPath, n);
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
    return ScanIndexFile<2>(m_szCfgFile, [&](const IndexField* lead, IndexField value) {
        if (!Equals16(lead[0], nKind) || !Equals16(lead[1], lOldID)) return false;
        *pNewID = ReadIndexNumber(value);
        return true;
    });
}

// "<kind> <old index> <new id>": the new id compared at 16 bits, so an id
// above 32767 is never found; the old index is returned cut to 16 bits.
int CGetNewSym::DoNewCvtToOld(short nKind, int32_t lNewID, int32_t* pOldID) {
    return ScanIndexFile<2>(m_szCfgFile, [&](const IndexField* lead, IndexField value) {
        if (!Equals16(lead[0], nKind)) return false;
        const int16_t nOld = CutTo16(ReadIndexNumber(lead[1]));
        if (!Equals16(value, lNewID)) return false;
        *pOldID = nOld;
        return true;
    });
}

// "3 <style> <sub-style> <new id>". Any sub-style index, 0 included.
int CGetNewSym::GetLineNew(short nStyle, short nSub, int32_t* pNewID) {
    if (nStyle <= 0 || pNewID == nullptr) return 0;
    return ScanIndexFile<3>(m_szCfgFile, [&](const IndexField* lead, IndexField value) {
        if (!Equals16(lead[0], kIndexKindLineStyle) || !Equals16(lead[1], nStyle) || !Equals16(lead[2], nSub))
            return false;
        *pNewID = ReadIndexNumber(value);
        return true;
    });
}

// New id 0 is allowed: it is the id of style 1, sub-style 0.
int CGetNewSym::GetLineOld(int32_t lNewID, short* pStyle, short* pSub) {
    if (lNewID < 0 || pStyle == nullptr || pSub == nullptr) return 0;
    return ScanIndexFile<3>(m_szCfgFile, [&](const IndexField* lead, IndexField value) {
        if (!Equals16(lead[0], kIndexKindLineStyle)) return false;
        const int16_t nStyle = CutTo16(ReadIndexNumber(lead[1]));
        const int16_t nSub = CutTo16(ReadIndexNumber(lead[2]));
        if (!Equals16(value, lNewID)) return false;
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
    char last[IndexPieceReader::kBufferSize];
    size_t lastLength = 0;
    bool any = false;
    while (reader.Next()) {
        std::memcpy(last, reader.Text(), reader.Length());
        lastLength = reader.Length();
        any = true;
    }
    if (reader.Failed()) return 0;
    m_nLibID = any ? ReadTrailerLibID({last, lastLength}) : int16_t{0};
    return m_nLibID;
}
