// The atomic file, on the file layer's calls.
#include "platform/AtomicFile.h"

namespace mwfs {

// Builds the new content under a temporary name and swaps it in with one rename, so the target's
// own content is untouched until Place. Begin resets all state and creates the temporary file, the
// write calls fill it, Prepare checks and flushes it, and Place needs a successful Prepare before
// it renames. The first error is kept in m_failed, which later steps return until the next Begin.
// A non-empty m_temp means that this object must still remove a file, which Discard does.
AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_noun = other.m_noun;
        m_target = std::move(other.m_target);
        m_folder = std::move(other.m_folder);
        m_temp = std::move(other.m_temp);
        m_file = std::move(other.m_file);
        m_written = other.m_written;
        m_flushStarted = other.m_flushStarted;
        m_prepared = other.m_prepared;
        m_failed = std::move(other.m_failed);
        // A moved-from string may keep its text, and then the other object's destructor would
        // remove the file this one now owns.
        other.m_temp.clear();
    }
    return *this;
}

namespace {

// `what` failed, then the system's reason; a failure a test injected says so itself.
Status Said(const Status& failure, const char* what) {
    return failure.Code() == Errc::kInjected ? failure : failure.Prefixed(what);
}

}  // namespace

// Discard leaves m_failed alone, so the reason outlives the cleanup. Begin's checks before the
// file is created set m_failed directly, as there is nothing to remove yet.
Status AtomicFile::Fail(Status failure) {
    m_failed = std::move(failure);
    Discard();
    return m_failed;
}

Status AtomicFile::Begin(const std::string& path, const char* marker, bool clear) {
    Discard();
    m_written = 0;
    m_flushStarted = 0;
    m_prepared = false;
    m_failed = Status();
    if (path.empty()) return m_failed = Status(Errc::kMissing, "no path given");
    Result<std::string> target = ResolveLinks(path);
    if (!target) return m_failed = target.GetStatus();
    // From here on the resolved path is used, so the temporary file is created beside the real
    // file and not beside a link to it.
    m_target = *target;
    const FileKind kind = KindOf(m_target);
    if (kind == FileKind::Folder) return m_failed = Status(Errc::kNotPlain, "the path names a folder");
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return m_failed = Status(Errc::kNotPlain, std::string("the path names ") + KindNoun(kind) + ", not a plain file");
    m_folder = FolderOf(m_target);
    if (KindOf(m_folder) != FileKind::Folder)
        return m_failed = Status(Errc::kMissing, "the folder does not exist");
    // Created exclusively and held from now until the commit, so that a
    // second run on the same target sees this one and stops.
    Result<Created> created = CreateBeside(m_target, marker);
    if (!created) return m_failed = created.GetStatus();
    m_temp = std::move(created->path);
    m_file = std::move(created->file);
    if (clear) {
        // The new file already exists here, so an error goes through Fail, which removes it.
        if (Status cleared = ClearLeftBehind(m_target, marker, m_temp); !cleared) return Fail(cleared);
    }
    return {};
}

Status AtomicFile::Write(const void* data, size_t n) {
    if (!m_failed.Ok()) return m_failed;
    if (!m_file.IsOpen()) return m_failed = Status(Errc::kSystem, "no file begun");
    if (Status wrote = m_file.Write(data, n); !wrote) return Fail(Said(wrote, "write failed"));
    m_written += n;
    return {};
}

Status AtomicFile::WriteAt(uint64_t offset, const void* data, size_t n) {
    if (!m_failed.Ok()) return m_failed;
    if (!m_file.IsOpen()) return m_failed = Status(Errc::kSystem, "no file begun");
    // Compared by subtraction because offset + n could wrap. With 100 bytes written, offset 90 and
    // n 20 fail, as 20 > 10; offset 100 with n 0 passes.
    if (offset > m_written || n > m_written - offset)
        return Fail(Status(Errc::kSystem, "cannot write past what was written"));
    if (Status wrote = m_file.WriteAt(offset, data, n); !wrote) return Fail(Said(wrote, "write failed"));
    return {};
}

void AtomicFile::StartFlush() {
    if (!m_failed.Ok() || !m_file.IsOpen() || m_written <= m_flushStarted) return;
    // Only the new tail is started: with 300 written and 100 started, 200 bytes from offset 100.
    m_file.StartFlush(m_flushStarted, m_written - m_flushStarted);
    m_flushStarted = m_written;
}

Status AtomicFile::Prepare(uint64_t expectedSize) {
    if (!m_failed.Ok()) return m_failed;
    // Tests the path, not the handle: a lent file still has its path and gets its own message
    // below.
    if (m_temp.empty()) return m_failed = Status(Errc::kSystem, "no file begun");
    if (expectedSize != kAnySize && m_written != expectedSize)
        return Fail(Status(Errc::kSystem, "written " + std::to_string(m_written) + " bytes, the file should have " +
                                              std::to_string(expectedSize)));
    if (!m_file.IsOpen()) return Fail(Status(Errc::kSystem, "the new file was lent and not given back"));
    if (Status flushed = m_file.Flush(); !flushed) return Fail(Said(flushed, "flush failed"));
    if (expectedSize != kAnySize) {
        // m_written misses bytes written through a lent handle, so the system's size is compared
        // too.
        const Result<uint64_t> held = m_file.Size();
        if (!held) return Fail(Said(held.GetStatus(), "cannot read back the file size"));
        if (*held != expectedSize)
            return Fail(Status(Errc::kSystem, "the file holds " + std::to_string(*held) + " bytes, " +
                                                  std::to_string(expectedSize) + " were written"));
    }
    // The earlier file's permission bits, or the umask's for a new one.
    if (Status mode = m_file.SetMode(ModeForReplacing(m_target)); !mode)
        return Fail(Said(mode, "cannot set the file's permissions"));
    m_prepared = true;
    return {};
}

Status AtomicFile::Place() {
    if (!m_failed.Ok()) return m_failed;
    if (!m_prepared) return m_failed = Status(Errc::kSystem, "the file was not flushed");
    if (Status renamed = RenameHeld(m_file, m_temp, m_target); !renamed) return Fail(Said(renamed, ("cannot replace " + std::string(m_noun)).c_str()));
    // Without this, Discard would try to remove a name that is no longer this object's.
    m_temp.clear();  // it is the target now
    // A folder that cannot be flushed leaves the rename as the system keeps it.
    FlushFolder(m_folder).Ignore();
    return {};
}

Status AtomicFile::Commit(uint64_t expectedSize) {
    if (Status prepared = Prepare(expectedSize); !prepared) return prepared;
    return Place();
}

Status AtomicFile::Rewind(uint64_t size) {
    if (!m_failed.Ok()) return m_failed;
    if (!m_file.IsOpen()) return m_failed = Status(Errc::kSystem, "no file begun");
    if (size > m_written) return Fail(Status(Errc::kSystem, "cannot rewind past what was written"));
    if (Status s = m_file.Truncate(size); !s) return Fail(s);
    m_written = size;
    // With 300 started and a rewind to 120, a mark left at 300 would make StartFlush skip the
    // rewritten bytes until more than 300 were written.
    if (m_flushStarted > size) m_flushStarted = size;
    return {};
}

// Repeating it is harmless, since an empty m_temp skips the removal.
void AtomicFile::Discard() {
    m_file.Close();  // first: Windows removes no file that is open
    if (!m_temp.empty()) Remove(m_temp).Ignore();  // what stays is cleared by the next run
    m_temp.clear();
    m_prepared = false;
}

std::string AtomicFile::Release() {
    m_file.Close();
    std::string temp = std::move(m_temp);
    // Leaves Discard, and so the destructor, nothing to remove.
    m_temp.clear();
    return temp;
}

}  // namespace mwfs
