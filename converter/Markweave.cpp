// The converter object: construction and destruction, the symbol index file,
// saving the library, and the commit step that every conversion ends with.
#include "Markweave.h"

#include "SymbolLib.h"
#include "converter/ConverterState.h"
#include "orvane/Library.h"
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
    mwconv::Forget(this);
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
    // The result is kept beside the converter (MarkweaveGetSaveResult) and
    // told to the observer; the call itself stays silent, as hosts expect.
    if (m_pLib == nullptr) {
        mwconv::SetSaveResult(this, 0, "there is no target library (it could not be created)");
        return;
    }
    // Whatever needs memory is had before the save: once the library is
    // written, telling so must not fail.
    mwconv::Prepare(this);
    const long result = m_pLib->SaveSymbolLib();
    std::string error;
    if (result <= 0) {
        error = orvane::LastSaveError(m_pLib);
        if (error.empty()) error = "the library could not be written";
    }
    mwconv::SetSaveResult(this, result > 0 ? 1 : 0, error);
}

void CMarkweave::CommitSymbol(CMapSymbol* pSymbol, const std::string& line, bool bAdvance) {
    if (m_bIndexOpen) m_fileIndex.Write(line.data(), static_cast<unsigned>(line.size()));
    const bool added = m_pLib->AppendSymbol(pSymbol) > 0;
    if (added && bAdvance) ++m_nNextID;
    mwconv::ReportCommit(this, added);
}
