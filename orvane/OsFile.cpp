// File-system calls of the component.
#include "orvane/OsFile.h"

#include "oldfile/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace orvane {
namespace {

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of(
#if defined(_WIN32)
        "\\/"
#else
        "/"
#endif
    );
    if (cut == std::string::npos) return ".";
    if (cut == 0) return path.substr(0, 1);
    return path.substr(0, cut);
}

// What failed, then the system's reason in its own words.
std::string LastError(const char* what) { return std::string(what) + ": " + LastSystemErrorText(); }

// Creates a new, uniquely named file in `folder`; returns its path, or empty.
std::string CreateTempIn(const std::string& folder, std::string& error) {
#if defined(_WIN32)
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(folder.c_str(), "mws", 0, name) == 0) {
        error = LastError("cannot create a file in the folder");
        return {};
    }
    return name;
#else
    std::string tmpl = folder + "/.mwsymlib-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        error = LastError("cannot create a file in the folder");
        return {};
    }
    ::close(fd);
    return tmpl;
#endif
}

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
    DeleteFileA(path.c_str());
#else
    ::unlink(path.c_str());
#endif
}

}  // namespace

std::string ProbeWritable(const std::string& path) {
    if (path.empty()) return "no path given";
    const char last = path.back();
    if (last == '/'
#if defined(_WIN32)
        || last == '\\'
#endif
    )
        return "the path names a folder";
#if defined(_WIN32)
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return "the path names a folder";
    DWORD fattrs = GetFileAttributesA(FolderOf(path).c_str());
    if (fattrs == INVALID_FILE_ATTRIBUTES || !(fattrs & FILE_ATTRIBUTE_DIRECTORY)) return "the folder does not exist";
#else
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "the path names a folder";
    if (::stat(FolderOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder does not exist";
#endif
    std::string error;
    std::string probe = CreateTempIn(FolderOf(path), error);
    if (probe.empty()) return error;
    RemoveFile(probe);
    return {};
}

std::string WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    std::string tmp = CreateTempIn(FolderOf(path), error);
    if (tmp.empty()) return error;
#if defined(_WIN32)
    HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastError("cannot open the temporary file");
        RemoveFile(tmp);
        return error;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(h, bytes.data() + done, want, &got, nullptr) || got == 0) {
            error = LastError("write failed");
            CloseHandle(h);
            RemoveFile(tmp);
            return error;
        }
        done += got;
    }
    if (!FlushFileBuffers(h)) {
        error = LastError("flush failed");
        CloseHandle(h);
        RemoveFile(tmp);
        return error;
    }
    CloseHandle(h);
    if (!MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastError("cannot replace the library file");
        RemoveFile(tmp);
        return error;
    }
#else
    int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = LastError("cannot open the temporary file");
        RemoveFile(tmp);
        return error;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = LastError("write failed");
            ::close(fd);
            RemoveFile(tmp);
            return error;
        }
        done += static_cast<size_t>(got);
    }
    if (::fsync(fd) != 0) {
        error = LastError("flush failed");
        ::close(fd);
        RemoveFile(tmp);
        return error;
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = LastError("cannot replace the library file");
        RemoveFile(tmp);
        return error;
    }
#endif
    return {};
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = LastError("cannot open");
        return false;
    }
    bytes.clear();
    uint8_t buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "read failed";
        return false;
    }
    return true;
}

}  // namespace orvane
