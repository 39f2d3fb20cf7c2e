// The conversion that point symbols and patterns share: one record
// converted on its own, and the whole-file walk: open the old file into the
// converter's handle member, read the slot count into its count member,
// convert records 1 to count - 1, and close the file again. The records are
// worked on the converter's worker threads when it has them, and always
// finished in order on the caller's thread. The converter's observer hears
// how the file was met, before and after.
#pragma once

#include "MarkweaveFile.h"
#include "kit/ConvertContext.h"
#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"
#include "subgraph/SubgraphReader.h"

#include <cstdint>

namespace subgraph {

// What tells point symbols and patterns apart.
struct SubgraphKind {
    MW_INPUT_KIND input;
    FileKind file;
    uint16_t wSymKind;
    int16_t nIndexKind;
    bool bDiscBorderAlways;  // see EmitItems
    bool bAnchorFromOrigin;  // the anchor where the old origin lands; otherwise (0, 0)
    int32_t nReservePoints;
    bool bUnusedIsDone;      // a record marked unused counts as converted
};

// One record of the open file hFile, on the caller's thread. Returns what
// the single conversion returns: 0 for a record that is malformed or unfit
// (or no open file), 1 otherwise.
short ConvertRecord(mwconv::ConvertContext& ctx, const SubgraphKind& kind, HFILE hFile, int16_t nIndex);

// The work that converting records 1 to nCount - 1 declares
// (SubgraphDeclaredWork), counted in runs of records on `workers` threads
// when more than one: the same figures. Each run is counted on a worker as
// if the limit were nowhere near, and added up here in file order; the run
// in which the total passes the limit is counted again from the exact
// figures before it, and the runs after it add their records' counts alone.
DeclaredWork DeclaredWorkOf(const ByteReader& file, FileKind kind, int16_t nCount, uint64_t limit, int workers);

// False when the file cannot be opened, has a verdict that the converter
// refuses, or declares more work than the converter's limit (nothing
// converted). The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
bool ConvertWholeFile(mwconv::ConvertContext& ctx, const SubgraphKind& kind, char* pszPath, HFILE& rhFile,
                      int16_t& rnCount);

}  // namespace subgraph
