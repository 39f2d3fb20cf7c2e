// The application object registry and the module's instance handle.
#include "framework/App.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {
CWinApp* g_pApp = nullptr;

#if defined(_WIN32)
// The module that holds this code: the DLL, or the executable that links the
// library statically.
MW_HINSTANCE ThisModule() {
    HMODULE h = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &h);
    return h;
}
#endif
}  // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

MW_HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp == nullptr) return nullptr;
#if defined(_WIN32)
    if (g_pApp->m_hInstance == nullptr) g_pApp->m_hInstance = ThisModule();
#endif
    return g_pApp->m_hInstance;
}
