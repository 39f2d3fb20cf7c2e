// Opening files for the index file's readers, and the reason a writer
// cannot, on the two platforms.
#include "oldfile/FileAccess.h"

#include "oldfile/MemoryFiles.h"
#include "oldfile/SystemError.h"

#include <vector>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

constexpr const char* kFolder = "the path names a folder";
constexpr const char* kHeld = "another program holds it open";
constexpr const char* kNoFolder = "the folder does not exist";
constexpr const char* kNotPlain = "it is not a plain file (a device, a pipe or a socket)";

void SetReason(std::string* pReason, std::string reason) {
    if (pReason) *pReason = std::move(reason);
}

#if defined(_WIN32)
bool IsFolder(const char* path) {
    DWORD attrs = GetFileAttributesA(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The reason for the last failed open: a sharing violation says who, in the
// words used on Linux too, then the system's own.
std::string LastOpenError() {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return std::string(kHeld) + " (" + SystemErrorText(code) + ")";
    return SystemErrorText(code);
}
#endif

}  // namespace

namespace {

// An in-memory file (fuzz targets only) as a stream: a stream over memory
// where the C library has one, else a temporary file. The memory stream's
// buffer has a byte to spare for the zero it puts after what was written;
// reads end where the writes ended.
std::FILE* OpenMemoryFile(const char* pszPath, std::string* pReason) {
    std::vector<uint8_t> bytes;
    if (!mwmem::Get(pszPath, bytes)) {
        SetReason(pReason, "no such in-memory file");
        return nullptr;
    }
#if defined(_WIN32)
    // The runtime's own temporary files are made in the drive's root under
    // names that processes running side by side can both take.
    std::FILE* f = nullptr;
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n > 0 && n < sizeof folder && GetTempFileNameA(folder, "mwm", 0, name) != 0) {
        const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DeleteFileA(name);
        } else {
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
            if (fd < 0) {
                CloseHandle(h);
            } else if ((f = _fdopen(fd, "w+b")) == nullptr) {
                _close(fd);
            }
        }
    }
#else
    std::FILE* f = ::fmemopen(nullptr, bytes.size() + 1, "w+b");
#endif
    if (f == nullptr) {
        SetReason(pReason, LastSystemErrorText());
        return nullptr;
    }
    if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        SetReason(pReason, "cannot copy the in-memory file");
        std::fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace

bool SizeOfOpenFile(std::FILE* f, uint64_t& size) {
    if (f == nullptr) return false;
#if defined(_WIN32)
    const int fd = _fileno(f);
    struct _stat64 st;
    if (fd < 0 || _fstat64(fd, &st) != 0 || st.st_size < 0) return false;
#else
    const int fd = ::fileno(f);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return false;
#endif
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::FILE* OpenSharedForRead(const char* pszPath, std::string* pReason) {
    if (pszPath == nullptr || *pszPath == '\0') {
        SetReason(pReason, "no path given");
        return nullptr;
    }
    if (mwmem::IsMemoryPath(pszPath)) return OpenMemoryFile(pszPath, pReason);
#if defined(_WIN32)
    // The runtime opens with full sharing for others, so the open fails with
    // a sharing violation while a converter holds the file with share mode 0.
    const DWORD attrs = GetFileAttributesA(pszPath);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DEVICE)) {
        SetReason(pReason, kNotPlain);
        return nullptr;
    }
    std::FILE* f = std::fopen(pszPath, "rb");
    if (f == nullptr) SetReason(pReason, IsFolder(pszPath) ? std::string(kFolder) : LastOpenError());
    return f;
#else
    // Non-blocking, so that a named pipe cannot hold the open.
    int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetReason(pReason, LastSystemErrorText());
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetReason(pReason, LastSystemErrorText());
        ::close(fd);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        SetReason(pReason, kFolder);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        SetReason(pReason, kNotPlain);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lock belongs to this open file description: a converter's
    // exclusive lock refuses it, from this process as from another.
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        SetReason(pReason, errno == EWOULDBLOCK ? std::string(kHeld) : LastSystemErrorText());
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        SetReason(pReason, LastSystemErrorText());
        ::close(fd);
    }
    return f;
#endif
}

std::string WhyCannotOpenForWriting(const char* pszPath) {
    if (pszPath == nullptr || *pszPath == '\0') return "no path given";
#if defined(_WIN32)
    if (IsFolder(pszPath)) return kFolder;
    HANDLE h = CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        h = CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_PATH_NOT_FOUND ? kNoFolder : LastOpenError();
    CloseHandle(h);
    return {};
#else
    struct stat st;
    if (::stat(pszPath, &st) == 0 && S_ISDIR(st.st_mode)) return kFolder;
    int fd = ::open(pszPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held ? kHeld : std::string();
    }
    if (errno != ENOENT) return LastSystemErrorText();
    fd = ::open(pszPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOENT ? kNoFolder : LastSystemErrorText();
    ::close(fd);
    ::unlink(pszPath);
    return {};
#endif
}
