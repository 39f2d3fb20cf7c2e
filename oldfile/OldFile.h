// Stand-in for the old-file read calls: open an old library file read-only
// under a small integer handle (-1 means failure), get at its bytes, close it.
// The handles are a table's own: another table does not know them.
//
// The whole file is read into memory with large reads when it is opened, so
// that decoding a record costs no system call per field; readers then work
// on the bytes through a bounds-checked ByteReader.
#pragma once

#include "MarkweaveFile.h"  // HFILE and HFILE_ERROR, declared with the exported converter

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mwcrew {
class Crew;
class JobGroup;
}

// The bytes of an open file. Unknown handles give {nullptr, 0}.
struct OldFileBytes {
    const uint8_t* data;
    std::size_t size;
};

// Old files held open under handles: one table for each owner (a converter's
// session, kit/ConvertSession.h, or a tool's command), used by one thread at
// a time. Closing every file is left to the table's end.
class OldFiles {
public:
    OldFiles();
    ~OldFiles();
    OldFiles(const OldFiles&) = delete;
    OldFiles& operator=(const OldFiles&) = delete;

    // Opens pszPath for reading. Returns HFILE_ERROR when it cannot be opened
    // or read (missing, a folder, unreadable). *pReason, when given, gets the
    // system's reason on failure. With nReaders above 1, a large file is read
    // in that many parts at once, each on a thread of its own (the caller's
    // thread reads the first; the others are jobs of `crew` when one is
    // given); the bytes are the same either way.
    HFILE Open(const char* pszPath, std::string* pReason = nullptr, int nReaders = 1, mwcrew::Crew* crew = nullptr);

    // Closes the handle; closing HFILE_ERROR or an unknown handle does
    // nothing. The file's buffer is kept for the next open (the largest one
    // only).
    void Close(HFILE hFile);

    // Frees the buffer kept for the next open (before a save, when no more
    // inputs are to come): as a job of `group` when one is given and it can
    // start one (the buffer is then gone when the group has been waited
    // for), else at once. Throws std::bad_alloc when the job could not be
    // handed on for want of memory (the buffer is freed all the same).
    void ReleaseSpare(mwcrew::JobGroup* group = nullptr);

    OldFileBytes View(HFILE hFile) const;

private:
    struct Table;
    std::unique_ptr<Table> m_table;
};

// Closes the handle when the scope ends, unless released.
class OldFileGuard {
public:
    OldFileGuard(OldFiles& files, HFILE& rHandle) : m_files(files), m_rHandle(rHandle) {}
    ~OldFileGuard() {
        m_files.Close(m_rHandle);
        m_rHandle = HFILE_ERROR;
    }
    OldFileGuard(const OldFileGuard&) = delete;
    OldFileGuard& operator=(const OldFileGuard&) = delete;

private:
    OldFiles& m_files;
    HFILE& m_rHandle;
};
