// File-system calls of the component.
#include "orvane/OsFile.h"

#include "oldfile/FaultPoint.h"
#include "oldfile/FileKind.h"
#include "oldfile/MemoryFiles.h"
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

// What failed, then the system's reason in its own words.
std::string LastError(const char* what) { return std::string(what) + ": " + LastSystemErrorText(); }

// The library's temporary files: ".NAME.mwsymlib-XXXXXX" beside it.
constexpr const char* kTempMarker = ".mwsymlib-";

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
    DeleteFileA(path.c_str());
#else
    ::unlink(path.c_str());
#endif
}

// Why no library can be put at `target` (links already followed), or empty.
std::string CheckTarget(const std::string& target) {
    using mwfile::FileKind;
    const FileKind kind = mwfile::KindOf(target);
    if (kind == FileKind::Folder) return "the path names a folder";
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return std::string("the path names ") + mwfile::KindNoun(kind) + ", not a plain file";
    const FileKind folder = mwfile::KindOf(mwfile::FolderOf(target));
    if (folder != FileKind::Folder) return "the folder does not exist";
    return {};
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
    std::string error;
    const std::string target = mwfile::ResolveLinks(path, error);
    if (target.empty()) return error;
    error = CheckTarget(target);
    if (!error.empty()) return error;
    intptr_t handle = -1;
    const std::string probe = mwfile::CreateBeside(target, kTempMarker, &handle, error);
    if (probe.empty()) return error;
    error = mwfile::ClearLeftBehind(target, kTempMarker, probe);
    mwfile::CloseHeld(handle);
    RemoveFile(probe);
    return error;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
    if (m_inMemory) {
        m_inMemory = false;
        m_memory.clear();
        m_handle = -1;
        return;
    }
    mwfile::CloseHeld(m_handle);
    m_handle = -1;
    if (!m_tmp.empty()) RemoveFile(m_tmp);
    m_tmp.clear();
}

std::string AtomicFileWriter::Begin(const std::string& path) {
    Abandon();
    m_written = 0;
    m_failed.clear();
    if (path.empty()) return m_failed = "no path given";
    if (mwmem::IsMemoryPath(path)) {
        m_path = path;
        m_inMemory = true;
        m_handle = 0;  // begun
        return {};
    }
    // A link is followed: the file it names is replaced, the link stays.
    std::string error;
    m_path = mwfile::ResolveLinks(path, error);
    if (m_path.empty()) return m_failed = error;
    error = CheckTarget(m_path);
    if (!error.empty()) return m_failed = error;
    // Created exclusively and held from now until the commit, so that a
    // second run on the same target sees this one and stops.
    m_tmp = mwfile::CreateBeside(m_path, kTempMarker, &m_handle, error);
    if (m_tmp.empty()) return m_failed = error;
    error = mwfile::ClearLeftBehind(m_path, kTempMarker, m_tmp);
    if (!error.empty()) {
        m_failed = error;
        Abandon();
        return m_failed;
    }
    return {};
}

std::string AtomicFileWriter::Write(const uint8_t* data, size_t n) {
    if (!m_failed.empty()) return m_failed;
    if (m_handle == -1) return m_failed = "no file begun";
    size_t done = 0;
    while (done < n) {
        if (mwfault::ShouldFail(mwfault::kLibWrite)) {
            m_failed = "write failed (injected failure)";
            Abandon();
            return m_failed;
        }
        if (m_inMemory) {
            m_memory.insert(m_memory.end(), data + done, data + n);
            m_written += static_cast<uint64_t>(n - done);
            break;
        }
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
    if (mwfault::ShouldFail(mwfault::kLibFlush)) return fail("flush failed (injected failure)");
    if (m_inMemory) {
        if (mwfault::ShouldFail(mwfault::kLibRename)) return fail("cannot replace the library file (injected failure)");
        mwmem::Put(m_path, m_memory);
        Abandon();
        return {};
    }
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
    // The earlier library's permission bits, or the umask's for a new one.
    if (!mwfile::ApplyMode(m_handle, mwfile::ModeForReplacing(m_path)))
        return fail(LastError("cannot set the file's permissions"));
#endif
    if (held != expectedSize)
        return fail("the file holds " + std::to_string(held) + " bytes, " + std::to_string(expectedSize) +
                    " were written");
    if (mwfault::ShouldFail(mwfault::kLibRename)) return fail("cannot replace the library file (injected failure)");
#if defined(_WIN32)
    CloseHandle(h);
    m_handle = -1;
    if (!MoveFileExA(m_tmp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(LastError("cannot replace the library file"));
#else
    // Renamed while still held, so that no other run can take the name
    // between the close and the rename.
    if (::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(LastError("cannot replace the library file"));
    m_tmp.clear();  // it is the target now
    const int closed = ::close(fd);
    m_handle = -1;
    if (closed != 0) return m_failed = LastError("close failed after the library was replaced");
#endif
    m_tmp.clear();  // it is the target now
    return {};
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::string reason;
    if (mwfile::ReadRegularFile(path, bytes, reason)) return true;
    error = "cannot open: " + reason;
    return false;
}

}  // namespace orvane
