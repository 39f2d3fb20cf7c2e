// The const char* forms of the operations that take a path. The char* forms
// are the original exported signatures and do the work; none of them writes
// through its path, so the const forms hand theirs on as it is.
#include "Markweave.h"

CMarkweave::CMarkweave(const char* pszLibPath) : CMarkweave(const_cast<char*>(pszLibPath)) {}

short CMarkweave::CreateIndexOfSym(const char* pszIndexPath) {
    return CreateIndexOfSym(const_cast<char*>(pszIndexPath));
}

short CMarkweave::Markweave(const char* pszPath) { return Markweave(const_cast<char*>(pszPath)); }

short CMarkweave::ConvertPattern(const char* pszPath) { return ConvertPattern(const_cast<char*>(pszPath)); }

short CMarkweave::ConvertLineSty(const char* pszPath) { return ConvertLineSty(const_cast<char*>(pszPath)); }
