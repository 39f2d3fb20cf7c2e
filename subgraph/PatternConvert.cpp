// Fill-pattern conversion: every record of an old pattern file becomes one
// new pattern symbol, one pattern unit scaled to 10000 new units, anchor at
// (0, 0).
#include "subgraph/SubgraphConvert.h"

#include "SymbolLib.h"
#include "kit/SymRecords.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/SubgraphSkip.h"
#include "subgraph/WholeFile.h"
#include "symindex/IndexLine.h"

namespace subgraph {

namespace {

// A bordered disc always gets its circle; an unused record is not converted.
const SubgraphKind kPatternKind = {.input = MW_INPUT_PATTERNS,
                                   .file = FileKind::Patterns,
                                   .wSymKind = SYMKIND_PATTERN,
                                   .nIndexKind = kIndexKindPattern,
                                   .bDiscBorderAlways = true,
                                   .bAnchorFromOrigin = false,
                                   .nReservePoints = kPatternItemPoints,
                                   .bUnusedIsDone = false};

}  // namespace

short ConvertPatternFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    return ConvertWholeFile(ctx, kPatternKind, pszPath, rhFile, rnCount) ? 1 : 0;
}

short ConvertPatternRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex) {
    return ConvertRecord(ctx, kPatternKind, hFile, nIndex);
}

}  // namespace subgraph
