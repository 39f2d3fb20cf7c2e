// The shared-read open of the symbol index file on the two platforms.
#include "framework/SharedRead.h"

#if !defined(_WIN32)
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

std::FILE* MwOpenSharedForRead(const char* pszPath) {
    if (pszPath == nullptr || *pszPath == '\0') return nullptr;
#if defined(_WIN32)
    // The runtime opens with full sharing for others, so the open fails with
    // a sharing violation while a converter holds the file with share mode 0.
    // Directories do not open.
    return std::fopen(pszPath, "rb");
#else
    int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The lock belongs to this open file description: a converter's
    // exclusive lock refuses it, from this process as from another.
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
#endif
}
