// The converter object: construction and destruction, the symbol index file,
// saving the library, and the commit step that every conversion ends with.
#include "Markweave.h"

#include "SymbolLib.h"
#include "module/MarkweaveApp.h"
#include "module/resource.h"
#include "notiva/Notiva.h"
#include "symindex/IndexLine.h"

namespace {
constexpr unsigned int kMessageInfoIcon = 0x40;  // MB_ICONINFORMATION
}

CMarkweave::CMarkweave(char* pszLibPath)
    : m_pLib(nullptr),
      m_nNextID(0),
      m_hSymFile(HFILE_ERROR),
      m_hPatFile(HFILE_ERROR),
      m_hLineFile(HFILE_ERROR),
      m_nSymCount(0),
      m_nPatCount(0),
      m_nLineCount(0),
      m_bIndexOpen(0) {
    if (CreateSymbolLib(pszLibPath, &m_pLib) > 0) {
        m_nNextID = 1;
        m_bIndexOpen = 0;
        return;
    }
    m_pLib = nullptr;
    vDoMessage(AfxGetInstanceHandle(), IDS_CREATE_LIB_FAILED, 0, kMessageInfoIcon);
}

CMarkweave::~CMarkweave() {
    if (m_pLib != nullptr) m_pLib->ReleaseSymbolLib();
    m_pLib = nullptr;
    // m_fileIndex closes the index file as it is destroyed.
}

short CMarkweave::CreateIndexOfSym(char* pszIndexPath) {
    if (m_pLib == nullptr) return 0;
    // A second call closes the first file before the new one is opened.
    m_fileIndex.Close();
    m_bIndexOpen = m_fileIndex.Open(pszIndexPath, CFile::modeCreate | CFile::modeReadWrite);
    return m_bIndexOpen ? 1 : -1;
}

void CMarkweave::SaveNewLibID(short nLibID) {
    const std::string text = ComposeTrailer(nLibID);
    m_fileIndex.Write(text.data(), static_cast<unsigned>(text.size()));
}

void CMarkweave::SaveLibFile() {
    if (m_pLib != nullptr) m_pLib->SaveSymbolLib();
}

void CMarkweave::CommitSymbol(CMapSymbol* pSymbol, const std::string& line, bool bAdvance) {
    if (m_bIndexOpen) m_fileIndex.Write(line.data(), static_cast<unsigned>(line.size()));
    if (m_pLib->AppendSymbol(pSymbol) > 0 && bAdvance) ++m_nNextID;
}
