// The framework's application object, as a library that uses the framework
// as a shared library has one: it knows the module's instance handle, through
// which the module's own resources (its string table) are found.
#pragma once

// An opaque module handle: the HINSTANCE on Windows; on Linux the address of
// the module's string table (see StringTable.h).
typedef void* MW_HINSTANCE;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    MW_HINSTANCE m_hInstance = nullptr;
};

// The current application object and its instance handle. The handle is
// looked up on first use when the library entry has not set it.
CWinApp* AfxGetApp();
MW_HINSTANCE AfxGetInstanceHandle();
