// A file written whole or not at all: the bytes go to a new temporary file
// beside the target (".NAME.mw-" and a tail by default, created exclusively
// and held, with the earlier file's permission bits from the start), which
// Commit flushes to disk, gives the earlier file's permission bits exactly
// (the umask's for a new file), renames over the target and whose
// folder it then flushes (on Windows the rename is written through instead).
// A link at the target is followed: the file it names is replaced and the
// link stays. Every failure leaves the target as it was, and the temporary
// file is removed on every way out short of a commit (or Keep).
//
//     mwfs::AtomicFile out;
//     if (Status s = out.Begin(path); !s) ...
//     out.Write(chunk) ... as often as needed
//     if (Status s = out.Commit(); !s) ...   // or out.Discard()
//
// Another writer (the framework's file object) may borrow the open file
// (Lend) and give it back (TakeBack) before the commit: the file is held
// from its creation to its rename, never closed and opened again by name. A
// commit of several files (converter/Commit.h) calls Prepare on each and
// Place on each in its own order.
#pragma once

#include "platform/Files.h"
#include "platform/LeftBehind.h"

#include <string>

namespace mwfs {

class AtomicFile {
public:
    static constexpr uint64_t kAnySize = ~uint64_t{0};

    // `noun` names the file in messages ("cannot replace the library file").
    explicit AtomicFile(const char* noun = "the file") : m_noun(noun) {}
    ~AtomicFile() { Discard(); }
    AtomicFile(AtomicFile&& other) noexcept = default;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // A new temporary file for `path` (links followed; the target must be a
    // plain file or nothing, in a folder that exists). With `clear`, such
    // temporary files that no run holds any more (left by a killed run) go,
    // and kHeld says that another run is writing the same target now; a
    // command that writes many files into one folder clears them all at once
    // beforehand (ClearLeftBehindOf) and begins each without `clear`.
    Status Begin(const std::string& path, const char* marker = kTempMarker, bool clear = true);

    // Appends all `n` bytes. After a failure nothing more is written and
    // every later call returns that failure.
    Status Write(const void* data, size_t n);
    Status Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Writes `n` bytes over those already written from `offset` on (offset
    // + n at most Written()), e.g. a head whose fields are known only at the
    // end; the writes that follow append as before. A failure is kept as
    // Write's is.
    Status WriteAt(uint64_t offset, const void* data, size_t n);
    // Starts the disk writes of what was written so far and not yet started,
    // without waiting (a writer that streams a large file calls it now and
    // then, so that Commit's flush has little left to wait for).
    void StartFlush();

    // Flush, rename, folder flush; `expectedSize`, when given, must be the
    // number of bytes the file holds.
    Status Commit(uint64_t expectedSize = kAnySize);

    // The two halves of Commit. Prepare flushes the file and gives it its
    // permission bits; Place renames it over the target and flushes the
    // folder. Between them the file is still held.
    Status Prepare(uint64_t expectedSize = kAnySize);
    Status Place();

    // Cuts what was written back to its first `size` bytes (at most as many
    // as written) and writes on from there: a writer that streams its file
    // can so write its ending again.
    Status Rewind(uint64_t size);

    // Removes the temporary file; nothing more happens to the target.
    void Discard();
    // Hands the open temporary file to another writer, which writes it from
    // its start; it stays this object's (Discard removes it), and is given
    // back with TakeBack before Prepare or Commit. Written() counts only
    // this object's own writes.
    File Lend() { return std::move(m_file); }
    void TakeBack(File file) { m_file = std::move(file); }
    // Gives up the temporary file as it is (it stays on disk, e.g. to be
    // named in a message); returns its path.
    std::string Release();

    bool Begun() const { return !m_temp.empty(); }
    const std::string& Target() const { return m_target; }  // links followed
    const std::string& TempPath() const { return m_temp; }
    uint64_t Written() const { return m_written; }

private:
    Status Fail(Status failure);

    const char* m_noun;
    std::string m_target;
    std::string m_folder;  // the target's, made before the rename (nothing may fail after it)
    std::string m_temp;
    File m_file;
    uint64_t m_written = 0;
    uint64_t m_flushStarted = 0;  // the disk writes of bytes before this one are started
    bool m_prepared = false;
    Status m_failed;  // the first failure; nothing is written after it
};

}  // namespace mwfs
