// Point-symbol conversion: every record of an old point-symbol file becomes
// one new point symbol, normalised by its own extent so that its larger side
// spans 10000 units, with the old origin as its anchor.
#include "subgraph/SubgraphConvert.h"

#include "SymbolLib.h"
#include "converter/SymRecords.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/SubgraphSkip.h"
#include "subgraph/WholeFile.h"
#include "symindex/IndexLine.h"

namespace subgraph {

short ConvertPointFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    return ConvertWholeFile(ctx, MW_INPUT_POINTS, pszPath, rhFile, rnCount,
                            [&ctx, &rhFile](short i) { (void)ConvertPointRecord(ctx, rhFile, i); })
               ? 1
               : 0;
}

bool PointRecordExtent(HFILE hFile, short nIndex, double& xmin, double& ymin, double& xmax, double& ymax) {
    if (hFile == HFILE_ERROR) return false;
    const OldFileBytes view = OldFileView(hFile);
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

short ConvertPointRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex) {
    if (hFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(hFile);
    ScratchLease<SubgraphScratch> scratch;
    SUBGRAPH& rec = scratch->rec;
    // The one verdict that inspect gives too.
    const RecordVerdict v = JudgeRecord(ByteReader(view.data, view.size), FileKind::Points, nIndex, rec);
    if (!v.Converts()) {
        ctx.ReportSkip(MW_INPUT_POINTS, nIndex, -1, v.skip, v.text);
        // A record that holds nothing is done with; a malformed or unfit one is not.
        return (v.state == ReadState::Unused || v.skip.code == MW_SKIP_NO_ELEMENTS) ? 1 : 0;
    }
    const Transform& t = v.t;

    CMapSymbol symbol(nullptr);
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_POINT, ctx.NextID(), RoundCoord((0 - t.x0) * t.s), RoundCoord((0 - t.y0) * t.s));
    symbol.SetSymbolHead(&head);

    std::vector<SYMPOINT>& points = scratch->points;
    points.reserve(kPointItemPoints);
    EmitItems(symbol, rec, t, false, points);
    ComposeIndexLine(scratch->line, kIndexKindPoint, nIndex, head.lID);
    NoteIgnoredElements(rec, scratch->ignored);
    const int32_t nIgnored = static_cast<int32_t>(scratch->ignored.size());
    ctx.Commit(symbol, scratch->line, true,
               {MW_INPUT_POINTS, nIndex, -1, head.lID, nIgnored, 0, scratch->ignored.data(), nIgnored});
    return 1;
}

}  // namespace subgraph
