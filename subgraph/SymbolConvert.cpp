// Point-symbol conversion: every record of an old point-symbol file becomes
// one new point symbol, normalised by its own extent so that its larger side
// spans 10000 units, with the old origin as its anchor.
#include "subgraph/SubgraphConvert.h"

#include "SymbolLib.h"
#include "kit/SymRecords.h"
#include "oldfile/OldFile.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/SubgraphSkip.h"
#include "subgraph/WholeFile.h"
#include "symindex/IndexLine.h"

namespace subgraph {

namespace {

const SubgraphKind kPointKind = {.input = MW_INPUT_POINTS,
                                 .file = FileKind::Points,
                                 .wSymKind = SYMKIND_POINT,
                                 .nIndexKind = kIndexKindPoint,
                                 .bDiscBorderAlways = false,
                                 .bAnchorFromOrigin = true,
                                 .nReservePoints = kPointItemPoints,
                                 .bUnusedIsDone = true};

}  // namespace

short ConvertPointFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    return ConvertWholeFile(ctx, kPointKind, pszPath, rhFile, rnCount) ? 1 : 0;
}

short ConvertPointRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex) {
    return ConvertRecord(ctx, kPointKind, hFile, nIndex);
}

bool PointRecordExtent(const OldFiles& files, HFILE hFile, short nIndex, double& xmin, double& ymin, double& xmax, double& ymax) {
    if (hFile == HFILE_ERROR) return false;
    const OldFileBytes view = files.View(hFile);
    SUBGRAPH rec;
    const ReadResult rr = ReadRecord(ByteReader(view.data, view.size), FileKind::Points, nIndex, rec);
    if (rr.state == ReadState::Malformed) return false;
    Extent ext;  // a record marked unused has the start values
    if (rr.state == ReadState::Ok) ext = ComputeExtent(rec);
    xmin = ext.xmin;
    ymin = ext.ymin;
    xmax = ext.xmax;
    ymax = ext.ymax;
    return true;
}

}  // namespace subgraph
