// The whole-file walk that point symbols and patterns share: open the old
// file into the converter's handle member, read the slot count into its count
// member, convert records 1 to count - 1, and close the file again.
#pragma once

#include "converter/ReusedBuffers.h"
#include "oldfile/OldFile.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"

#include <cstdint>

namespace subgraph {

// False when the file cannot be opened. The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
template <class ConvertRecord>
bool ConvertWholeFile(char* pszPath, HFILE& rhFile, int16_t& rnCount, ConvertRecord convert) {
    rhFile = OldFileOpen(pszPath);
    if (rhFile == HFILE_ERROR) return false;
    OldFileGuard guard(rhFile);
    ScratchKeeper<SubgraphScratch> scratch;  // reused by every record's conversion
    const OldFileBytes view = OldFileView(rhFile);
    int16_t nCount = 0;
    if (!ReadSlotCount(ByteReader(view.data, view.size), nCount)) nCount = 0;
    rnCount = nCount;
    for (short i = 1; i < rnCount; ++i) convert(i);
    return true;
}

}  // namespace subgraph
