// Fill-pattern conversion: every record of an old pattern file becomes one
// new pattern symbol, one pattern unit scaled to 10000 new units, anchor at
// (0, 0).
#include "Markweave.h"

#include "SymbolLib.h"
#include "converter/SymRecords.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "subgraph/WholeFile.h"
#include "symindex/IndexLine.h"

using namespace subgraph;

short CMarkweave::ConvertPattern(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    return ConvertWholeFile(pszPath, m_hPatFile, m_nPatCount, [this](short i) { ConvertAPattern(i); }) ? 1 : 0;
}

short CMarkweave::ConvertAPattern(short nIndex) {
    if (m_pLib == nullptr || m_hPatFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(m_hPatFile);
    ScratchLease<SubgraphScratch> scratch;
    SUBGRAPH& rec = scratch->rec;
    const ReadResult rr = ReadRecord(ByteReader(view.data, view.size), FileKind::Patterns, nIndex, rec);
    if (rr.state != ReadState::Ok) return 0;  // marked unused, or malformed
    if (rec.nElemCount == 0) return 1;        // nothing to commit

    const Transform t = PatternTransform();
    if (CheckRecord(rec, FileKind::Patterns, t).fault != Fault::None) return 0;

    CMapSymbol symbol(nullptr);
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_PATTERN, m_nNextID, 0, 0);
    symbol.SetSymbolHead(&head);

    std::vector<SYMPOINT>& points = scratch->points;
    points.reserve(kPatternItemPoints);
    EmitItems(symbol, rec, t, true, points);
    ComposeIndexLine(scratch->line, kIndexKindPattern, nIndex, head.lID);
    CommitSymbol(&symbol, scratch->line, true);
    return 1;
}
