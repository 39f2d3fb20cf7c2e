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

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
#if defined(_WIN32)
    if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    if (m_handle != -1) ::close(static_cast<int>(m_handle));
#endif
    m_handle = -1;
    if (!m_tmp.empty()) RemoveFile(m_tmp);
    m_tmp.clear();
}

std::string AtomicFileWriter::Begin(const std::string& path) {
    Abandon();
    m_path = path;
    m_written = 0;
    m_failed.clear();
    std::string error;
    m_tmp = CreateTempIn(FolderOf(path), error);
    if (m_tmp.empty()) return m_failed = error;
#if defined(_WIN32)
    HANDLE h = CreateFileA(m_tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_failed = LastError("cannot open the temporary file");
        Abandon();
        return m_failed;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
#else
    int fd = ::open(m_tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        m_failed = LastError("cannot open the temporary file");
        Abandon();
        return m_failed;
    }
    m_handle = fd;
#endif
    return {};
}

std::string AtomicFileWriter::Write(const uint8_t* data, size_t n) {
    if (!m_failed.empty()) return m_failed;
    if (m_handle == -1) return m_failed = "no file begun";
    size_t done = 0;
    while (done < n) {
#if defined(_WIN32)
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 24));
        if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), data + done, want, &got, nullptr) || got == 0) {
            m_failed = LastError("write failed");
            Abandon();
            return m_failed;
        }
#else
        const ssize_t got = ::write(static_cast<int>(m_handle), data + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_failed = got < 0 ? LastError("write failed") : std::string("write failed: nothing was written");
            Abandon();
            return m_failed;
        }
#endif
        done += static_cast<size_t>(got);
        m_written += static_cast<uint64_t>(got);
    }
    return {};
}

std::string AtomicFileWriter::Commit(uint64_t expectedSize) {
    if (!m_failed.empty()) return m_failed;
    if (m_handle == -1) return m_failed = "no file begun";
    auto fail = [this](std::string reason) {
        m_failed = std::move(reason);
        Abandon();
        return m_failed;
    };
    if (m_written != expectedSize)
        return fail("written " + std::to_string(m_written) + " bytes, the library has " +
                    std::to_string(expectedSize));
#if defined(_WIN32)
    const HANDLE h = reinterpret_cast<HANDLE>(m_handle);
    if (!FlushFileBuffers(h)) return fail(LastError("flush failed"));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return fail(LastError("cannot read back the file size"));
    const uint64_t held = static_cast<uint64_t>(size.QuadPart);
#else
    const int fd = static_cast<int>(m_handle);
    if (::fsync(fd) != 0) return fail(LastError("flush failed"));
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(LastError("cannot read back the file size"));
    const uint64_t held = static_cast<uint64_t>(st.st_size);
    ::fchmod(fd, 0644);
#endif
    if (held != expectedSize)
        return fail("the file holds " + std::to_string(held) + " bytes, " + std::to_string(expectedSize) +
                    " were written");
#if defined(_WIN32)
    CloseHandle(h);
    m_handle = -1;
    if (!MoveFileExA(m_tmp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(LastError("cannot replace the library file"));
#else
    if (::close(fd) != 0) {
        m_handle = -1;
        return fail(LastError("close failed"));
    }
    m_handle = -1;
    if (::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(LastError("cannot replace the library file"));
#endif
    m_tmp.clear();  // it is the target now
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
