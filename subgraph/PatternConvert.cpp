// Fill-pattern conversion: every record of an old pattern file becomes one
// new pattern symbol, one pattern unit scaled to 10000 new units, anchor at
// (0, 0).
#include "Markweave.h"

#include "SymbolLib.h"
#include "converter/SymRecords.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"
#include "symindex/IndexLine.h"

using namespace subgraph;

short CMarkweave::ConvertPattern(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    m_hPatFile = OldFileOpen(pszPath);
    if (m_hPatFile == HFILE_ERROR) return 0;
    OldFileGuard guard(m_hPatFile);  // closes and sets -1 on every way out
    const OldFileBytes view = OldFileView(m_hPatFile);
    int16_t nCount = 0;
    if (!ReadSlotCount(ByteReader(view.data, view.size), nCount)) nCount = 0;  // too short: no record
    m_nPatCount = nCount;
    for (short i = 1; i < m_nPatCount; ++i) ConvertAPattern(i);
    return 1;
}

short CMarkweave::ConvertAPattern(short nIndex) {
    if (m_pLib == nullptr || m_hPatFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(m_hPatFile);
    SUBGRAPH rec;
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

    std::vector<SYMPOINT> points;
    points.reserve(kPatternItemPoints);
    EmitItems(symbol, rec, t, true, points);
    CommitSymbol(&symbol, ComposeIndexLine(kIndexKindPattern, nIndex, head.lID), true);
    return 1;
}
