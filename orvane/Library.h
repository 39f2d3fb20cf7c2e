// What the component's own library tells beyond the interface: why its last
// save failed, and where its writes run.
#pragma once

#include "SymbolLib.h"
#include "orvane/SymbolBatch.h"

#include <string>

namespace mwcrew {
class Crew;
}

namespace orvane {

// Why the last SaveSymbolLib of `pLib` returned 0, e.g. "flush failed: No
// space left on device". Empty before any save, after a save that wrote and
// checked the whole file, and for a library that is not the component's own
// (one put behind CreateSymbolLib by a test).
std::string LastSaveError(MapSymbolLib* pLib);

// Whether the library's full blocks and batches are written by a writer job
// of `crew` (platform/Crew.h; without one, a thread of the job's own), beside
// the conversion
// (`threaded`), or on the caller's thread as they fill (the default: the
// library starts no job unless asked). Turning it off waits for the job to
// write what it was given and ends it, which must happen before that crew
// ends; the save and the library's release end it too. Turning it on may
// throw for want of memory. Nothing for a library that is not the
// component's own.
void SetSaveWriter(MapSymbolLib* pLib, bool threaded, mwcrew::Crew* crew = nullptr);

// Appends symbol `symbol` of its batch under `lID`, with the 12 bytes of
// `pszName12` as its name: refused (0) and accepted (1) exactly as
// AppendSymbol would refuse and accept that symbol. The component's own
// library fills the two fields into the batch's bytes and writes the batch
// as it is, without a copy; another library is handed a CMapSymbol built
// from them. May throw for want of memory; the library is then unchanged.
long AppendEncoded(MapSymbolLib* pLib, const EncodedSymbol& symbol, int32_t lID, const char* pszName12);

// The save in two halves, for a commit of several files. PrepareSave
// writes the last block, the file head and the checksum, flushes the file
// and gives it its permission bits: it stays held under its temporary name
// (PreparedTempPath), from its creation on, and the library takes no more
// symbols. PlaceSave renames it over the library file. Each returns empty
// on success, else why not (as LastSaveError would). A library that is not
// the component's own (a test's) is saved whole by PlaceSave.
std::string PrepareSave(MapSymbolLib* pLib);
std::string PlaceSave(MapSymbolLib* pLib);
std::string PreparedTempPath(MapSymbolLib* pLib);

// While one lives, CreateSymbolLib on its thread makes a library that takes
// and refuses symbols exactly as the component's own does, but keeps only
// their count and ids: it makes no file, and its save writes nothing (it
// fails). A migration's plan converts into it.
class CountingLibraries {
public:
    CountingLibraries();
    ~CountingLibraries();
    CountingLibraries(const CountingLibraries&) = delete;
    CountingLibraries& operator=(const CountingLibraries&) = delete;

private:
    bool m_previous;
};

}  // namespace orvane
