// Looking at, reading and replacing files carefully, on the two platforms.
#include "oldfile/FileKind.h"

#include "oldfile/MemoryFiles.h"
#include "oldfile/SystemError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dirent.h>
#  include <fcntl.h>
#  include <limits.h>
#  include <stdlib.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace mwfile {
namespace {

#if defined(_WIN32)
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

// A tail for a new name: different for every call in this process, and most
// likely different from every other process's.
[[maybe_unused]] std::string UniqueTail() {
    static std::atomic<uint64_t> counter{0};
    uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#if defined(_WIN32)
    v ^= static_cast<uint64_t>(GetCurrentProcessId()) << 40;
#else
    v ^= static_cast<uint64_t>(::getpid()) << 40;
#endif
    // The atomic counter rises before use, so two threads calling at the same clock tick still mix
    // in different values.
    v += 0x9E3779B97F4A7C15ull * ++counter;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tail;
    // Takes eight base-36 digits, lowest first: v = 37 gives '1', then '1', then six zeros,
    // "11000000".
    for (int i = 0; i < 8; ++i) {
        tail.push_back(digits[v % 36]);
        v /= 36;
    }
    return tail;
}

// CreateBeside names its files with this prefix and ClearLeftBehind searches for it, so both must
// be given the same marker. Target "d/x.lib" with marker "-t-" gives ".x.lib-t-".
std::string Prefix(const std::string& target, const char* marker) { return "." + NameOf(target) + marker; }

// An in-memory file (fuzz targets only), read as a plain file is.
bool ReadMemoryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, uint64_t limit) {
    if (!mwmem::Get(path, bytes)) {
        reason = "no such in-memory file";
        return false;
    }
    // The limit is inclusive: a file of exactly `limit` bytes is accepted. A refused one leaves
    // `bytes` empty, as ReadRegularFile does for a file it finds too large.
    if (bytes.size() > limit) {
        bytes.clear();
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}

}  // namespace

// The result can be opened as a folder in each case: "a/b.lib" gives "a", a bare "b.lib" gives
// ".", and "/b.lib" gives "/", where cutting at the separator would leave an empty string.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of(kSeparators);
    if (cut == std::string::npos) return ".";
    if (cut == 0) return path.substr(0, 1);
#if defined(_WIN32)
    // "C:\x.lib" must give "C:\" with its separator, since "C:" alone means the current folder of
    // that drive.
    if (cut == 2 && path[1] == ':') return path.substr(0, 3);
#endif
    return path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of(kSeparators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The nouns are worded to follow "it is", as in ReadRegularFile's "it is a folder, not a plain
// file". The return after the switch covers a value outside the enumeration.
const char* KindNoun(FileKind kind) {
    switch (kind) {
        case FileKind::Missing: return "missing";
        case FileKind::Regular: return "a plain file";
        case FileKind::Folder: return "a folder";
        case FileKind::Device: return "a device";
        case FileKind::Fifo: return "a named pipe";
        case FileKind::Socket: return "a socket";
        case FileKind::DanglingLink: return "a link to a file that does not exist";
        case FileKind::LinkLoop: return "a loop of links";
        case FileKind::Other: return "not a file that can be looked at";
    }
    return "unknown";
}

#if defined(_WIN32)

// A reparse point, such as a symbolic link, is refused even when it leads to a plain file: the
// question is about the name itself, as with lstat in the POSIX branch.
bool IsPlainFileItself(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES &&
           (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string AbsolutePath(const std::string& path) {
    char buf[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    // On success n is the length without the closing zero; when the buffer is too small it is the
    // size needed, so n >= sizeof buf means that nothing usable was written. The path then goes
    // back as it came.
    if (n == 0 || n >= sizeof buf) return path;
    return std::string(buf, n);
}

// Only five kinds come from this branch: links, pipes and sockets are not told apart here. A
// failure other than "not found", such as denied access, gives Other, so that a file that may
// exist is not called missing.
FileKind KindOf(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? FileKind::Missing : FileKind::Other;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return FileKind::Device;
    return FileKind::Regular;
}

std::string ResolveLinks(const std::string& path, std::string& error) {
    error.clear();
    return path;
}

std::string CreateBeside(const std::string& target, const char* marker, intptr_t* pHandle, std::string& error) {
    const std::string folder = FolderOf(target);
    const std::string sep = (folder.empty() || folder.back() == '\\' || folder.back() == '/') ? "" : "\\";
    // CREATE_NEW refuses a name that exists, so a clash costs one attempt and a fresh tail is
    // tried. Any other failure ends the loop at once, since another name would not cure it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Not const: it is moved out once the file exists, never copied
        // (a copy could fail for want of memory and leave the file behind).
        std::string path = folder + sep + Prefix(target, marker) + UniqueTail();
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = "cannot create a file in the folder: " + LastSystemErrorText();
            return {};
        }
        // The file was opened with share mode 0, so while the caller keeps the handle nobody else
        // can open or delete it; ClearLeftBehind recognises a live run by that. Without pHandle
        // only the created, empty file remains. *pHandle is written on success only.
        if (pHandle != nullptr)
            *pHandle = reinterpret_cast<intptr_t>(h);
        else
            CloseHandle(h);
        return path;
    }
    error = "cannot create a file in the folder: no free name";
    return {};
}

void CloseHeld(intptr_t handle) {
    // -1 stands for "nothing held" on both platforms. Zero cannot serve for that, because it is a
    // valid descriptor on POSIX.
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool WriteHeld(intptr_t handle, const std::string& text) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        // A write may take fewer bytes than asked, so the loop goes on from `done`. A successful
        // call that wrote nothing counts as a failure, or the loop could run for ever.
        if (!WriteFile(h, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

std::string ClearLeftBehind(const std::string& target, const char* marker, const std::string& own,
                            const std::function<void(const std::string&)>& beforeRemoving) {
    const std::string folder = FolderOf(target);
    const std::string sep = (folder.empty() || folder.back() == '\\' || folder.back() == '/') ? "" : "\\";
    const std::string prefix = Prefix(target, marker);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + sep + prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return {};
    // Closed on every way out, running out of memory included.
    struct Closer {
        HANDLE h;
        ~Closer() { FindClose(h); }
    } closer{find};
    std::string held;
    do {
        // In a do-while loop `continue` still evaluates the condition, so the search moves on to
        // the next entry.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = folder + sep + found.cFileName;
        // The name is compared as well as the path, because the caller may spell the folder
        // differently. An empty `own` matches no entry.
        if (path == own || NameOf(own) == found.cFileName) continue;
        if (beforeRemoving) {
            // A run holds its file with share mode 0: then it cannot be opened.
            HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_SHARING_VIOLATION && held.empty()) held = path;
                continue;
            }
            CloseHandle(h);
            beforeRemoving(path);
        }
        // A run holds its file with share mode 0: then it cannot be removed.
        if (!DeleteFileA(path.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION && held.empty())
            held = path;
    } while (FindNextFileA(find, &found));
    // The scan runs to its end before this answer, so leftovers that nobody holds are removed even
    // when one is held. Only the first held file is named.
    if (!held.empty()) return "another run is working on it now (it holds " + held + ")";
    return {};
}

// Windows has no permission bits to carry over: the mode is a dummy 0 and applying it succeeds
// without effect, so a caller can run the same steps on both platforms.
unsigned ModeForReplacing(const std::string&) { return 0; }
bool ApplyMode(const std::string&, unsigned) { return true; }
bool ApplyMode(intptr_t, unsigned) { return true; }

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, uint64_t limit) {
    bytes.clear();
    if (mwmem::IsMemoryPath(path)) return ReadMemoryFile(path, bytes, reason, limit);
    const FileKind kind = KindOf(path);
    // Missing and Other go on to the open below, whose failure supplies the system's own reason.
    if (kind != FileKind::Regular && kind != FileKind::Missing && kind != FileKind::Other) {
        reason = std::string("it is ") + KindNoun(kind) + ", not a plain file";
        return false;
    }
    // Other readers and writers are tolerated, but a file held with share mode 0 still refuses
    // this open. Delete sharing is not granted, so the file cannot be removed or renamed while it
    // is read.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = LastSystemErrorText();
        return false;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        reason = "it is not a plain file";
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) {
        CloseHandle(h);
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!ReadFile(h, bytes.data() + done, want, &got, nullptr)) {
            // The reason is fetched before CloseHandle, which could replace the last error code.
            reason = LastSystemErrorText();
            CloseHandle(h);
            return false;
        }
        // The file became shorter after its size was taken; the resize below then drops the part
        // that was never filled.
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    CloseHandle(h);
    return true;
}

#else  // POSIX

namespace {

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

// The umask, read without changing it where the system tells it.
mode_t CurrentUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned mask = 0;
            // The blank in the format matches any white space, including a tab, and %o reads
            // octal: "0022" becomes 18, which is 022.
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(f);
    }
    // umask can only be read by setting it, so a value is set and the old one put back at once.
    // The mutex keeps a second caller here from reading the temporary 022 as the real mask.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

bool IsPlainFileItself(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buf(4096);
    // ERANGE means that the buffer is too small, so it doubles from 4096 bytes; once a buffer of
    // more than 1 MiB has failed, the path is returned unchanged. Nothing is normalised: "../x" is
    // simply appended to the current folder.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return path;
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data()) + "/" + path;
}

FileKind KindOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return KindOfMode(st.st_mode);
    // Saved first, because the lstat below may overwrite errno.
    const int code = errno;
    if (code == ELOOP) return FileKind::LinkLoop;
    if (code == ENOENT || code == ENOTDIR) {
        struct stat lst;
        // stat follows links and lstat does not: when the target is not found but the name itself
        // is a link, the link dangles. ENOTDIR, a plain file used as a folder within the path,
        // otherwise counts as missing.
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return FileKind::DanglingLink;
        return FileKind::Missing;
    }
    return FileKind::Other;
}

std::string ResolveLinks(const std::string& path, std::string& error) {
    error.clear();
    struct stat lst;
    // Only the last component matters: a path that is missing or is no link comes back as given,
    // even if folders on the way are links. An empty result therefore always comes with `error`
    // set.
    if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = errno == ELOOP ? std::string("it is a loop of links")
                               : std::string("it is a link to a file that does not exist");
        return {};
    }
    return resolved;
}

std::string CreateBeside(const std::string& target, const char* marker, intptr_t* pHandle, std::string& error) {
    std::string tmpl = FolderOf(target) + "/" + Prefix(target, marker) + "XXXXXX";
    // mkostemp replaces the six X in place, so tmpl holds the real name afterwards. The file
    // starts readable and writable by its owner only; ApplyMode can widen that.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // O_EXCL: never an existing name or a link
    if (fd < 0) {
        if (errno == ENAMETOOLONG)
            error = "cannot create a file in the folder: the temporary name " + NameOf(tmpl) + " (" +
                    std::to_string(NameOf(tmpl).size()) + " characters) is too long for it; a shorter name helps";
        else
            error = "cannot create a file in the folder: " + LastSystemErrorText();
        return {};
    }
    if (pHandle == nullptr) {
        ::close(fd);
        return tmpl;
    }
    // This lock marks the file as belonging to a live run: ClearLeftBehind tries the same lock and
    // leaves the file alone when refused. It lasts until the descriptor is closed, also when the
    // process dies, so a crashed run's file becomes removable.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        error = "cannot hold the new file: " + SystemErrorText(static_cast<unsigned long>(code));
        return {};
    }
    *pHandle = fd;
    return tmpl;
}

void CloseHeld(intptr_t handle) {
    if (handle != -1) ::close(static_cast<int>(handle));  // also drops the flock
}

bool WriteHeld(intptr_t handle, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(static_cast<int>(handle), text.data() + done, text.size() - done);
        // A signal that arrives before anything was written is no failure: the same bytes are
        // offered again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string ClearLeftBehind(const std::string& target, const char* marker, const std::string& own,
                            const std::function<void(const std::string&)>& beforeRemoving) {
    const std::string folder = FolderOf(target);
    const std::string prefix = Prefix(target, marker);
    // The names are collected first and the folder is closed before anything is removed, so the
    // listing is not read while its entries disappear.
    std::vector<std::string> names;
    {
        // Closed on every way out, running out of memory included.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
        if (!dir) return {};
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string name = e->d_name;
            // The name must be longer than the prefix: one without a tail was not made by
            // CreateBeside.
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // The run's own file must be skipped: a flock belongs to the open file description, so
        // opening it again, even in this process, would be refused and the run would take itself
        // for another.
        if (path == own || name == NameOf(own)) continue;
        // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a pipe from blocking it.
        // The fstat that follows examines what was opened, not whatever the name may mean by then.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        // A live run holds its file under an exclusive flock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            // Unlike the Windows branch, this stops at the first held file; the names after it are
            // not looked at.
            return "another run is working on it now (it holds " + path + ")";
        }
        if (beforeRemoving) {
            try {
                // Called with the lock still held, so that another run's clearing passes the file
                // by meanwhile. If it throws, the file stays on disk and only the descriptor is
                // released.
                beforeRemoving(path);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        ::unlink(path.c_str());
        ::close(fd);
    }
    return {};
}

unsigned ModeForReplacing(const std::string& target) {
    struct stat st;
    // An existing file hands on its permission bits, so that its replacement can keep them.
    // Otherwise the mode is what a newly created file would get: with umask 022, 0666 becomes
    // 0644.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<unsigned>(st.st_mode & 07777);
    return static_cast<unsigned>(0666 & ~CurrentUmask());
}

bool ApplyMode(const std::string& path, unsigned mode) { return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }
// chmod and fchmod set the bits exactly, without the umask; that is why ModeForReplacing has
// already taken it off.
bool ApplyMode(intptr_t handle, unsigned mode) {
    return ::fchmod(static_cast<int>(handle), static_cast<mode_t>(mode)) == 0;
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, uint64_t limit) {
    bytes.clear();
    if (mwmem::IsMemoryPath(path)) return ReadMemoryFile(path, bytes, reason, limit);
    // Non-blocking, so that a pipe cannot hold the open; the type is checked
    // on what was opened before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = LastSystemErrorText();
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = LastSystemErrorText();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = std::string("it is ") + KindNoun(KindOfMode(st.st_mode)) + ", not a plain file";
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
        ::close(fd);  // out of memory: the file is not left open
        throw;
    }
    // The file may grow while it is read: read up to the limit and one byte
    // more, to tell a file that is too large.
    size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would look like the end of the file. With 10 bytes read and a limit of 100000 it grows
        // to 65546; the next read finds the end and the final resize cuts back to 10.
        if (done == bytes.size()) {
            if (done > limit) break;
            try {
                // Capped at limit + 1: that one extra byte proves the file too large without
                // reading the rest.
                bytes.resize(std::min<uint64_t>(limit + 1, std::max<size_t>(done * 2, done + 65536)));
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        const ssize_t got = ::read(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1u << 24));
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = LastSystemErrorText();
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (done > limit) {
        bytes.clear();
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    bytes.resize(done);
    return true;
}

#endif

}  // namespace mwfile
