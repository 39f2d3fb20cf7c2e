// What every function of the C interface shares (MarkweaveC.cpp,
// MigrationC.cpp): the thread's last error, the guard that turns every
// exception into a code and a message, the checks of arguments and paths,
// and the guard that keeps one call at a time on a handle.
#pragma once

#include "markweave_c.h"

#include "FileError.h"
#include "platform/Files.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace mwcapi {

// A fixed buffer, so that recording a failure never allocates and the
// thread's copy needs no destructor.
extern thread_local char g_szLastError[4096];
// The system's code behind the last failure (mw_last_system_error). Every
// operation that can fail in a system call clears the system's own code
// first (ClearSystemError), so that a failure without one records 0.
extern thread_local int g_nLastSystemError;

// Keeps the message, cut where it does not fit before a whole UTF-8
// character, so that what is kept is still UTF-8.
inline void Record(const char* pszMessage) {
    const size_t n = std::strlen(pszMessage);
    size_t keep = n < sizeof g_szLastError ? n : sizeof g_szLastError - 1;
    if (keep < n)
        while (keep > 0 && (static_cast<unsigned char>(pszMessage[keep]) & 0xC0) == 0x80) --keep;
    std::memcpy(g_szLastError, pszMessage, keep);
    g_szLastError[keep] = '\0';
}

inline int Fail(int nCode, const char* pszMessage) {
    g_nLastSystemError = static_cast<int>(mwfs::LastSystemErrorCode());
    Record(pszMessage);
    return nCode;
}

// A result with its reason and the system's code behind it (0: none).
inline int FailWith(int nCode, const std::string& message, unsigned long systemError) {
    Record(message.c_str());
    g_nLastSystemError = static_cast<int>(systemError);
    return nCode;
}

// What every call of the interface does first: the last call's reason goes,
// and the paths of this call are UTF-8 for the file layer.
class Entry {
public:
    Entry() noexcept {
        g_szLastError[0] = '\0';
        g_nLastSystemError = 0;
        mwfs::ClearSystemError();
    }

private:
    mwfs::Utf8Paths m_utf8;
};

#ifdef _WIN32
// Paths are UTF-8; on Windows one that is not cannot be widened, and is
// refused before it is used. (Elsewhere a path is its bytes, as the system
// takes them.)
inline bool IsUtf8(const char* p) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    while (*s != 0) {
        const unsigned c = *s;
        int more = 0;
        unsigned least = 0;
        if (c < 0x80) {
            ++s;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) more = 1, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, least = 0x10000;
        else return false;
        unsigned v = c & (0x3Fu >> more);
        for (int i = 1; i <= more; ++i) {
            if ((s[i] & 0xC0) != 0x80) return false;
            v = (v << 6) | (s[i] & 0x3Fu);
        }
        if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        s += more + 1;
    }
    return true;
}
#endif

// Runs op and returns its result; an exception becomes its code.
template <class Op>
int Guard(Op op) noexcept {
    mwfs::ClearSystemError();
    try {
        return op();
    } catch (const CFileWriteError& e) {
        return Fail(MW_E_WRITE, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(MW_E_NO_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        return Fail(MW_E_INTERNAL, e.what());
    } catch (...) {
        return Fail(MW_E_INTERNAL, "unknown failure inside markweave");
    }
}

inline int NullArgument(const char* pszWhat) {
    g_nLastSystemError = 0;
    std::snprintf(g_szLastError, sizeof g_szLastError, "%s is null", pszWhat);
    return MW_E_ARGUMENT;
}

// A path given: not null, and on Windows UTF-8. MW_DONE or MW_E_ARGUMENT.
inline int CheckPath(const char* pszPath, const char* pszWhat) {
    if (pszPath == nullptr) return NullArgument(pszWhat);
#ifdef _WIN32
    if (!IsUtf8(pszPath)) return FailWith(MW_E_ARGUMENT, std::string(pszWhat) + " is not UTF-8", 0);
#endif
    return MW_DONE;
}

// One call at a time on a handle (a converter, a migration). A call made
// while another runs, from another thread or from inside the running call's
// own observer, is refused with MW_E_BUSY; a free in that time is carried
// out when the running call returns. Held for the whole of each call. The
// handle has callLock, bInCall, caller and bFreeWhenDone, and names itself
// in messages (Handle::kNoun "the converter", Handle::kOne "a converter").
template <class Handle>
class InCall {
public:
    explicit InCall(Handle* conv) : m_conv(conv) {
        std::lock_guard<std::mutex> lock(conv->callLock);
        if (conv->bInCall) {
            m_bOwn = false;
            m_bOwnThread = conv->caller == std::this_thread::get_id();
            return;
        }
        conv->bInCall = true;
        conv->caller = std::this_thread::get_id();
    }
    ~InCall() {
        if (!m_bOwn) return;
        bool bFree = false;
        {
            std::lock_guard<std::mutex> lock(m_conv->callLock);
            m_conv->bInCall = false;
            bFree = m_conv->bFreeWhenDone;
        }
        if (bFree) delete m_conv;
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

    bool Refused() const { return !m_bOwn; }
    int Busy() const {
        g_nLastSystemError = 0;
        if (m_bOwnThread)
            std::snprintf(g_szLastError, sizeof g_szLastError,
                          "%s is in use by the call whose observer made this call: call it after that call returns",
                          Handle::kNoun);
        else
            std::snprintf(g_szLastError, sizeof g_szLastError,
                          "%s is in use by a call on another thread: %s is used by one thread at a time", Handle::kNoun,
                          Handle::kOne);
        return MW_E_BUSY;
    }

private:
    Handle* m_conv;
    bool m_bOwn = true;
    bool m_bOwnThread = false;
};

}  // namespace mwcapi
