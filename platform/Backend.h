// What each back end of the file layer provides: the system's primitive
// calls, with nothing of the layer's own rules. Files.cpp builds the layer's
// calls (platform/Files.h) on these and asks the failure points first;
// PosixFiles.cpp or Win32Files.cpp is the system's back end, MemoryFiles.cpp
// the one for files held in memory. Only the file layer includes this.
#pragma once

#include "platform/Files.h"

namespace mwfs {

// What a look at a path found.
struct Stat {
    FileKind kind = FileKind::Other;
    bool link = false;      // the path itself is a link (a look that follows none)
    uint64_t device = 0;
    uint64_t node = 0;
    uint64_t size = 0;
    unsigned mode = 0;      // permission bits
    // When the file was made, in the system's own units (nanoseconds since
    // 1970 on Linux, 100 ns since 1601 on Windows); 0 where the file system
    // keeps no birth time. A file number that the system gives again to a
    // new file comes with a new birth time.
    uint64_t birth = 0;
    // The file belongs to the running user or to the system's administrator
    // (root); always true where files have no owner that the layer reads.
    bool ownOrRoot = true;
};

struct OpenMode {
    bool write = false;      // for reading and writing
    bool create = false;     // created where missing
    bool createNew = false;  // created, never an existing name or a link
    bool truncate = false;   // emptied, once held
    bool noFollow = false;   // a link at the path is not followed
    bool allowDevice = false;  // a character device is taken as a file
    Hold hold = Hold::None;
    unsigned createMode = 0666;  // the bits a created file asks for (the umask narrows them); POSIX only
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual std::string FolderOf(const std::string& path) = 0;
    virtual std::string NameOf(const std::string& path) = 0;
    virtual std::string Join(const std::string& folder, const std::string& name) = 0;
    virtual bool EndsInSeparator(const std::string& path) = 0;
    virtual std::string AbsolutePath(const std::string& path) = 0;
    // The name as the file system compares names (case-folded on Windows).
    virtual std::string FoldName(const std::string& name) = 0;

    // kMissing when nothing is there (or, following links, a link leads to
    // nothing), kBadLink for a loop of links, else the system's reason.
    virtual Result<Stat> Look(const std::string& path, bool followLinks) = 0;
    // The same look for a caller that needs no more than the kind, whether
    // the path is a link, the owner and the permission bits: the file's
    // identity (device, node, birth) and size may be left out. On Windows
    // the volume's serial number costs a question to the volume's driver
    // (under Wine a round trip through another process, some 0.7 ms); a
    // look that needs it, for a FileKey, asks Look.
    virtual Result<Stat> LookAtKind(const std::string& path, bool followLinks) { return Look(path, followLinks); }
    // The file a link names, through all links.
    virtual Result<std::string> RealPath(const std::string& path) = 0;
    // The bits a new file gets (0666 less the umask), 0 where none apply.
    virtual unsigned NewFileMode() = 0;

    // Opens a plain file (or a device, where allowed); anything else is
    // refused with kNotPlain, whose reason is the kind's noun (KindNoun),
    // before it is read or held.
    virtual Result<intptr_t> Open(const std::string& path, const OpenMode& mode) = 0;
    virtual Result<size_t> Read(intptr_t h, void* data, size_t n) = 0;
    // At `offset`; callers that read this way never use Read on the handle.
    // Several threads may read one handle so at once.
    virtual Result<size_t> ReadAt(intptr_t h, uint64_t offset, void* data, size_t n) = 0;
    virtual Result<size_t> Write(intptr_t h, const void* data, size_t n) = 0;
    // At `offset`, leaving the file's position alone.
    virtual Result<size_t> WriteAt(intptr_t h, uint64_t offset, const void* data, size_t n) = 0;
    virtual Status Flush(intptr_t h) = 0;
    // Starts writing these bytes to the disk without waiting for them (a
    // later Flush then has less to wait for); nothing where the system has
    // no such call. Advice only: its failure is no failure of the file.
    virtual void StartFlush(intptr_t h, uint64_t offset, uint64_t n) = 0;
    virtual Result<uint64_t> Size(intptr_t h) = 0;
    // What a look at the open file finds (its kind, device, number, ...).
    virtual Result<Stat> LookOpen(intptr_t h) = 0;
    virtual Status Truncate(intptr_t h, uint64_t size) = 0;
    virtual Status SetMode(intptr_t h, unsigned mode) = 0;
    virtual void Close(intptr_t h) = 0;

    virtual Status Rename(const std::string& from, const std::string& to) = 0;
    // Whether a file can be renamed while it is open (no on Windows).
    virtual bool RenamesOpenFiles() = 0;
    virtual Status Link(const std::string& existing, const std::string& link) = 0;
    virtual Status Remove(const std::string& path) = 0;
    virtual Status FlushFolder(const std::string& folder) = 0;
    virtual Result<std::vector<std::string>> Names(const std::string& folder) = 0;
};

// The system's back end.
Backend& Native();
// The back end of in-memory files when `path` names one, else null.
Backend* MemoryBackendFor(const std::string& path);

}  // namespace mwfs
