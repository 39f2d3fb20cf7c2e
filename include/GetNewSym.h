// Id lookup: answers from a symbol index file which new id an old point
// symbol, pattern or line style became, which old shape a new id came from,
// and which library id the file names. No index is kept in memory: every
// lookup opens the file, scans it from its start and closes it again.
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

    void SetSymCfgFile(const char* pszPath);

    int GetPntNew(short nKind, int32_t lOldID, int32_t* pNewID);
    int GetPatternNew(short nKind, int32_t lOldID, int32_t* pNewID);
    int GetLineNew(short nStyle, short nSub, int32_t* pNewID);
    int GetPntOld(short nKind, int32_t lNewID, int32_t* pOldID);
    int GetPatternOld(short nKind, int32_t lNewID, int32_t* pOldID);
    int GetLineOld(int32_t lNewID, short* pStyle, short* pSub);
    short GetLibID70();

private:
    int DoOldCvtToNew(short nKind, int32_t lOldID, int32_t* pNewID);
    int DoNewCvtToOld(short nKind, int32_t lNewID, int32_t* pOldID);

    int16_t m_nLibID;
    char m_szCfgFile[256];
};
