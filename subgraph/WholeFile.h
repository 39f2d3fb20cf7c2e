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
#include "kit/EntryLook.h"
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

// The one look over records 1 to count - 1 of `file` read as `kind` before
// any of them converts (kit/EntryLook.h), on `workers` threads when more
// than one, with the figures of one thread: with `structure`, the structure
// check (CheckSubgraphStructure: its table's verdict is made here too),
// with `work`, the work the records declare (SubgraphDeclaredWork, against
// its limit). The threads are jobs of `crew` when one is given.
void LookAtRecords(const ByteReader& file, FileKind kind, int workers, mwconv::StructureLook* structure,
                   WorkLimit* work, mwcrew::Crew* crew = nullptr);

// False when the file cannot be opened, has a verdict that the converter
// refuses, or declares more work than the converter's limit (nothing
// converted). The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
bool ConvertWholeFile(mwconv::ConvertContext& ctx, const SubgraphKind& kind, char* pszPath, HFILE& rhFile,
                      int16_t& rnCount);

}  // namespace subgraph
