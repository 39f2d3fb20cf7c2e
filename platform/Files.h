// The file layer: every open, read, write, flush, rename, link, lock, remove
// and look at a path in markweave goes through these calls. PosixFiles.cpp
// and Win32Files.cpp implement them for the two systems (wide calls on
// Windows, so that any Unicode name works); MemoryFiles.h adds files held in
// memory behind the same calls, for the fuzz targets and the tests of power
// cuts. Every call is a failure point for the tests (platform/Faults.h).
// Failures come back as a Status or a Result (platform/Result.h) with the
// system's reason in its own words.
//
// Paths are char strings in the process's code page (UTF-8 in the tool, whose
// manifest asks for it), as everywhere in the library, or UTF-8 on a thread
// inside a Utf8Paths scope (below).
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mwfs {

// The largest file any command or reader takes in: 2 GiB less one byte.
constexpr uint64_t kMaxFileBytes = 0x7fffffff;

// ---- How paths are spelt ----

// A path is a char string in the process's code page (the contract of the
// exported C++ classes; UTF-8 in the tool, whose manifest asks for it), or in
// UTF-8 while a Utf8Paths scope lives on the calling thread (the C
// interface's contract: a DLL cannot count on its host's manifest). Only
// Windows tells the two apart; elsewhere a path is its bytes either way. The
// texts the layer makes from the system's (SystemErrorText, AbsolutePath,
// FoldName) are spelt as the paths are. A job of a conversion's worker
// threads (platform/Crew.h) runs with the spelling of the thread that
// started it.
bool PathsInUtf8() noexcept;

// Paths on this thread are UTF-8 (or, with `on` false, in the process's code
// page again, e.g. around a host's callback) while it lives; scopes nest.
class Utf8Paths {
public:
    explicit Utf8Paths(bool on = true) noexcept;
    ~Utf8Paths();
    Utf8Paths(const Utf8Paths&) = delete;
    Utf8Paths& operator=(const Utf8Paths&) = delete;

private:
    bool m_before;
};

// ---- The system's words ----

// The text for `code` (a GetLastError code on Windows, an errno value
// elsewhere), without a trailing full stop or line end; "system error
// <code>" where the system has no text.
std::string SystemErrorText(unsigned long code);

// The calling thread's last system error code (GetLastError() on Windows,
// errno elsewhere), as the last failed call of the layer left it.
// ClearSystemError sets it to 0, so that a code read after a failure that
// made no system call is 0.
unsigned long LastSystemErrorCode();
void ClearSystemError();

// ---- Paths ----

std::string FolderOf(const std::string& path);  // "." for a bare name
std::string NameOf(const std::string& path);
// `name` in `folder`, with the system's separator.
std::string Join(const std::string& folder, const std::string& name);
// The path from the root, for a path relative to the working folder; other
// paths (and a path when the working folder cannot be told) as they are.
std::string AbsolutePath(const std::string& path);
// True when `path` ends in a separator (it can only name a folder).
bool EndsInSeparator(const std::string& path);

// ---- Looking at a path ----

enum class FileKind {
    Missing,       // nothing at the path
    Regular,       // a plain file (through links, when there are any)
    Folder,
    Device,        // a character or block device
    Fifo,          // a named pipe
    Socket,
    DanglingLink,  // a link whose target is missing
    LinkLoop,      // links that lead back to themselves
    Other,         // there, but not looked at (no permission, ...)
};

// What the path names, following links.
FileKind KindOf(const std::string& path);
// "a folder", "a device", "a named pipe", ... for messages.
const char* KindNoun(FileKind kind);
// True when the path itself (not what a link at it names) is a plain file.
bool IsPlainFileItself(const std::string& path);
// True when something (a link that leads nowhere included) is at the path.
bool Exists(const std::string& path);

// What identifies a file on its file system. A path that names no file is
// identified by its folder's identity and its last name, so that two
// spellings of one new file still compare equal.
struct FileKey {
    bool exists = false;
    bool regular = false;   // exists and is a plain file
    uint64_t device = 0;    // the file's, or for a missing file its folder's
    uint64_t node = 0;
    // An existing file's birth time (0 where its file system keeps none):
    // with device and node, what tells it from a later file that got the
    // same file number. SameFile does not compare it.
    uint64_t birth = 0;
    std::string name;       // missing file: its name in the folder (case-folded where names are)
    bool known = false;     // false when neither the file nor its folder could be looked at
};
FileKey KeyOf(const std::string& path);
// True when both keys are known and name the same file.
bool SameFile(const FileKey& a, const FileKey& b);

// Why the file at `path` itself (a link at it is not followed) cannot be
// taken for one that runs of the running user wrote: it is no plain file,
// it belongs to another user (neither the running one nor root), or others
// than its owner may write it. Empty when it can. On Windows, where the
// layer reads no owner, only the kind is looked at. `othersMayWrite`, when
// given, is set when that last is the only reason.
std::string WhyNotOwnFile(const std::string& path, bool* othersMayWrite = nullptr);

// For an output: the path of the file that `path` names once its links are
// followed, so that the file is replaced and the links stay; `path` itself
// when it is no link. kBadLink for a link that leads nowhere.
Result<std::string> ResolveLinks(const std::string& path);

// The permission bits a file put in the place of `target` gets: those of the
// file there now (& 0777), or for a new file those the umask leaves of 0666.
// Meaningless (0) on Windows, where nothing applies them.
unsigned ModeForReplacing(const std::string& target);

// ---- Open files ----

class Backend;

// An open file, closed when it goes. Move only.
class File {
public:
    File() = default;
    File(Backend* backend, intptr_t handle) : m_backend(backend), m_handle(handle) {}
    ~File() { Close(); }
    File(File&& other) noexcept : m_backend(other.m_backend), m_handle(other.m_handle) { other.m_backend = nullptr; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return m_backend != nullptr; }
    // Writes all `n` bytes, or fails (some of them may have gone out).
    Status Write(const void* data, size_t n);
    // Writes all `n` bytes at `offset`, or fails; the position where Write
    // goes on stays where it was.
    Status WriteAt(uint64_t offset, const void* data, size_t n);
    // Up to `n` bytes; 0 at the end of the file.
    Result<size_t> Read(void* data, size_t n);
    // Up to `n` bytes from `offset`; 0 at or past the end. Safe to call from
    // several threads at once on one open file (with Read never used on it).
    Result<size_t> ReadAt(uint64_t offset, void* data, size_t n);
    // All `n` bytes from `offset`, fewer only where the file ends: how many
    // came, or the failure of the read that failed. As safe across threads
    // as ReadAt.
    Result<size_t> ReadFullAt(uint64_t offset, void* data, size_t n);
    // Flushes what was written to the disk.
    Status Flush();
    // Starts the disk writes of bytes written so far, without waiting for
    // them; only Flush says that they are on the disk.
    void StartFlush(uint64_t offset, uint64_t n);
    Result<uint64_t> Size();
    // Which file it is, as KeyOf tells it for a path: a file held open keeps
    // its number, so a path whose key is this one names this very file.
    FileKey Key();
    // Cuts the file to `size` bytes and goes on writing there.
    Status Truncate(uint64_t size);
    // Gives the file these permission bits (nothing on Windows).
    Status SetMode(unsigned mode);
    // Closes it (dropping any hold); closing a closed file does nothing.
    void Close();

    Backend* Owner() const { return m_backend; }
    intptr_t Handle() const { return m_handle; }

private:
    Backend* m_backend = nullptr;
    intptr_t m_handle = -1;
};

// How an existing file is held while it is open. A converter holds its
// index file Exclusive (readers are refused); readers of an index file hold
// it Shared, which an exclusive holder refuses. On Linux an flock, on
// Windows the share mode of the open.
enum class Hold { None, Shared, Exclusive };

// A plain file (links followed) opened for reading, without ever blocking on
// the open: a pipe, device or folder is refused (kNotPlain, "the path names
// a folder" for a folder) before anything is read from it. kHeld when a
// converter holds it and `hold` is Shared.
Result<File> OpenForReading(const std::string& path, Hold hold = Hold::None);

// The symbol index file opened as the framework's file object opens it:
// for reading and writing, created where it is missing, emptied when
// `create`, held exclusively; a file that someone else holds is refused
// (kHeld) before it is emptied. A character device (/dev/null) is taken.
Result<File> OpenHeldForWriting(const std::string& path, bool create);

// A whole plain file of at most `limit` bytes (never blocking on a pipe):
// kTooLarge ("larger than N bytes") for a larger one or one that does not end.
Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit = kMaxFileBytes);

// Whether the process's standard error is a terminal (a console on
// Windows): where a long run may draw its progress.
bool StandardErrorIsTerminal();

// ---- Files beside a target ----

// Names beside a target have exactly one form: "." + the target's name +
// `marker` (platform/LeftBehind.h) + a tail of 14 characters from [0-9a-z],
// 8 made at random and 6 derived from the whole name before them, so that
// no name that a user gives has that form by chance. Only names of that form
// are ever cleared as left behind.

// A new, empty file in the folder of `target`, so named, created exclusively
// (never an existing name, never through a link) and held exclusively until
// it is closed, so that no other run can open or clear it. Where `target` is
// a plain file, the new file has its permission bits from its creation on
// (with the owner's reading and writing added while it is written); else
// those the umask gives a new file.
struct Created {
    File file;
    std::string path;
};
Result<Created> CreateBeside(const std::string& target, const char* marker);

// A name beside `target` as CreateBeside names files, free when it is
// made; nothing is created. For a file that must be named in a journal
// before it exists.
std::string FreeNameBeside(const std::string& target, const char* marker);

// A new, empty file at exactly `path`, created exclusively (never an
// existing name, never through a link) and held exclusively. With `bits`
// (permission bits, not 0), it has them from its creation on, as
// CreateBeside's file has its target's; else the umask's.
Result<File> CreateNew(const std::string& path, unsigned bits = 0);

// A second name (a hard link) for the existing file `target`, named beside
// it as CreateBeside names files; never replaces anything. kNoLinks where the
// file system makes none. Nothing is created when it fails.
Result<std::string> LinkBeside(const std::string& target, const char* marker);

// Removes the files beside `target` whose names have exactly the form
// CreateBeside gives them for `marker` and that no run holds any more (a
// run that was killed left them), except `own`. A file whose name merely
// begins so is never touched. `beforeRemoving`, when given, is called with
// each one's path while it is sure that no run holds it, and says whether to
// remove it. kHeld when another run holds one of them: that run is working
// on the same target now.
Status ClearLeftBehind(const std::string& target, const char* marker, const std::string& own = {},
                       const std::function<bool(const std::string&)>& beforeRemoving = {});

// ClearLeftBehind for every one of `targets` (links already followed), with
// one look at each folder instead of one for each target: for a command that
// writes many files into one folder, once before it writes them. kHeld when
// another run holds a file left for one of them.
Status ClearLeftBehindOf(const std::vector<std::string>& targets, const char* marker);
// The same for the targets in `folder` (no links among them) whose names
// `wanted` takes, with one look at the folder: for a command whose targets
// are too many to list, and can be told by name.
Status ClearLeftBehindIn(const std::string& folder, const char* marker,
                         const std::function<bool(const std::string&)>& wanted);

// True when `path` has exactly the name, and lies in the folder, of a file
// that CreateBeside makes for `target` and `marker`.
bool NamedAsLeftBehind(const std::string& path, const std::string& target, const char* marker);

// ---- Changing names ----

// Puts `from` in the place of `to`, replacing a file there in one step.
Status Rename(const std::string& from, const std::string& to);
// The same for a file that `held` holds open: it is closed where the system
// renames no open file (Windows), else after the rename. Closed either way.
Status RenameHeld(File& held, const std::string& from, const std::string& to);
// A second name `link` for the existing file `existing` (a hard link); never
// replaces anything (kExists); kNoLinks where the file system has none.
Status Link(const std::string& existing, const std::string& link);
Status Remove(const std::string& path);
// Flushes a folder's names to disk, after a rename in it (nothing to do on
// Windows, whose rename is written through).
Status FlushFolder(const std::string& folder);
// The names in a folder that begin with `prefix`.
Result<std::vector<std::string>> NamesIn(const std::string& folder, const std::string& prefix);

// ---- Checks for messages ----

// Why `path` cannot be opened now for reading and writing, or created where
// it is missing, as the index file is opened; empty when it can. Touches
// nothing: an existing file is opened without being emptied, and a file
// created to try is removed again.
std::string WhyCannotOpenForWriting(const std::string& path);

}  // namespace mwfs
