// The framework's file object, as the converter uses it for the symbol index
// file: Open with create and read/write access (exclusive while open), Write
// of raw bytes at the current end, close on destruction.
//
// Exclusive means every other open of the same file fails while this object
// holds it, from this process or another: on Windows the file is opened with
// share mode 0; on Linux a non-blocking exclusive flock is taken before the
// file is emptied, and readers honour it (see ../symindex).
#pragma once

#include <cstdint>
#include <string>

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
    static constexpr intptr_t kNoFile = -1;
    intptr_t m_hFile;       // fd on Linux, HANDLE on Windows
    std::string m_path;
    // Where the next write starts: the file is only ever written in order,
    // so the offset is known without asking the system (a failed write
    // cuts the file back to it).
    uint64_t m_nOffset;
};
