// The file layer's back end on Windows: wide calls throughout, so that any
// Unicode name works. Paths arrive in the process's code page (UTF-8 in the
// tool, whose manifest asks for it), or in UTF-8 inside a Utf8Paths scope
// (the C interface), and are widened here; a path from the root too long for
// the plain calls gets the "\\?\" form.
#include "Backend.h"

#include "platform/Faults.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace mwfs {
namespace {

// The code page that paths (and the texts made for them) are spelt in on
// this thread. A UTF-8 path that is not UTF-8 is refused rather than opened
// under a name with replacement characters in it.
UINT CodePage() { return PathsInUtf8() ? CP_UTF8 : CP_ACP; }
DWORD WideningFlags() { return PathsInUtf8() ? MB_ERR_INVALID_CHARS : 0; }

std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CodePage(), WideningFlags(), s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CodePage(), WideningFlags(), s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const wchar_t* w, size_t n) {
    if (n == 0) return {};
    const int m = WideCharToMultiByte(CodePage(), 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (m <= 0) return {};
    std::string s(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(CodePage(), 0, w, static_cast<int>(n), s.data(), m, nullptr, nullptr);
    return s;
}

// The wide path for a system call. A path of ordinary length is widened in
// the object's own room, so that removing or renaming a file needs no memory
// (a clean-up after a commit must not fail for want of it). A path too long
// for the plain calls is made whole (from the root, "." and ".." resolved,
// backslashes only), which the "\\?\" form needs, and given that form.
class SysPath {
public:
    explicit SysPath(const std::string& path) {
        m_own[0] = L'\0';  // a path that cannot be widened is the empty one, which names no file
        const int n = path.empty() ? 0
                                   : MultiByteToWideChar(CodePage(), WideningFlags(), path.data(),
                                                         static_cast<int>(path.size()), m_own, kOwn - 1);
        if (n > 0 || path.empty()) {
            m_own[n] = L'\0';
            m_size = static_cast<size_t>(n);
        } else {
            m_long = Wide(path);
            m_size = m_long.size();
        }
        if (m_size >= MAX_PATH - 12) MakeLong();
    }
    const wchar_t* c_str() const { return m_long.empty() ? m_own : m_long.c_str(); }

private:
    static constexpr int kOwn = 1024;

    void MakeLong() {
        const std::wstring w = c_str();
        std::wstring full(32768, L'\0');
        const DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0 || n >= full.size()) return;
        full.resize(n);
        if (full.size() > 2 && full[1] == L':' && full[2] == L'\\')
            m_long = L"\\\\?\\" + full;
        else if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?')
            m_long = L"\\\\?\\UNC\\" + full.substr(2);
        else
            m_long = w;
    }

    wchar_t m_own[kOwn];
    std::wstring m_long;
    size_t m_size = 0;
};

}  // namespace

std::string SystemErrorText(unsigned long code) {
    wchar_t buf[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, buf, sizeof buf / sizeof buf[0], nullptr);
    std::string text = Narrow(buf, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return text;
}

unsigned long LastSystemErrorCode() { return GetLastError(); }
void ClearSystemError() { SetLastError(0); }

namespace {

Errc CodeOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Errc::kMissing;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Errc::kExists;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Errc::kHeld;
        case ERROR_FILENAME_EXCED_RANGE: return Errc::kNameTooLong;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return Errc::kNoLinks;
        default: return Errc::kSystem;
    }
}

Status Failure(DWORD code) {
    // A sharing violation says who, in the words used on Linux too, then the
    // system's own.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return Status(Errc::kHeld, "another program holds it open (" + SystemErrorText(code) + ")");
    return Status(CodeOf(code), SystemErrorText(code));
}
Status LastFailure() { return Failure(GetLastError()); }

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A replacement that fails because another program has the file open for a
// moment (a virus scanner or an indexer opens a file just written, or the
// one about to be replaced, without letting others delete it) is tried
// again after each of these waits, in milliseconds: 1.5 s in all, as other
// careful tools on Windows wait.
constexpr DWORD kRetryWaits[] = {10, 20, 40, 80, 160, 300, 400, 500};

constexpr DWORD RetryWaitsInAll() {
    DWORD all = 0;
    for (const DWORD w : kRetryWaits) all += w;
    return all;
}

// Access denied also stands for a target that cannot be replaced at all: a
// read-only file or a folder is not waited for.
bool MayBeHeldForAMoment(DWORD code, const wchar_t* target) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
    if (code != ERROR_ACCESS_DENIED) return false;
    const DWORD attrs = GetFileAttributesW(target);
    return attrs == INVALID_FILE_ATTRIBUTES || (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// The failure of the last of `tries`, and that it was tried so often.
Status GaveUp(const Status& failed, unsigned tries) {
    const DWORD ms = RetryWaitsInAll();
    return Status(failed.Code(), failed.Reason() + "; tried " + std::to_string(tries) + " times over " +
                                     std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) +
                                     " s (a virus scanner or an indexer may hold the file)");
}

// The most one ReadFile or WriteFile call is given.
constexpr size_t kMostPerCall = size_t{1} << 24;

// Every page of a buffer about to be read into is written to first, its
// bytes kept (an atomic or of 0 is one write). Wine checks each page of a
// read's buffer before it reads, by reading a byte and writing it back:
// on a page never touched that is two faults, the second flushing the
// address translations of every thread of the process; a write first
// makes it one fault. On pages in use it costs a store a page.
void TakeForWriting(void* data, size_t n) {
    constexpr size_t kPage = 4096;
    char* p = static_cast<char*>(data);
    for (size_t at = 0; at < n; at += kPage) std::atomic_ref<char>(p[at]).fetch_or(0, std::memory_order_relaxed);
    if (n > 0) std::atomic_ref<char>(p[n - 1]).fetch_or(0, std::memory_order_relaxed);
}

FileKind KindOfAttributes(DWORD attrs) {
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
           : (attrs & FILE_ATTRIBUTE_DEVICE)  ? FileKind::Device
                                              : FileKind::Regular;
}

// An open for looking at a file (a folder too), no access asked for: it
// holds nothing and is held by nothing.
HANDLE OpenToLook(const SysPath& w) {
    return CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Disk writes started ahead of the flush that waits for them. Windows has
// no call that starts them and returns (as sync_file_range does), so a
// handle's StartFlush hands FlushFileBuffers to a thread of the system's
// pool, and the writer goes on while it runs. The handle's Flush and Close
// wait for it first: the handle outlives it, a rename after the close finds
// the file let go, and its failure is the failure of the flush that the
// commit waits for (a failure to write back may be told to one flush only,
// and the one that ran ahead must not take it away). At most one runs per
// handle; a start while it runs has it run once more. Advice only: with no
// slot free, or no thread to be had, nothing starts.
class FlushesAhead {
public:
    static FlushesAhead& Get() {
        static FlushesAhead flushes;
        return flushes;
    }

    void Start(HANDLE h) {
        AcquireSRWLockExclusive(&m_lock);
        Slot* slot = Find(h);
        if (slot == nullptr) slot = Find(nullptr);
        if (slot == nullptr || slot->running) {
            if (slot != nullptr) slot->again = true;
            ReleaseSRWLockExclusive(&m_lock);
            return;
        }
        slot->h = h;
        slot->running = true;
        ReleaseSRWLockExclusive(&m_lock);
        if (!TrySubmitThreadpoolCallback(&FlushesAhead::Run, slot, &m_pool)) {
            AcquireSRWLockExclusive(&m_lock);
            slot->running = slot->again = false;
            ReleaseSRWLockExclusive(&m_lock);
            WakeAllConditionVariable(&m_done);
        }
    }

    // Waits until no flush of `h` runs; the code of the first of them that
    // failed since the last call (0: none). With `forget` the handle's
    // slot is let go (the handle is about to be closed).
    DWORD Finish(HANDLE h, bool forget) {
        AcquireSRWLockExclusive(&m_lock);
        Slot* slot = Find(h);
        DWORD failed = 0;
        if (slot != nullptr) {
            while (slot->running) SleepConditionVariableSRW(&m_done, &m_lock, INFINITE, 0);
            failed = slot->failed;
            slot->failed = 0;
            if (forget) *slot = Slot{};
        }
        ReleaseSRWLockExclusive(&m_lock);
        return failed;
    }

private:
    struct Slot {
        HANDLE h = nullptr;
        bool running = false;
        bool again = false;
        DWORD failed = 0;
    };

    FlushesAhead() {
        InitializeThreadpoolEnvironment(&m_pool);
        // The module that holds this code stays loaded while a flush runs.
        HMODULE self = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&FlushesAhead::Run), &self))
            SetThreadpoolCallbackLibrary(&m_pool, self);
    }

    Slot* Find(HANDLE h) {
        for (Slot& slot : m_slots)
            if (slot.h == h) return &slot;
        return nullptr;
    }

    static void CALLBACK Run(PTP_CALLBACK_INSTANCE, void* context) {
        FlushesAhead& self = Get();
        Slot& slot = *static_cast<Slot*>(context);
        AcquireSRWLockExclusive(&self.m_lock);
        for (;;) {
            const HANDLE h = slot.h;
            slot.again = false;
            ReleaseSRWLockExclusive(&self.m_lock);
            const DWORD code = FlushFileBuffers(h) ? 0 : GetLastError();
            AcquireSRWLockExclusive(&self.m_lock);
            if (code != 0 && slot.failed == 0) slot.failed = code;
            if (!slot.again) break;
        }
        slot.running = false;
        ReleaseSRWLockExclusive(&self.m_lock);
        WakeAllConditionVariable(&self.m_done);
    }

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_done = CONDITION_VARIABLE_INIT;
    TP_CALLBACK_ENVIRON m_pool;
    Slot m_slots[8];
};

class Win32Backend final : public Backend {
public:
    std::string FolderOf(const std::string& path) override {
        const size_t cut = path.find_last_of("\\/");
        if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
        if (cut == 0) return path.substr(0, 1);
        if (cut == 2 && path[1] == ':') return path.substr(0, 3);
        return path.substr(0, cut);
    }
    std::string NameOf(const std::string& path) override {
        const size_t cut = path.find_last_of("\\/");
        if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
        return path.substr(cut + 1);
    }
    std::string Join(const std::string& folder, const std::string& name) override {
        if (folder.empty()) return name;
        const char last = folder.back();
        if (last == '\\' || last == '/' || (folder.size() == 2 && folder[1] == ':')) return folder + name;
        return folder + "\\" + name;
    }
    bool EndsInSeparator(const std::string& path) override {
        return !path.empty() && (path.back() == '/' || path.back() == '\\');
    }
    std::string AbsolutePath(const std::string& path) override {
        const std::wstring w = Wide(path);
        std::wstring buf(32768, L'\0');
        const DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0 || n >= buf.size()) return path;
        return Narrow(buf.data(), n);
    }
    std::string FoldName(const std::string& name) override {
        // Lower case as the invariant locale has it, character by character
        // (the kernel's own call: the window library's CharLowerBuffW would
        // be loaded into every process for this alone).
        const std::wstring w = Wide(name);
        if (w.empty()) return {};
        std::wstring lower(w.size(), L'\0');
        const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()),
                                    lower.data(), static_cast<int>(lower.size()), nullptr, nullptr, 0);
        if (n <= 0) return Narrow(w.data(), w.size());
        return Narrow(lower.data(), static_cast<size_t>(n));
    }

    Result<Stat> Look(const std::string& path, bool) override {
        const SysPath w(path);
        const DWORD attrs = GetFileAttributesW(w.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) return LastFailure();
        // Volume and file index: what tells two names of one file apart from two files.
        HANDLE h = OpenToLook(w);
        if (h == INVALID_HANDLE_VALUE) return LastFailure();
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        const Status failed = ok ? Status() : LastFailure();
        CloseHandle(h);
        if (!ok) return failed;
        Stat st;
        st.kind = KindOfAttributes(attrs);
        st.device = info.dwVolumeSerialNumber;
        st.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        st.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // The creation time: a file index that NTFS gives again to a new file
        // comes with a new one.
        st.birth = (static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                   info.ftCreationTime.dwLowDateTime;
        return st;
    }
    Result<Stat> LookAtKind(const std::string& path, bool followLinks) override {
        // What Look finds out, but for the volume's serial number (the
        // volume's driver is asked for it): the name's attributes, and an
        // open of the file with no access, which fails where Look's does.
        // What is no file on a disk (a device) is looked at whole, as Look
        // finds it.
        const SysPath w(path);
        const DWORD attrs = GetFileAttributesW(w.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) return LastFailure();
        HANDLE h = OpenToLook(w);
        if (h == INVALID_HANDLE_VALUE) return LastFailure();
        const bool onDisk = GetFileType(h) == FILE_TYPE_DISK;
        CloseHandle(h);
        if (!onDisk) return Look(path, followLinks);
        Stat st;
        st.kind = KindOfAttributes(attrs);
        return st;
    }
    Result<std::string> RealPath(const std::string& path) override { return path; }
    unsigned NewFileMode() override { return 0; }

    Result<intptr_t> Open(const std::string& path, const OpenMode& m) override {
        const SysPath w(path);
        const DWORD attrs = GetFileAttributesW(w.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
            return Status(Errc::kNotPlain, KindNoun(FileKind::Folder));
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DEVICE) && !m.allowDevice)
            return Status(Errc::kNotPlain, KindNoun(FileKind::Device));
        const DWORD access = GENERIC_READ | (m.write ? GENERIC_WRITE : 0);
        // Share mode 0 holds the file: no other open of it succeeds while it
        // is open, and one that someone else holds fails with a sharing
        // violation before CREATE_ALWAYS could empty it.
        const DWORD share = m.hold == Hold::Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        const DWORD disposition = m.createNew ? CREATE_NEW : m.truncate ? CREATE_ALWAYS : m.create ? OPEN_ALWAYS
                                                                                                  : OPEN_EXISTING;
        DWORD flags = FILE_ATTRIBUTE_NORMAL;
        if (m.noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        HANDLE h = CreateFileW(w.c_str(), access, share, nullptr, disposition, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) return LastFailure();
        if (GetFileType(h) != FILE_TYPE_DISK && !m.allowDevice) {
            CloseHandle(h);
            return Status(Errc::kNotPlain, KindNoun(FileKind::Device));
        }
        return reinterpret_cast<intptr_t>(h);
    }
    Result<size_t> Read(intptr_t h, void* data, size_t n) override {
        n = std::min(n, kMostPerCall);
        TakeForWriting(data, n);
        DWORD got = 0;
        if (!ReadFile(H(h), data, static_cast<DWORD>(n), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
            return LastFailure();
        }
        return static_cast<size_t>(got);
    }
    Result<size_t> ReadAt(intptr_t h, uint64_t offset, void* data, size_t n) override {
        // A synchronous handle reads at the offset given in the OVERLAPPED.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        n = std::min(n, kMostPerCall);
        TakeForWriting(data, n);
        DWORD got = 0;
        if (!ReadFile(H(h), data, static_cast<DWORD>(n), &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
            return LastFailure();
        }
        return static_cast<size_t>(got);
    }
    Result<size_t> Write(intptr_t h, const void* data, size_t n) override {
        DWORD wrote = 0;
        if (!WriteFile(H(h), data, static_cast<DWORD>(std::min(n, kMostPerCall)), &wrote, nullptr))
            return LastFailure();
        return static_cast<size_t>(wrote);
    }
    Result<size_t> WriteAt(intptr_t h, uint64_t offset, const void* data, size_t n) override {
        // A write with an offset on a handle opened for plain writes moves
        // the file pointer past what it wrote: it is put back, so that the
        // next Write goes on where it was.
        LARGE_INTEGER zero{}, here{};
        if (!SetFilePointerEx(H(h), zero, &here, FILE_CURRENT)) return LastFailure();
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD wrote = 0;
        if (!WriteFile(H(h), data, static_cast<DWORD>(std::min(n, kMostPerCall)), &wrote, &at)) {
            const Status failed = LastFailure();
            SetFilePointerEx(H(h), here, nullptr, FILE_BEGIN);
            return failed;
        }
        if (!SetFilePointerEx(H(h), here, nullptr, FILE_BEGIN)) return LastFailure();
        return static_cast<size_t>(wrote);
    }
    void StartFlush(intptr_t h, uint64_t, uint64_t) override { FlushesAhead::Get().Start(H(h)); }
    Status Flush(intptr_t h) override {
        if (const DWORD ahead = FlushesAhead::Get().Finish(H(h), false); ahead != 0) return Failure(ahead);
        if (!FlushFileBuffers(H(h))) return LastFailure();
        return {};
    }
    Result<uint64_t> Size(intptr_t h) override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(H(h), &size)) return LastFailure();
        return size.QuadPart < 0 ? uint64_t{0} : static_cast<uint64_t>(size.QuadPart);
    }
    Result<Stat> LookOpen(intptr_t h) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(H(h), &info)) return LastFailure();
        Stat st;
        st.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
        st.device = info.dwVolumeSerialNumber;
        st.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        st.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        st.birth = (static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
        return st;
    }
    Status Truncate(intptr_t h, uint64_t size) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(size);
        if (!SetFilePointerEx(H(h), at, nullptr, FILE_BEGIN) || !SetEndOfFile(H(h))) return LastFailure();
        return {};
    }
    Status SetMode(intptr_t, unsigned) override { return {}; }
    void Close(intptr_t h) override {
        FlushesAhead::Get().Finish(H(h), true);
        CloseHandle(H(h));
    }

    Status Rename(const std::string& from, const std::string& to) override {
        const SysPath wFrom(from), wTo(to);
        unsigned tries = 0;
        for (;;) {
            // Written through: the rename is on disk when the call returns.
            if (MoveFileExW(wFrom.c_str(), wTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
            const DWORD code = GetLastError();
            ++tries;
            if (!MayBeHeldForAMoment(code, wTo.c_str()) || tries > std::size(kRetryWaits)) {
                Status failed = Failure(code);
                if (tries > 1) failed = GaveUp(failed, tries);
                SetLastError(code);  // the code of the failure, not of the calls that worded it
                return failed;
            }
            if (!mwfault::TestRetryWait(tries)) Sleep(kRetryWaits[tries - 1]);
        }
    }
    bool RenamesOpenFiles() override { return false; }
    Status Link(const std::string& existing, const std::string& link) override {
        if (!CreateHardLinkW(SysPath(link).c_str(), SysPath(existing).c_str(), nullptr)) return LastFailure();
        return {};
    }
    Status Remove(const std::string& path) override {
        if (!DeleteFileW(SysPath(path).c_str())) return LastFailure();
        return {};
    }
    Status FlushFolder(const std::string&) override { return {}; }  // MoveFileExW wrote it through
    Result<std::vector<std::string>> Names(const std::string& folder) override {
        WIN32_FIND_DATAW found;
        const SysPath pattern(Join(folder, "*"));
        HANDLE find = FindFirstFileW(pattern.c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return LastFailure();
        // Closed on every way out, running out of memory included.
        struct Closer {
            HANDLE h;
            ~Closer() { FindClose(h); }
        } closer{find};
        std::vector<std::string> names;
        do {
            const std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileW(find, &found));
        return names;
    }
};

}  // namespace

Backend& Native() {
    static Win32Backend backend;
    return backend;
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace mwfs
