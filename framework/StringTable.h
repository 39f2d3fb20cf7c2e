// Module string resources. On Windows these are a real string-table resource
// read with LoadStringW; on Linux the module's instance handle points at a
// table of this shape, with the same texts in UTF-8.
#pragma once

#include "framework/App.h"

#include <string>

struct MW_STRING_ENTRY {
    unsigned int nID;
    const char* pszUtf8;
};

struct MW_STRING_TABLE {
    const MW_STRING_ENTRY* pEntries;
    unsigned int nCount;
};

// The text of string nID of the module hInst, in UTF-8; empty when missing.
std::string MwLoadString(MW_HINSTANCE hInst, unsigned int nID);
