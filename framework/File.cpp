// The index file object, on the file layer (platform/Files.h).
#include "framework/File.h"

#include "FileError.h"
#include "platform/Files.h"

#include <new>

CFileWriteError::CFileWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot write " + (path.empty() ? std::string("(no file open)") : path) +
                         ": " + reason),
      m_path(path), m_reason(reason) {}

CFileWriteError::~CFileWriteError() = default;

namespace {
// m_hFile holds the file layer's open file (the class's layout is part of
// the exported converter's).
mwfs::File* Held(intptr_t h) { return reinterpret_cast<mwfs::File*>(h); }
}  // namespace

CFile::CFile() : m_hFile(kNoFile), m_nOffset(0) {}

CFile::~CFile() { Close(); }

void CFile::Close() {
    if (m_hFile == kNoFile) return;
    delete Held(m_hFile);  // closes it, and drops the hold
    m_hFile = kNoFile;
    m_path.clear();
    m_nOffset = 0;
}

int CFile::Open(const char* pszPath, unsigned nFlags, void* /*pError*/) {
    Close();
    if (pszPath == nullptr || *pszPath == '\0') return 0;
    const bool create = (nFlags & modeCreate) != 0;
    const bool write = (nFlags & modeReadWrite) != 0;
    // Held exclusively: readers honour the hold. A file held by someone else
    // is refused before it could be emptied. (A read-only open is opened as
    // the index file's readers open it.)
    mwfs::Result<mwfs::File> opened =
        write ? mwfs::OpenHeldForWriting(pszPath, create) : mwfs::OpenForReading(pszPath, mwfs::Hold::Shared);
    if (!opened) return 0;
    auto* held = new (std::nothrow) mwfs::File(std::move(*opened));
    if (held == nullptr) return 0;
    m_hFile = reinterpret_cast<intptr_t>(held);
    m_path = pszPath;
    m_nOffset = 0;
    return 1;
}

void CFile::Write(const void* pBuf, unsigned nCount) {
    if (m_hFile == kNoFile) throw CFileWriteError(m_path, "the file is not open");
    mwfs::File& file = *Held(m_hFile);
    const mwfs::Status wrote = file.Write(pBuf, nCount);
    if (!wrote) {
        // A failed write takes back what it wrote part way, so that no cut
        // line is left behind the lines written before.
        file.Truncate(m_nOffset).Ignore();
        throw CFileWriteError(m_path, wrote.Reason());
    }
    m_nOffset += nCount;
}

void CFileAccess::Adopt(CFile& f, mwfs::File file, const std::string& path) {
    f.Close();
    auto* held = new mwfs::File(std::move(file));
    f.m_hFile = reinterpret_cast<intptr_t>(held);
    f.m_path = path;
    f.m_nOffset = 0;
}

mwfs::File CFileAccess::Release(CFile& f) {
    if (f.m_hFile == CFile::kNoFile) return {};
    mwfs::File* held = Held(f.m_hFile);
    mwfs::File file = std::move(*held);
    delete held;
    f.m_hFile = CFile::kNoFile;
    f.m_path.clear();
    f.m_nOffset = 0;
    return file;
}
