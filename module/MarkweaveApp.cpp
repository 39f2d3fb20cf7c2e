/*
 * Builds theApp; off Windows its constructor sets the instance handle, which on Windows DllMain
 * fills in.
 */
#include "module/MarkweaveApp.h"

#include "framework/StringTable.h"

#if !defined(_WIN32)
extern const MW_STRING_TABLE g_mwModuleStrings;
#endif

CMarkweaveApp::CMarkweaveApp() {
#if !defined(_WIN32)
    m_hInstance = const_cast<MW_STRING_TABLE*>(&g_mwModuleStrings);
#endif
}

CMarkweaveApp theApp;
