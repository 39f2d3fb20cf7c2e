// The message component: looks the text up in the module's string table and
// hands it to the installed sink, or shows it the platform's way.
#include "notiva/Notiva.h"

#include "MessageSink.h"
#include "framework/StringTable.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {
MW_MESSAGE_SINK g_pSink = nullptr;
void* g_pSinkContext = nullptr;

void ShowDefault(const std::string& text, unsigned int nStyle) {
#if defined(_WIN32)
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    MessageBoxW(nullptr, wide.c_str(), L"markweave", nStyle);
#else
    (void)nStyle;
    std::fprintf(stderr, "%s\n", text.c_str());
#endif
}
}  // namespace

extern "C" MW_MESSAGE_SINK MarkweaveSetMessageSink(MW_MESSAGE_SINK pSink, void* pContext) {
    MW_MESSAGE_SINK previous = g_pSink;
    g_pSink = pSink;
    g_pSinkContext = pContext;
    return previous;
}

long vDoMessage(MW_HINSTANCE hInst, unsigned int nStringID, long /*nParam*/, unsigned int nStyle) {
    std::string text = MwLoadString(hInst, nStringID);
    if (text.empty()) return 0;
    if (g_pSink != nullptr)
        g_pSink(text.c_str(), nStyle, g_pSinkContext);
    else
        ShowDefault(text, nStyle);
    return 1;
}
