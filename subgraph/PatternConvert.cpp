// Fill-pattern conversion: every record of an old pattern file becomes one
// new pattern symbol, one pattern unit scaled to 10000 new units, anchor at
// (0, 0).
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

short ConvertPatternFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    return ConvertWholeFile(ctx, MW_INPUT_PATTERNS, pszPath, rhFile, rnCount,
                            [&ctx, &rhFile](short i) { (void)ConvertPatternRecord(ctx, rhFile, i); })
               ? 1
               : 0;
}

short ConvertPatternRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex) {
    if (hFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(hFile);
    ScratchLease<SubgraphScratch> scratch;
    SUBGRAPH& rec = scratch->rec;
    // The one verdict that inspect gives too.
    const RecordVerdict v = JudgeRecord(ByteReader(view.data, view.size), FileKind::Patterns, nIndex, rec);
    if (!v.Converts()) {
        ctx.ReportSkip(MW_INPUT_PATTERNS, nIndex, -1, v.skip, v.text);
        // A pattern without elements is done with; unused, malformed or unfit ones are not.
        return v.skip.code == MW_SKIP_NO_ELEMENTS ? 1 : 0;
    }
    const Transform& t = v.t;

    CMapSymbol symbol(nullptr);
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_PATTERN, ctx.NextID(), 0, 0);
    symbol.SetSymbolHead(&head);

    std::vector<SYMPOINT>& points = scratch->points;
    points.reserve(kPatternItemPoints);
    EmitItems(symbol, rec, t, true, points);
    ComposeIndexLine(scratch->line, kIndexKindPattern, nIndex, head.lID);
    NoteIgnoredElements(rec, scratch->ignored);
    const int32_t nIgnored = static_cast<int32_t>(scratch->ignored.size());
    ctx.Commit(symbol, scratch->line, true,
               {MW_INPUT_PATTERNS, nIndex, -1, head.lID, nIgnored, 0, scratch->ignored.data(), nIgnored});
    return 1;
}

}  // namespace subgraph
