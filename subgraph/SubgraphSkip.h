// The subgraph formats' faults in the one skip vocabulary that the
// converter's observer and reports use.
#pragma once

#include "MarkweaveObserver.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphReader.h"

#include <string>
#include <vector>

namespace subgraph {

// The skip reason of a reader or limits problem, its named fields filled.
MW_SKIP SkipOf(const Problem& problem);

// A record marked unused (nElemCount < 0) and one without elements.
MW_SKIP SkipUnused(int16_t nElemCount);
MW_SKIP SkipNoElements();
std::string DescribeUnused(int16_t nElemCount);
std::string DescribeNoElements();

// Elements of a type that draws nothing (outside SG_AREA to SG_CIRCLE).
int32_t CountIgnoredElements(const SUBGRAPH& rec);
// Those elements, in order, into `out` (emptied first).
void NoteIgnoredElements(const SUBGRAPH& rec, std::vector<MW_ELEMENT_NOTE>& out);

// The whole verdict on record nIndex, in the steps that the conversions take
// (SymbolConvert.cpp, PatternConvert.cpp): read it, then a record marked
// unused or without elements, then the check of what the new format holds
// with the kind's transform. skip.code is MW_SKIP_NONE when the record
// converts; text is then empty. rec is complete when state is Ok; t is the
// transform of a record that reached the check.
struct RecordVerdict {
    ReadState state = ReadState::Ok;
    MW_SKIP skip{};
    std::string text;
    Transform t;
    bool Converts() const { return skip.code == MW_SKIP_NONE; }
};
RecordVerdict JudgeRecord(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec,
                          trig::SinCosMemo* memo = nullptr);

}  // namespace subgraph
