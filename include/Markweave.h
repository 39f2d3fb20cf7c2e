// The converter: migrates old point-symbol, fill-pattern and line-style
// libraries into one new-format symbol library and writes the symbol index
// file that maps every old shape to its new id.
//
// Calling order: construct with the target library's path; CreateIndexOfSym;
// Markweave / ConvertPattern / ConvertLineSty in any order (the order decides
// the ids); SaveNewLibID; SaveLibFile; destroy.
//
// Paths are char* strings in the process's code page (on Windows the ANSI
// code page, UTF-8 in a process whose manifest makes it so, as markweave.exe
// does; on Linux the bytes of the file name).
#pragma once

#include "MarkweaveExport.h"
#include "FileError.h"
#include "framework/File.h"
#include "oldfile/OldFile.h"

#include <cstdint>
#include <string>

class MapSymbolLib;
class CMapSymbol;

// The extent of one subgraph.
struct D_RECT {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

class MARKWEAVE_API CMarkweave {
public:
    explicit CMarkweave(char* pszLibPath);
    virtual ~CMarkweave();
    CMarkweave(const CMarkweave&) = delete;
    CMarkweave& operator=(const CMarkweave&) = delete;

    // 1 opened; -1 the open failed; 0 no target library.
    short CreateIndexOfSym(char* pszIndexPath);
    // Writes the trailer "LibID: <id>". Throws CFileWriteError when the
    // write fails (also when no index file is open).
    void SaveNewLibID(short nLibID);
    void SaveLibFile();

    // Point symbols.
    short Markweave(char* pszPath);
    short ConvertASymbol(short nIndex);
    // Fill patterns.
    short ConvertPattern(char* pszPath);
    short ConvertAPattern(short nIndex);
    // Line styles.
    short ConvertLineSty(char* pszPath);
    short ConvertALineSty(short nStyle, short nSub);

private:
    friend struct MarkweaveTestAccess;

    short _GetSubGraphRect(short nIndex, D_RECT* pRect);
    // Writes the index line (when the index file is open), appends the
    // symbol, and advances the id counter when the append succeeded and
    // bAdvance allows it.
    void CommitSymbol(CMapSymbol* pSymbol, const std::string& line, bool bAdvance);

    MapSymbolLib* m_pLib;
    int32_t m_nNextID;
    CFile m_fileIndex;
    HFILE m_hSymFile;
    HFILE m_hPatFile;
    HFILE m_hLineFile;
    int16_t m_nSymCount;
    int16_t m_nPatCount;
    int16_t m_nLineCount;
    int32_t m_bIndexOpen;
};
