// Reading a string of the module's own resources.
#include "framework/StringTable.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

std::string MwLoadString(MW_HINSTANCE hInst, unsigned int nID) {
    if (hInst == nullptr) return {};
#if defined(_WIN32)
    const wchar_t* p = nullptr;
    // With a buffer size of 0 LoadStringW hands out a pointer into the resource.
    int n = LoadStringW(static_cast<HINSTANCE>(hInst), nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || p == nullptr) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, p, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, p, n, out.data(), bytes, nullptr, nullptr);
    return out;
#else
    const auto* table = static_cast<const MW_STRING_TABLE*>(hInst);
    for (unsigned int i = 0; i < table->nCount; ++i)
        if (table->pEntries[i].nID == nID) return table->pEntries[i].pszUtf8;
    return {};
#endif
}
