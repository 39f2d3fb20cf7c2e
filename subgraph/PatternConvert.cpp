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
    const ReadResult rr = ReadRecord(ByteReader(view.data, view.size), FileKind::Patterns, nIndex, rec);
    if (rr.state == ReadState::Malformed) {
        mwconv::ReportSkip(this, MW_INPUT_PATTERNS, nIndex, -1, SkipOf(rr.problem), DescribeProblem(rr.problem));
        return 0;
    }
    if (rr.state == ReadState::Unused) {
        mwconv::ReportSkip(this, MW_INPUT_PATTERNS, nIndex, -1, SkipUnused(rec.nElemCount),
                           DescribeUnused(rec.nElemCount));
        return 0;
    }
    if (rec.nElemCount == 0) {  // nothing to commit
        mwconv::ReportSkip(this, MW_INPUT_PATTERNS, nIndex, -1, SkipNoElements(), DescribeNoElements());
        return 1;
    }

    const Transform t = PatternTransform();
    const Problem problem = CheckRecord(rec, FileKind::Patterns, t);
    if (problem.fault != Fault::None) {
        mwconv::ReportSkip(this, MW_INPUT_PATTERNS, nIndex, -1, SkipOf(problem), DescribeProblem(problem));
        return 0;
    }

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
