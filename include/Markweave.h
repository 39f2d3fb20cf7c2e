// The converter: migrates old point-symbol, fill-pattern and line-style
// libraries into one new-format symbol library and writes the symbol index
// file that maps every old shape to its new id.
//
// Calling order: construct with the target library's path; CreateIndexOfSym;
// Markweave / ConvertPattern / ConvertLineSty in any order (the order decides
// the ids); SaveNewLibID; SaveLibFile; destroy.
//
// This C++ interface is for hosts built with the same compiler as the
// library (MinGW-w64 g++ on Windows, g++ on Linux): its names are mangled by
// that compiler and exceptions cross the call. Any other host uses the C
// interface of markweave_c.h. The header compiles as C++11 and later.
//
// Exceptions: the library throws nothing of its own. A failed write to the
// symbol index file throws CFileWriteError (FileError.h); an allocation
// failure throws std::bad_alloc. Both pass to the caller uncaught; lines
// written before the failure stay in the file.
//
// Paths are char* strings in the process's code page (on Windows the ANSI
// code page, UTF-8 in a process whose manifest makes it so, as markweave.exe
// does; on Linux the bytes of the file name). Each operation that takes a
// path takes it as char* (the original signatures) and as const char* (for
// std::string::c_str() and literals); the two do the same, and neither
// writes through the path.
//
// Threads: a converter is used by one thread at a time; separate converters
// may run on separate threads at once (each with its own target library and
// index file). The message sink (MessageSink.h) is one for the process.
#pragma once

#include "MarkweaveExport.h"
#include "FileError.h"
#include "MarkweaveFile.h"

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
    // Has the symbol library component create the target library at
    // pszLibPath. When that fails, the one user message is shown (see
    // MessageSink.h) and the object stays usable without a library: every
    // operation that needs it returns 0 or does nothing. Throws
    // std::bad_alloc only.
    explicit CMarkweave(char* pszLibPath);
    explicit CMarkweave(const char* pszLibPath);
    // Releases the target library and closes the symbol index file; writes
    // nothing and throws nothing.
    virtual ~CMarkweave();
    CMarkweave(const CMarkweave&) = delete;
    CMarkweave& operator=(const CMarkweave&) = delete;

    // True when the target library was created (false: every conversion
    // returns 0). Throws nothing.
    bool HasTargetLibrary() const { return m_pLib != nullptr; }

    // Opens (creates or empties) the symbol index file, exclusively until
    // the converter is destroyed. Returns 1 opened; -1 the open failed (the
    // path cannot be written, or someone holds the file), conversions then
    // write no index lines; 0 no target library. Throws std::bad_alloc.
    short CreateIndexOfSym(char* pszIndexPath);
    short CreateIndexOfSym(const char* pszIndexPath);
    // Writes the trailer "LibID: <id>"; call it once, after the last
    // conversion. Returns nothing. Throws CFileWriteError when the write
    // fails (also when no index file is open), std::bad_alloc.
    void SaveNewLibID(short nLibID);
    // Has the component write the target library to its path. Returns
    // nothing; the result is kept beside the converter
    // (MarkweaveGetSaveResult in MarkweaveObserver.h). Does nothing without
    // a target library. Throws std::bad_alloc.
    void SaveLibFile();

    // Point symbols: converts every symbol of the old point-symbol file.
    // Returns 1 done; 0 no target library, or the file cannot be opened.
    // Throws CFileWriteError (an index line), std::bad_alloc.
    short Markweave(char* pszPath);
    short Markweave(const char* pszPath);
    // One point symbol, by its index in the file that Markweave has open
    // (called by Markweave; outside it there is no file and it returns 0).
    // Returns 0 when no file is open or the record cannot be converted,
    // otherwise 1 (also for a record with nothing to commit). Throws as
    // Markweave.
    short ConvertASymbol(short nIndex);
    // Fill patterns: as Markweave, for an old pattern file.
    short ConvertPattern(char* pszPath);
    short ConvertPattern(const char* pszPath);
    // One pattern of the file that ConvertPattern has open; as
    // ConvertASymbol.
    short ConvertAPattern(short nIndex);
    // Line styles: as Markweave, for an old line-style file.
    short ConvertLineSty(char* pszPath);
    short ConvertLineSty(const char* pszPath);
    // One sub-style of the file that ConvertLineSty has open; as
    // ConvertASymbol.
    short ConvertALineSty(short nStyle, short nSub);

private:
    friend struct MarkweaveTestAccess;
    friend struct MarkweaveMigrationAccess;  // the library's own migration (converter/)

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
