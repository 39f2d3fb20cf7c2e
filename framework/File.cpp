// The index file object on the two platforms.
#include "framework/File.h"

#include "FileError.h"
#include "oldfile/FaultPoint.h"
#include "oldfile/MemoryFiles.h"
#include "oldfile/SystemError.h"

#include <cerrno>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

CFileWriteError::CFileWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot write " + (path.empty() ? std::string("(no file open)") : path) +
                         ": " + reason),
      m_path(path), m_reason(reason) {}

CFileWriteError::~CFileWriteError() = default;

namespace {
// The handle of an in-memory index file (fuzz targets only): its bytes are
// kept under its path (oldfile/MemoryFiles.h). No file handle of either
// system takes this value.
constexpr intptr_t kMemoryFile = -2;
}  // namespace

CFile::CFile() : m_hFile(kNoFile), m_nOffset(0) {}

CFile::~CFile() { Close(); }

void CFile::Close() {
    if (m_hFile == kNoFile) return;
    if (m_hFile == kMemoryFile) {
        m_hFile = kNoFile;
        m_path.clear();
        m_nOffset = 0;
        return;
    }
#if defined(_WIN32)
    CloseHandle(reinterpret_cast<HANDLE>(m_hFile));
#else
    ::close(static_cast<int>(m_hFile));  // also drops the flock
#endif
    m_hFile = kNoFile;
    m_path.clear();
    m_nOffset = 0;
}

int CFile::Open(const char* pszPath, unsigned nFlags, void* /*pError*/) {
    Close();
    if (pszPath == nullptr || *pszPath == '\0') return 0;
    const bool create = (nFlags & modeCreate) != 0;
    const bool write = (nFlags & modeReadWrite) != 0;
    if (mwmem::IsMemoryPath(pszPath)) {
        std::vector<uint8_t> bytes;
        if (create && write)
            mwmem::Put(pszPath, nullptr, 0);
        else if (!mwmem::Get(pszPath, bytes))
            return 0;
        m_hFile = kMemoryFile;
        m_path = pszPath;
        m_nOffset = bytes.size();
        return 1;
    }
#if defined(_WIN32)
    DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    // Share mode 0: no other open of the file succeeds while we hold it. A
    // file held by someone else fails with a sharing violation before
    // CREATE_ALWAYS could empty it.
    HANDLE h = CreateFileA(pszPath, access, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    m_hFile = reinterpret_cast<intptr_t>(h);
#else
    // Non-blocking for the open, so that a named pipe cannot hold it; a
    // pipe, a socket or a folder is no index file. (A character device such
    // as /dev/null is taken, as the system's own file calls take it.)
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(pszPath, flags, 0666);
    if (fd < 0) return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Take the lock before emptying: a file that someone else holds is never
    // touched.
    if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return 0;
    }
    if (create && write && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return 0;
    }
    m_hFile = fd;
#endif
    m_path = pszPath;
    m_nOffset = 0;
    return 1;
}

void CFile::Write(const void* pBuf, unsigned nCount) {
    if (m_hFile == kNoFile) throw CFileWriteError(m_path, "the file is not open");
    const char* p = static_cast<const char*>(pBuf);
    bool partial = false;  // some bytes of this call already went out
    const uint64_t start = m_nOffset;
    if (m_hFile == kMemoryFile) {
        if (mwfault::ShouldFail(mwfault::kIndexWrite)) throw CFileWriteError(m_path, "write failed (injected failure)");
        mwmem::Append(m_path, p, nCount);
        m_nOffset += nCount;
        return;
    }
#if defined(_WIN32)
    const HANDLE h = reinterpret_cast<HANDLE>(m_hFile);
    // A failed write takes back what it wrote part way, so that no cut
    // line is left behind the lines written before.
    auto fail = [&](const std::string& reason) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(start);
        if (partial && SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
            SetEndOfFile(h);
            m_nOffset = start;
        }
        throw CFileWriteError(m_path, reason);
    };
    while (nCount > 0) {
        DWORD done = 0;
        if (mwfault::ShouldFail(mwfault::kIndexWrite)) fail("write failed (injected failure)");
        if (!WriteFile(h, p, nCount, &done, nullptr)) fail(LastSystemErrorText());
        if (done == 0) fail("nothing was written");
        partial = true;
        p += done;
        nCount -= static_cast<unsigned>(done);
        m_nOffset += done;
    }
#else
    const int fd = static_cast<int>(m_hFile);
    auto fail = [&](const std::string& reason) {
        const off_t at = static_cast<off_t>(start);
        if (partial && ::ftruncate(fd, at) == 0 && ::lseek(fd, at, SEEK_SET) == at) m_nOffset = start;
        throw CFileWriteError(m_path, reason);
    };
    while (nCount > 0) {
        if (mwfault::ShouldFail(mwfault::kIndexWrite)) fail("write failed (injected failure)");
        ssize_t done = ::write(fd, p, nCount);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(LastSystemErrorText());
        }
        if (done == 0) fail("nothing was written");
        partial = true;
        p += done;
        nCount -= static_cast<unsigned>(done);
        m_nOffset += static_cast<uint64_t>(done);
    }
#endif
}
