// Old library files held in memory under small integer handles.
#include "oldfile/OldFile.h"

#include "oldfile/FaultPoint.h"
#include "oldfile/MemoryFiles.h"
#include "oldfile/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

std::mutex g_lock;
std::map<HFILE, std::unique_ptr<std::vector<uint8_t>>> g_files;
HFILE g_nextHandle = 1;

bool ReadWhole(const char* path, std::vector<uint8_t>& out, std::string& reason) {
    if (mwmem::IsMemoryPath(path)) {
        if (mwfault::ShouldFail(mwfault::kOldRead)) {
            reason = "read failed (injected failure)";
            return false;
        }
        if (mwmem::Get(path, out)) return true;
        reason = "no such in-memory file";
        return false;
    }
#if defined(_WIN32)
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attrs = GetFileAttributesA(path);
        reason = (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) ? "not a regular file"
                                                                                       : SystemErrorText(code);
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || size.QuadPart > 0x7fffffffLL) {
        CloseHandle(h);
        reason = "cannot read its size, or it is larger than 2 GiB";
        return false;
    }
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
        DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 24));
        DWORD got = 0;
        if (mwfault::ShouldFail(mwfault::kOldRead)) {
            reason = "read failed (injected failure)";
            CloseHandle(h);
            return false;
        }
        if (!ReadFile(h, out.data() + done, want, &got, nullptr)) {
            reason = LastSystemErrorText();
            CloseHandle(h);
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    out.resize(done);
    CloseHandle(h);
    return true;
#else
    // Non-blocking, so that a named pipe cannot hold the open; its type is
    // checked on what was opened before anything is read.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = LastSystemErrorText();
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = "not a regular file";
        return false;
    }
    if (st.st_size > 0x7fffffffLL) {
        ::close(fd);
        reason = "larger than 2 GiB";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        if (mwfault::ShouldFail(mwfault::kOldRead)) {
            reason = "read failed (injected failure)";
            ::close(fd);
            return false;
        }
        ssize_t got = ::read(fd, out.data() + done, std::min<size_t>(out.size() - done, 1u << 24));
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = LastSystemErrorText();
            ::close(fd);
            return false;
        }
        if (got == 0) break;  // the file shrank while we read it
        done += static_cast<size_t>(got);
    }
    out.resize(done);
    ::close(fd);
    return true;
#endif
}

}  // namespace

HFILE OldFileOpen(const char* pszPath, std::string* pReason) {
    std::string reason;
    if (pszPath == nullptr || *pszPath == '\0') {
        if (pReason) *pReason = "no path given";
        return HFILE_ERROR;
    }
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    if (!ReadWhole(pszPath, *bytes, reason)) {
        if (pReason) *pReason = reason;
        return HFILE_ERROR;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    HFILE h = g_nextHandle;
    g_nextHandle = (g_nextHandle == 0x7fffffff) ? 1 : g_nextHandle + 1;
    g_files[h] = std::move(bytes);
    return h;
}

void OldFileClose(HFILE hFile) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_files.erase(hFile);
}

OldFileBytes OldFileView(HFILE hFile) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_files.find(hFile);
    if (it == g_files.end()) return {nullptr, 0};
    return {it->second->data(), it->second->size()};
}
