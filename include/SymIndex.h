// Id translation in constant time: the symbol index file loaded once into
// memory, answering every question of CGetNewSym (GetNewSym.h) with the
// same answer, without reading the file again. For a host that translates
// the ids of a whole map.
//
// Load reads the file in one pass under the very reading rules of
// CGetNewSym (the same pieces of at most 255 characters, the same fields,
// the same 16-bit cuts); for every question the first matching line is kept,
// so later lines with the same key are ignored as CGetNewSym ignores them.
// Each question is then one hash lookup. What is loaded is a snapshot: a
// later change of the file is seen only by the next Load.
//
// Results: 1 found, 0 not found or refused by the same gate as in
// CGetNewSym; out-parameters are written only when the result is 1. As
// with Markweave.h, this C++ interface is for hosts built with the
// library's own compiler; others use markweave_c.h.
#pragma once

#include "MarkweaveExport.h"

#include <cstdint>

class MARKWEAVE_API CSymIndex {
public:
    // Nothing loaded: every lookup gives 0, GetLibID70 -1.
    CSymIndex();
    virtual ~CSymIndex();
    CSymIndex(const CSymIndex&) = delete;
    CSymIndex& operator=(const CSymIndex&) = delete;

    // Loads the index file, replacing what was loaded before. Returns 1
    // loaded; 0 not: no path (null, empty, or 256 characters or more: then
    // GetLibID70 gives -1), or the file cannot be opened or read (missing,
    // unreadable, still held by a converter, a read error: GetLibID70 gives
    // 0); after a 0 every lookup gives 0. Throws std::bad_alloc, and then
    // holds nothing.
    int Load(const char* pszPath);

    // The questions of CGetNewSym, with its gates and answers.
    int GetPntNew(short nKind, int32_t lOldID, int32_t* pNewID) const;
    int GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID) const;
    int GetLineNew(short nStyle, short nSub, int32_t* pNewID) const;
    int GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID) const;
    int GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID) const;
    int GetLineOld(int32_t lNewID, short* pStyle, short* pSub) const;
    // The library id of the trailer of the loaded file (0 when its last
    // piece is no trailer, or when the file could not be loaded); -1 when
    // no path was given.
    short GetLibID70() const;

private:
    struct Tables;
    Tables* m_pTables;  // null until a load succeeds
    int16_t m_nLibID;
};
