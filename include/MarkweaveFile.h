// The file types that the exported converter embeds as members: the
// framework's file object CFile (the symbol index file) and the handle type
// HFILE of the old-file read calls. Declared here, with the export headers,
// so that a host compiles Markweave.h from this folder alone; the framework
// (framework/File.h) and the old-file layer (oldfile/OldFile.h) implement
// them. A host never calls CFile itself: it only has to know its size.
#pragma once

#include <cstdint>
#include <string>

// The handle of an open old library file; HFILE_ERROR (-1) means failure.
// The same type and the same macro as <windows.h> has, spelled as it spells
// them, so that a host may include <windows.h> before or after this header.
typedef int32_t HFILE;
#ifndef HFILE_ERROR
#define HFILE_ERROR ((HFILE)-1)
#endif

// The framework's file object, as the converter uses it for the symbol index
// file: Open with create and read/write access (exclusive while open), Write
// of raw bytes at the current end, close on destruction.
//
// Exclusive means every other open of the same file fails while this object
// holds it, from this process or another: on Windows the file is opened with
// share mode 0; on Linux a non-blocking exclusive flock is taken before the
// file is emptied, and readers honour it.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
    };

    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Non-zero on success. With modeCreate a missing file is created and an
    // existing one emptied -- but never one that someone else holds. A file
    // already open on this object is closed first. pError is unused (null).
    int Open(const char* pszPath, unsigned nFlags, void* pError = nullptr);

    // Writes nCount bytes; each call reaches the operating system before it
    // returns. Throws CFileWriteError on failure, also when no file is open.
    void Write(const void* pBuf, unsigned nCount);

    void Close();
    bool IsOpen() const { return m_hFile != kNoFile; }
    const std::string& GetFilePath() const { return m_path; }

private:
    friend struct CFileAccess;  // the library's own migration (framework/File.h)
    static const intptr_t kNoFile = -1;
    intptr_t m_hFile;       // the file layer's open file (framework/File.cpp)
    std::string m_path;
    // Where the next write starts: the file is only ever written in order,
    // so the offset is known without asking the system (a failed write
    // cuts the file back to it).
    uint64_t m_nOffset;
};
