// The file layer's back end on POSIX systems.
#include "Backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace mwfs {

// Gives the system's text for `code` without trailing line ends, spaces and full stops, so that it
// fits inside a longer message. It never comes back empty: where the system has no text, the
// number stands in, as in "system error 9999".
std::string SystemErrorText(unsigned long code) {
    // strerror_r in its GNU form may hand back a static string instead of
    // filling the buffer; strerror is not thread-safe.
    char buf[256] = {};
    // Only the returned pointer counts, as `buf` may stay untouched; the text is copied into the
    // string at once, while `buf` still lives.
    std::string text = strerror_r(static_cast<int>(code), buf, sizeof buf);
    // A code that the library does not know comes back as "Unknown error N"; emptied here, it
    // takes the "system error N" form below.
    if (text.rfind("Unknown error", 0) == 0) text.clear();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return text;
}

// errno belongs to the calling thread, and a later system call may overwrite it, so it has to be
// read right after the call that failed.
unsigned long LastSystemErrorCode() { return static_cast<unsigned long>(errno); }
void ClearSystemError() { errno = 0; }

namespace {

// Sorts an errno value into the codes that callers branch on. ENOTDIR counts as missing, since a
// path that leads through a plain file names nothing. ELOOP is also what open gives for a link
// under O_NOFOLLOW, so Open's `noFollow` ends as kBadLink.
Errc CodeOf(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return Errc::kMissing;
        case EEXIST: return Errc::kExists;
        case EWOULDBLOCK: return Errc::kHeld;
        case ELOOP: return Errc::kBadLink;
        case EFBIG: return Errc::kTooLarge;
        case ENAMETOOLONG: return Errc::kNameTooLong;
        default: return Errc::kSystem;
    }
}

Status Failure(int e) { return Status(CodeOf(e), SystemErrorText(static_cast<unsigned long>(e))); }
// Reads errno, so nothing that may change it, such as a close, can come between the failed call
// and this one.
Status LastFailure() { return Failure(errno); }

// A symbolic link has no case here and comes out as Other; the StatOf functions report it in
// `link` beside the kind.
FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

// Used where statx is not available; it leaves `birth` as Stat sets it by default, because struct
// stat is not asked for one.
Stat StatOf(const struct stat& st) {
    Stat s;
    s.kind = KindOfMode(st.st_mode);
    s.link = S_ISLNK(st.st_mode);
    s.device = static_cast<uint64_t>(st.st_dev);
    s.node = static_cast<uint64_t>(st.st_ino);
    s.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type: 0100644 becomes 0644.
    s.mode = static_cast<unsigned>(st.st_mode & 07777);
    s.ownOrRoot = st.st_uid == 0 || st.st_uid == ::geteuid();
    return s;
}

#if defined(STATX_BTIME)
Stat StatOf(const struct statx& st) {
    Stat s;
    s.kind = KindOfMode(st.stx_mode);
    s.link = S_ISLNK(st.stx_mode);
    s.device = static_cast<uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));  // as stat gives it
    s.node = st.stx_ino;
    s.size = st.stx_size;
    s.mode = static_cast<unsigned>(st.stx_mode & 07777);
    s.ownOrRoot = st.stx_uid == 0 || st.stx_uid == ::geteuid();
    // The mask tells whether the file system supplied a birth time at all. It is kept as
    // nanoseconds since 1970, so 2 s and 5 ns give 2000000005; an earlier time would not fit the
    // unsigned field and is left out.
    if ((st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec >= 0)
        s.birth = static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
    return s;
}
#endif

// The umask, read without changing it where the system tells it.
mode_t CurrentUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned mask = 0;
            // The value is printed in octal: "Umask: 0022" is read as 022, which is 18.
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(f);
    }
    // Without /proc the mask can be read only by setting another and putting the old one back. The
    // lock keeps two callers from interleaving: the second would read the first one's 022 as the
    // real mask and then restore that for good.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Keeps no state of its own: a handle is a file descriptor carried as an intptr_t, owned by the
// caller from Open until Close. The reads and writes start again when a signal interrupts them
// (EINTR), and may move fewer bytes than asked, so a caller has to look at the count.
class PosixBackend final : public Backend {
public:
    // Works on the text alone: "a" gives ".", "/a" gives "/", "/a/b" gives "/a". A trailing slash
    // is not skipped, so "/a/b/" gives "/a/b", and NameOf gives an empty name for it.
    std::string FolderOf(const std::string& path) override {
        const size_t cut = path.find_last_of('/');
        if (cut == std::string::npos) return ".";
        if (cut == 0) return "/";
        return path.substr(0, cut);
    }
    std::string NameOf(const std::string& path) override {
        const size_t cut = path.find_last_of('/');
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }
    std::string Join(const std::string& folder, const std::string& name) override {
        if (folder.empty()) return name;
        return folder.back() == '/' ? folder + name : folder + "/" + name;
    }
    bool EndsInSeparator(const std::string& path) override { return !path.empty() && path.back() == '/'; }
    // Puts the working folder in front and does no more: "." and ".." parts and links stay as they
    // are, and the path need not exist. RealPath is the one that resolves them.
    std::string AbsolutePath(const std::string& path) override {
        if (!path.empty() && path[0] == '/') return path;
        std::vector<char> buf(4096);
        while (::getcwd(buf.data(), buf.size()) == nullptr) {
            // Only ERANGE, a buffer too small, is worth another try with twice the size. On
            // another error, or once a buffer of more than 1 MiB has failed too, the path goes
            // back as it came, still relative.
            if (errno != ERANGE || buf.size() > (1u << 20)) return path;
            buf.resize(buf.size() * 2);
        }
        return std::string(buf.data()) + "/" + path;
    }
    // Names are left alone, so two that differ only in case stay two names.
    std::string FoldName(const std::string& name) override { return name; }

    Result<Stat> Look(const std::string& path, bool followLinks) override {
#if defined(STATX_BTIME)
        // statx for the birth time, which stat does not tell.
        struct statx sx;
        if (::statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
                    STATX_BASIC_STATS | STATX_BTIME, &sx) == 0)
            return StatOf(sx);
        // ENOSYS means that the kernel has no statx, and plain stat answers instead; any other
        // error is about the path itself and is final.
        if (errno != ENOSYS) return LastFailure();
#endif
        struct stat st;
        if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return LastFailure();
        return StatOf(st);
    }
    Result<std::string> RealPath(const std::string& path) override {
        // Given no buffer, realpath allocates one with malloc, hence free as the deleter. It fails
        // when the path does not exist.
        std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), &::free);
        if (!resolved) return LastFailure();
        return std::string(resolved.get());
    }
    // With a umask of 022 this is 0644.
    unsigned NewFileMode() override { return static_cast<unsigned>(0666 & ~CurrentUmask()); }

    // The order matters: open, check the type, go back to blocking, take the lock, and only then
    // empty the file. Each failure after the open closes the descriptor, so a caller gets either a
    // handle to close or nothing to clean up.
    Result<intptr_t> Open(const std::string& path, const OpenMode& m) override {
        // Non-blocking for the open, so that a named pipe cannot hold it; the
        // type is checked on what was opened before anything else.
        int flags = (m.write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
        if (m.create) flags |= O_CREAT;
        // O_EXCL makes the check and the creation one step: a name that exists already, even as a
        // link, fails with EEXIST and comes out as kExists.
        if (m.createNew) flags |= O_CREAT | O_EXCL;
        if (m.noFollow) flags |= O_NOFOLLOW;
        // The kernel takes the umask off this mode as well, and it matters only when the call
        // creates the file.
        const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(m.createMode & 0777));
        if (fd < 0) return LastFailure();
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            // Taken before the close, which may change errno.
            const Status failed = LastFailure();
            ::close(fd);
            return failed;
        }
        // `allowDevice` lets in character devices only; a block device, folder, pipe or socket is
        // refused either way.
        const bool plain = S_ISREG(st.st_mode) || (m.allowDevice && S_ISCHR(st.st_mode));
        if (!plain) {
            ::close(fd);
            return Status(Errc::kNotPlain, KindNoun(KindOfMode(st.st_mode)));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (m.hold != Hold::None) {
            // The lock belongs to this open file description: another's
            // exclusive lock refuses it, from this process as from another.
            int rc;
            do {
                // LOCK_NB refuses at once instead of waiting for the other holder.
                rc = ::flock(fd, (m.hold == Hold::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const int e = errno;
                ::close(fd);
                if (e == EWOULDBLOCK) return Status(Errc::kHeld, "another program holds it open");
                return Failure(e);
            }
        }
        // Emptied only once held: a file that someone else holds is never touched.
        if (m.truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            const Status failed = LastFailure();
            ::close(fd);
            return failed;
        }
        return static_cast<intptr_t>(fd);
    }
    Result<size_t> Read(intptr_t h, void* data, size_t n) override {
        for (;;) {
            const ssize_t got = ::read(static_cast<int>(h), data, n);
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) return LastFailure();
        }
    }
    Result<size_t> ReadAt(intptr_t h, uint64_t offset, void* data, size_t n) override {
        for (;;) {
            // pread leaves the file position alone, so it does not disturb a Read or Write on the
            // same handle; pwrite in WriteAt does likewise.
            const ssize_t got = ::pread(static_cast<int>(h), data, n, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) return LastFailure();
        }
    }
    Result<size_t> Write(intptr_t h, const void* data, size_t n) override {
        for (;;) {
            const ssize_t wrote = ::write(static_cast<int>(h), data, n);
            if (wrote >= 0) return static_cast<size_t>(wrote);
            if (errno != EINTR) return LastFailure();
        }
    }
    Result<size_t> WriteAt(intptr_t h, uint64_t offset, const void* data, size_t n) override {
        for (;;) {
            const ssize_t wrote = ::pwrite(static_cast<int>(h), data, n, static_cast<off_t>(offset));
            if (wrote >= 0) return static_cast<size_t>(wrote);
            if (errno != EINTR) return LastFailure();
        }
    }
    // Only a head start: it asks Linux to begin writing the range out, does not wait for the end
    // and ignores failure. Nothing may count as on disk until Flush has succeeded.
    void StartFlush(intptr_t h, uint64_t offset, uint64_t n) override {
#ifdef __linux__
        (void)::sync_file_range(static_cast<int>(h), static_cast<off_t>(offset), static_cast<off_t>(n),
                                SYNC_FILE_RANGE_WRITE);
#else
        (void)h;
        (void)offset;
        (void)n;
#endif
    }
    // Covers the file's bytes and size but not its name in the folder; a new or renamed file needs
    // FlushFolder too.
    Status Flush(intptr_t h) override {
        if (::fsync(static_cast<int>(h)) != 0) return LastFailure();
        return {};
    }
    Result<uint64_t> Size(intptr_t h) override {
        struct stat st;
        if (::fstat(static_cast<int>(h), &st) != 0) return LastFailure();
        return st.st_size < 0 ? uint64_t{0} : static_cast<uint64_t>(st.st_size);
    }
    Result<Stat> LookOpen(intptr_t h) override {
#if defined(STATX_BTIME)
        struct statx sx;
        // AT_EMPTY_PATH asks about the descriptor itself, so the answer holds for the opened file
        // even after its name has been changed or removed.
        if (::statx(static_cast<int>(h), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) return StatOf(sx);
        if (errno != ENOSYS) return LastFailure();
#endif
        struct stat st;
        if (::fstat(static_cast<int>(h), &st) != 0) return LastFailure();
        return StatOf(st);
    }
    Status Truncate(intptr_t h, uint64_t size) override {
        const off_t at = static_cast<off_t>(size);
        // ftruncate does not move the file position. Cut from 100 bytes to 40 with the position at
        // 100, the next Write would leave zeros from 40 to 99; the seek makes it go on at 40.
        if (::ftruncate(static_cast<int>(h), at) != 0 || ::lseek(static_cast<int>(h), at, SEEK_SET) != at)
            return LastFailure();
        return {};
    }
    Status SetMode(intptr_t h, unsigned mode) override {
        // Unlike the mode given at creation, this one is not reduced by the umask.
        if (::fchmod(static_cast<int>(h), static_cast<mode_t>(mode)) != 0) return LastFailure();
        return {};
    }
    void Close(intptr_t h) override { ::close(static_cast<int>(h)); }  // also drops the flock

    // Replaces an existing `to` in one step, so that name leads to the old file or the new one at
    // every moment.
    Status Rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return LastFailure();
        return {};
    }
    // A descriptor follows the file and not its name, so a rename does not disturb open handles.
    bool RenamesOpenFiles() override { return true; }
    Status Link(const std::string& existing, const std::string& link) override {
        if (::link(existing.c_str(), link.c_str()) == 0) return {};
        const int e = errno;
        // These mean that a second name cannot be had here: links not supported or not permitted,
        // too many already, or another file system. They get a code of their own, apart from
        // failures such as EEXIST.
        if (e == EPERM || e == EOPNOTSUPP || e == EMLINK || e == EXDEV)
            return Status(Errc::kNoLinks, SystemErrorText(static_cast<unsigned long>(e)));
        return Failure(e);
    }
    Status Remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return LastFailure();
        return {};
    }
    // Makes the folder's names last: a creation, rename, link or removal may be lost in a power
    // cut until its folder has been flushed.
    Status FlushFolder(const std::string& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return LastFailure();
        const int rc = ::fsync(fd);
        const int e = errno;
        ::close(fd);
        // Some file systems flush no folder (EINVAL): their renames stand as they are.
        if (rc != 0 && e != EINVAL) return Failure(e);
        return {};
    }
    // The names come in the order the file system hands them out, which is not sorted.
    Result<std::vector<std::string>> Names(const std::string& folder) override {
        // Closed on every way out, running out of memory included.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
        if (!dir) return LastFailure();
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir.get())) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        }
        return names;
    }
};

}  // namespace

// Built on the first call, which the language makes safe between threads, and shared by all
// callers afterwards.
Backend& Native() {
    static PosixBackend backend;
    return backend;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace mwfs
