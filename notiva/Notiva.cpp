// The message component: looks the text up in the module's string table and
// hands it to the installed sink, or shows it the platform's way.
#include "notiva/Notiva.h"

#include "MessageSink.h"
#include "framework/StringTable.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {
// The sink and its context change together, from any thread.
std::mutex g_sinkMutex;
MW_MESSAGE_SINK g_pSink = nullptr;
void* g_pSinkContext = nullptr;
// The innermost capture of the thread, if any.
thread_local notiva::MessageCapture* t_capture = nullptr;

// The caller's system error code survives the message: a host's sink may
// make calls of its own, and the C interface reports the code of the
// failure that the message is about.
class KeepSystemError {
public:
#if defined(_WIN32)
    KeepSystemError() : m_code(GetLastError()), m_errno(errno) {}
    ~KeepSystemError() {
        SetLastError(m_code);
        errno = m_errno;
    }

private:
    DWORD m_code;
#else
    KeepSystemError() : m_errno(errno) {}
    ~KeepSystemError() { errno = m_errno; }

private:
#endif
    int m_errno;
};

void ShowDefault(const std::string& text, unsigned int nStyle) {
#if defined(_WIN32)
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    // The window library is loaded when a message is first shown, not with
    // the module: most processes never show one, and loading it makes every
    // process start slower (under Wine by some tens of milliseconds).
    using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    static const MessageBoxFn show = [] {
        const HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return user == nullptr ? nullptr
                               : reinterpret_cast<MessageBoxFn>(reinterpret_cast<void*>(GetProcAddress(user, "MessageBoxW")));
    }();
    if (show != nullptr) show(nullptr, wide.c_str(), L"markweave", nStyle);
#else
    (void)nStyle;
    std::fprintf(stderr, "%s\n", text.c_str());
#endif
}
}  // namespace

extern "C" MW_MESSAGE_SINK MarkweaveSetMessageSink(MW_MESSAGE_SINK pSink, void* pContext) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    MW_MESSAGE_SINK previous = g_pSink;
    g_pSink = pSink;
    g_pSinkContext = pContext;
    return previous;
}

namespace notiva {
MessageCapture::MessageCapture() : m_previous(t_capture) { t_capture = this; }
MessageCapture::~MessageCapture() { t_capture = m_previous; }
}  // namespace notiva

long vDoMessage(MW_HINSTANCE hInst, unsigned int nStringID, long /*nParam*/, unsigned int nStyle) {
    KeepSystemError keep;
    std::string text = MwLoadString(hInst, nStringID);
    if (text.empty()) return 0;
    if (t_capture != nullptr) {
        t_capture->m_shown = true;
        t_capture->m_text = std::move(text);
        return 1;
    }
    MW_MESSAGE_SINK sink;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_pSink;
        context = g_pSinkContext;
    }
    if (sink != nullptr)
        sink(text.c_str(), nStyle, context);
    else
        ShowDefault(text, nStyle);
    return 1;
}
