// System error texts on the two platforms.
#include "oldfile/SystemError.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#endif

std::string SystemErrorText(unsigned long code) {
    std::string text;
#if defined(_WIN32)
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buf, sizeof buf, nullptr);
    text.assign(buf, n);
#else
    // strerror_r in its GNU form may hand back a static string instead of
    // filling the buffer; strerror is not thread-safe.
    char buf[256] = {};
    text = strerror_r(static_cast<int>(code), buf, sizeof buf);
    if (text.rfind("Unknown error", 0) == 0) text.clear();
#endif
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return text;
}

std::string LastSystemErrorText() {
#if defined(_WIN32)
    return SystemErrorText(GetLastError());
#else
    return SystemErrorText(static_cast<unsigned long>(errno));
#endif
}

unsigned long LastSystemErrorCode() {
#if defined(_WIN32)
    return GetLastError();
#else
    return static_cast<unsigned long>(errno);
#endif
}

void ClearSystemError() {
#if defined(_WIN32)
    SetLastError(0);
#else
    errno = 0;
#endif
}
