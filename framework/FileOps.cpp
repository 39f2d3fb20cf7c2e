// File status, rename and remove on the two platforms.
#include "framework/FileOps.h"

#include "oldfile/FileKind.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fileops {
namespace {

#if defined(_WIN32)
// The length -1 makes both calls count the terminating null, so n is one more than the text:
// "a.idx" gives n = 6, and the last resize cuts the string to 5.
std::wstring Wide(const std::string& s) {
    // Paths come in the process's code page, as the exported classes take them.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string Reason(DWORD code) {
    // The system's text ends in a full stop and line break; these are cut so that it can stand
    // inside a longer message. Codes without a text fall back to the bare number.
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.')) buf[--n] = 0;
    return n == 0 ? "system error " + std::to_string(code) : std::string(buf);
}

// Volume and file index of an existing file or folder.
bool Identify(const std::string& path, uint64_t& device, uint64_t& node, bool& regular) {
    // Access 0 asks for no read or write rights, so a file held by another program can still be
    // identified. The backup flag is needed to open a folder at all.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    device = info.dwVolumeSerialNumber;
    node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return true;
}

bool PathExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The result holds the raw UTF-16 bytes of the lower-cased name. It serves only for comparison, so
// that "New.lib" and "NEW.LIB" match, and is not text to show.
std::string Folded(const std::string& name) {
    std::wstring w = Wide(name);
    if (!w.empty()) CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}
#else
std::string Reason(int code) { return std::strerror(code); }

bool Identify(const std::string& path, uint64_t& device, uint64_t& node, bool& regular) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    device = static_cast<uint64_t>(st.st_dev);
    node = static_cast<uint64_t>(st.st_ino);
    regular = S_ISREG(st.st_mode);
    return true;
}

// lstat looks at the link itself, so a link with a missing target counts as present, where
// Identify's stat fails.
bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Folded(const std::string& name) { return name; }
#endif

}  // namespace

// An existing path is keyed by its own device and node and leaves the name unset, so two spellings
// or hard links of one file give equal keys. A missing path is keyed by its folder's device and
// node plus its folded name.
FileKey KeyOf(const std::string& path) {
    FileKey k;
    if (path.empty()) return k;
    if (Identify(path, k.device, k.node, k.regular)) {
        k.exists = true;
        k.known = true;
        return k;
    }
    // A link whose target is missing still names something: treat it as there.
    k.exists = PathExists(path);
    // Takes the folder's flag, so that k.regular isn't set from the folder.
    bool folderRegular = false;
    if (!Identify(mwfile::FolderOf(path), k.device, k.node, folderRegular)) return k;
    k.name = Folded(mwfile::NameOf(path));
    // A dangling link stays unknown, because its name doesn't tell which file it would lead to.
    k.known = !k.exists;
    return k;
}

// An unknown key equals nothing, not even itself, so false means "not shown to be the same" rather
// than "different".
bool SameFile(const FileKey& a, const FileKey& b) {
    if (!a.known || !b.known || a.exists != b.exists) return false;
    return a.device == b.device && a.node == b.node && a.name == b.name;
}

// Returns an empty string when the file can be opened for reading, otherwise the reason as text.
std::string CheckReadable(const std::string& path) {
    uint64_t device = 0, node = 0;
    bool regular = false;
    if (!Identify(path, device, node, regular)) {
#if defined(_WIN32)
        return Reason(GetLastError());
#else
        return Reason(errno);
#endif
    }
#if defined(_WIN32)
    if (!regular) return "it is a folder, not a file";
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Reason(GetLastError());
    CloseHandle(h);
#else
    if (!regular) return "it is not a plain file (a folder, device or pipe)";
    // Without O_NONBLOCK, opening a pipe that has no writer would wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Reason(errno);
    ::close(fd);
#endif
    return {};
}

// Tries to take the file exclusively for a moment: share mode 0 on Windows, a non-blocking
// exclusive lock elsewhere, which a shared lock also refuses. Closing gives it up again. A missing
// file counts as not held.
std::string CheckNotHeld(const std::string& path) {
#if defined(_WIN32)
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return "another program holds it";
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        return Reason(code);
    }
    CloseHandle(h);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? std::string() : Reason(errno);
    // Converters hold their index file under an exclusive lock, lookups
    // under a shared one.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (held) return "another program holds it";
#endif
    return {};
}

std::string CreateBeside(const std::string& target, std::string& error) {
    return mwfile::CreateBeside(target, ".mw-", nullptr, error);
}

// The mode is set before the move, while the earlier file is still there to read it from, and so
// the new file never appears under its final name with other permissions. Neither move copies
// across volumes, so both paths must lie on the same one.
std::string Replace(const std::string& from, const std::string& to) {
    // The earlier file's permission bits, or the umask's for a new file.
    if (!mwfile::ApplyMode(from, mwfile::ModeForReplacing(to))) return "cannot set the file's permissions";
#if defined(_WIN32)
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Reason(GetLastError());
#else
    if (::rename(from.c_str(), to.c_str()) != 0) return Reason(errno);
#endif
    return {};
}

// Gives the target's present file a second name, so its contents stay reachable after Replace puts
// another file in its place. Returns that name, or an empty string with the reason in error.
std::string LinkBeside(const std::string& target, std::string& error) {
    const std::string folder = mwfile::FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A free name from a file made and removed again; the link then
        // takes it, and fails rather than replace anything there.
        std::string name = mwfile::CreateBeside(target, ".mwprev-", nullptr, error);
        if (name.empty()) return {};
        Remove(name);
#if defined(_WIN32)
        if (CreateHardLinkA(name.c_str(), target.c_str(), nullptr)) return name;
        if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
        error = Reason(GetLastError());
#else
        if (::link(target.c_str(), name.c_str()) == 0) return name;
        // Another program took the name between Remove and link: try a new one. Other errors end
        // the loop at once.
        if (errno == EEXIST) continue;
        error = Reason(errno);
#endif
        return {};
    }
    error = "no free name";
    return {};
}

bool Remove(const std::string& path) {
#if defined(_WIN32)
    return DeleteFileA(path.c_str()) != 0;
#else
    return ::unlink(path.c_str()) == 0;
#endif
}

}  // namespace fileops
