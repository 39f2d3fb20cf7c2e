// Id lookup (not built yet).
#include "GetNewSym.h"

#include <cstring>

CGetNewSym::CGetNewSym() : m_nLibID(-1) { std::memset(m_szCfgFile, 0, sizeof m_szCfgFile); }
CGetNewSym::CGetNewSym(const CGetNewSym& other) : m_nLibID(other.m_nLibID) {
    std::memcpy(m_szCfgFile, other.m_szCfgFile, sizeof m_szCfgFile);
}
CGetNewSym& CGetNewSym::operator=(const CGetNewSym& other) {
    m_nLibID = other.m_nLibID;
    std::memcpy(m_szCfgFile, other.m_szCfgFile, sizeof m_szCfgFile);
    return *this;
}
CGetNewSym::~CGetNewSym() = default;
void CGetNewSym::SetSymCfgFile(const char*) { m_nLibID = -1; }
int CGetNewSym::GetPntNew(short, int32_t, int32_t*) { return 0; }
int CGetNewSym::GetPatternNew(short, int32_t, int32_t*) { return 0; }
int CGetNewSym::GetLineNew(short, short, int32_t*) { return 0; }
int CGetNewSym::GetPntOld(short, int32_t, int32_t*) { return 0; }
int CGetNewSym::GetPatternOld(short, int32_t, int32_t*) { return 0; }
int CGetNewSym::GetLineOld(int32_t, short*, short*) { return 0; }
short CGetNewSym::GetLibID70() { return -1; }
int CGetNewSym::DoOldCvtToNew(short, int32_t, int32_t*) { return 0; }
int CGetNewSym::DoNewCvtToOld(short, int32_t, int32_t*) { return 0; }
