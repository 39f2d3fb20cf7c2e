// The subgraph formats' faults in the one skip vocabulary that the
// converter's observer and reports use.
#pragma once

#include "MarkweaveObserver.h"
#include "subgraph/SubgraphReader.h"

#include <string>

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

}  // namespace subgraph
