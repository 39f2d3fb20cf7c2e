// Reading a string of the module's own resources.
#include "framework/StringTable.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

std::string MwLoadString(MW_HINSTANCE hInst, unsigned int nID) {
    if (hInst == nullptr) return {};
#if defined(_WIN32)
    // The table's block of sixteen strings, read with the kernel's own
    // calls as LoadStringW reads it (which would bring the window library
    // into every process that loads the module): each string its length,
    // then its characters.
    const HMODULE module = static_cast<HMODULE>(hInst);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW((nID & 0xFFFF) / 16 + 1), MAKEINTRESOURCEW(6));
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* block = loaded != nullptr ? static_cast<const wchar_t*>(LockResource(loaded)) : nullptr;
    if (block == nullptr) return {};
    const size_t size = SizeofResource(module, found) / sizeof(wchar_t);
    size_t at = 0;
    for (unsigned int i = 0; i < nID % 16 && at < size; ++i) at += 1 + static_cast<size_t>(block[at]);
    if (at >= size || block[at] == 0 || at + 1 + block[at] > size) return {};
    const wchar_t* p = block + at + 1;
    const int n = static_cast<int>(block[at]);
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
