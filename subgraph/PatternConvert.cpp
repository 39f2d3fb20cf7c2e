// Fill-pattern conversion: every record of an old pattern file becomes one
// new pattern symbol, one pattern unit scaled to 10000 new units, anchor at
// (0, 0).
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

short CMarkweave::ConvertPattern(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    return ConvertWholeFile(this, MW_INPUT_PATTERNS, pszPath, m_hPatFile, m_nPatCount, [this](short i) { ConvertAPattern(i); }) ? 1 : 0;
}

short CMarkweave::ConvertAPattern(short nIndex) {
    if (m_pLib == nullptr || m_hPatFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(m_hPatFile);
    ScratchLease<SubgraphScratch> scratch;
    SUBGRAPH& rec = scratch->rec;
    // The one verdict that inspect gives too.
    const RecordVerdict v = JudgeRecord(ByteReader(view.data, view.size), FileKind::Patterns, nIndex, rec);
    if (!v.Converts()) {
        mwconv::ReportSkip(this, MW_INPUT_PATTERNS, nIndex, -1, v.skip, v.text);
        // A pattern without elements is done with; unused, malformed or unfit ones are not.
        return v.skip.code == MW_SKIP_NO_ELEMENTS ? 1 : 0;
    }
    const Transform& t = v.t;

    CMapSymbol symbol(nullptr);
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_PATTERN, m_nNextID, 0, 0);
    symbol.SetSymbolHead(&head);

    std::vector<SYMPOINT>& points = scratch->points;
    points.reserve(kPatternItemPoints);
    EmitItems(symbol, rec, t, true, points);
    mwconv::SetPending(this, {MW_INPUT_PATTERNS, nIndex, -1, head.lID, CountIgnoredElements(rec), 0});
    ComposeIndexLine(scratch->line, kIndexKindPattern, nIndex, head.lID);
    CommitSymbol(&symbol, scratch->line, true);
    return 1;
}
