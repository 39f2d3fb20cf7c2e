// Point-symbol conversion: every record of an old point-symbol file becomes
// one new point symbol, normalised by its own extent so that its larger side
// spans 10000 units, with the old origin as its anchor.
#include "Markweave.h"

#include "SymbolLib.h"
#include "converter/SymRecords.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/SubgraphSkip.h"
#include "subgraph/WholeFile.h"
#include "symindex/IndexLine.h"

using namespace subgraph;

short CMarkweave::Markweave(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    return ConvertWholeFile(this, MW_INPUT_POINTS, pszPath, m_hSymFile, m_nSymCount, [this](short i) { ConvertASymbol(i); }) ? 1 : 0;
}

short CMarkweave::_GetSubGraphRect(short nIndex, D_RECT* pRect) {
    if (m_hSymFile == HFILE_ERROR || pRect == nullptr) return 0;
    const OldFileBytes view = OldFileView(m_hSymFile);
    SUBGRAPH rec;
    const ReadResult rr = ReadRecord(ByteReader(view.data, view.size), FileKind::Points, nIndex, rec);
    if (rr.state == ReadState::Malformed) return 0;
    Extent ext;  // a record marked unused has the start values
    if (rr.state == ReadState::Ok) ext = ComputeExtent(rec);
    *pRect = D_RECT{ext.xmin, ext.ymin, ext.xmax, ext.ymax};
    return 1;
}

short CMarkweave::ConvertASymbol(short nIndex) {
    if (m_pLib == nullptr || m_hSymFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(m_hSymFile);
    ScratchLease<SubgraphScratch> scratch;
    SUBGRAPH& rec = scratch->rec;
    // The one verdict that inspect gives too.
    const RecordVerdict v = JudgeRecord(ByteReader(view.data, view.size), FileKind::Points, nIndex, rec);
    if (!v.Converts()) {
        mwconv::ReportSkip(this, MW_INPUT_POINTS, nIndex, -1, v.skip, v.text);
        // A record that holds nothing is done with; a malformed or unfit one is not.
        return (v.state == ReadState::Unused || v.skip.code == MW_SKIP_NO_ELEMENTS) ? 1 : 0;
    }
    const Transform& t = v.t;

    CMapSymbol symbol(nullptr);
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_POINT, m_nNextID, RoundCoord((0 - t.x0) * t.s), RoundCoord((0 - t.y0) * t.s));
    symbol.SetSymbolHead(&head);

    std::vector<SYMPOINT>& points = scratch->points;
    points.reserve(kPointItemPoints);
    EmitItems(symbol, rec, t, false, points);
    mwconv::SetPending(this, {MW_INPUT_POINTS, nIndex, -1, head.lID, CountIgnoredElements(rec), 0});
    ComposeIndexLine(scratch->line, kIndexKindPoint, nIndex, head.lID);
    CommitSymbol(&symbol, scratch->line, true);
    return 1;
}
