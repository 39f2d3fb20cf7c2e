// Stand-in for the old-file read calls: open an old library file read-only
// under a small integer handle (-1 means failure), get at its bytes, close it.
//
// The whole file is read into memory with large reads when it is opened, so
// that decoding a record costs no system call per field; readers then work
// on the bytes through a bounds-checked ByteReader.
#pragma once

#include "MarkweaveFile.h"  // HFILE and HFILE_ERROR, declared with the exported converter

#include <cstddef>
#include <cstdint>
#include <string>

// Opens pszPath for reading. Returns HFILE_ERROR when it cannot be opened or
// read (missing, a folder, unreadable). *pReason, when given, gets the
// system's reason on failure. With nReaders above 1, a large file is read
// in that many parts at once, each on a thread of its own (the caller's
// thread reads the first); the bytes are the same either way.
HFILE OldFileOpen(const char* pszPath, std::string* pReason = nullptr, int nReaders = 1);

// Closes the handle; closing HFILE_ERROR or an unknown handle does nothing.
// The file's buffer is kept for the next open (the largest one only).
void OldFileClose(HFILE hFile);

// Frees the buffer kept for the next open (before a save, when no more
// inputs are to come).
void OldFileReleaseSpare();

// The bytes of an open file. Unknown handles give {nullptr, 0}.
struct OldFileBytes {
    const uint8_t* data;
    std::size_t size;
};
OldFileBytes OldFileView(HFILE hFile);

// Closes the handle when the scope ends, unless released.
class OldFileGuard {
public:
    explicit OldFileGuard(HFILE& rHandle) : m_rHandle(rHandle) {}
    ~OldFileGuard() {
        OldFileClose(m_rHandle);
        m_rHandle = HFILE_ERROR;
    }
    OldFileGuard(const OldFileGuard&) = delete;
    OldFileGuard& operator=(const OldFileGuard&) = delete;

private:
    HFILE& m_rHandle;
};
