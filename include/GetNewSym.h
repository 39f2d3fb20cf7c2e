// Id lookup: answers from a symbol index file which new id an old point
// symbol, pattern or line style became, which old shape a new id came from,
// and which library id the file names. No index is kept in memory: every
// lookup opens the file, scans it from its start and closes it again (for
// many lookups, SymIndex.h loads the file once).
//
// Results: 1 found, 0 not found (also: no path, a file that cannot be
// opened or is still held by a converter, a request the gate refuses).
// Out-parameters are written only when the result is 1. Nothing here throws:
// no lookup allocates. As with Markweave.h, this C++ interface is for hosts
// built with the library's own compiler; others use markweave_c.h.
//
// The path is a char* string in the process's code page, as CMarkweave's.
#pragma once

#include "MarkweaveExport.h"

#include <cstdint>

class MARKWEAVE_API CGetNewSym {
public:
    CGetNewSym();
    CGetNewSym(const CGetNewSym& other);
    CGetNewSym& operator=(const CGetNewSym& other);
    virtual ~CGetNewSym();

    // Sets the index file and clears the cached library id. A path of 256
    // characters or more (or null) is refused: the path becomes empty.
    void SetSymCfgFile(const char* pszPath);

    // New id of old shape lOldID of line kind nKind (1 point symbol, 2 fill
    // pattern; both names do the same). Gate: lOldID > 0. 1 / 0.
    int GetPntNew(short nKind, int32_t lOldID, int32_t* pNewID);
    int GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID);
    // New id of line style nStyle, sub-style nSub. Gate: nStyle > 0. 1 / 0.
    int GetLineNew(short nStyle, short nSub, int32_t* pNewID);
    // Old index of new id lNewID of line kind nKind, the new id compared at
    // 16 bits. Gate: lNewID > 0. 1 / 0.
    int GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID);
    int GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID);
    // Style and sub-style of new id lNewID (16-bit comparison). Gate:
    // lNewID >= 0. 1 / 0.
    int GetLineOld(int32_t lNewID, short* pStyle, short* pSub);
    // The library id of the trailer (cut to 16 bits); 0 when the last line is
    // no trailer or the file cannot be opened; -1 when no path is set. A
    // value of 0 or more is cached until the next SetSymCfgFile.
    short GetLibID70();

private:
    int DoOldCvtToNew(short nKind, int32_t lOldID, int32_t* pNewID);
    int DoNewCvtToOld(short nKind, int32_t lNewID, int32_t* pOldID);

    int16_t m_nLibID;
    char m_szCfgFile[256];
};
