// Turning the elements of a decoded subgraph into drawing items of a new
// symbol: the element walk shared by the point-symbol and fill-pattern
// conversions. The record must have read Ok and passed CheckRecord.
#pragma once

#include "SymbolLib.h"
#include "kit/ItemSink.h"
#include "kit/TrigExact.h"
#include "subgraph/SubgraphGeometry.h"

#include <string>
#include <vector>

namespace subgraph {

// What a point-symbol or pattern conversion reuses from record to record
// while its whole-file conversion runs (see kit/ConvertSession.h).
struct SubgraphScratch {
    SUBGRAPH rec;
    std::vector<SYMPOINT> points;  // item point data
    std::string line;              // the index line
    trig::SinCosMemo memo;         // the arcs' angles, from the range check to the items
};

// Where the old origin (0, 0) lands under t, rounded as the items' points
// are: a point symbol's anchor.
SYMPOINT OriginPoint(const Transform& t);

// Hands the items of every element of rec to sink, coordinates through t.
// bDiscBorderAlways: an SG_BORDERED_DISC yields its circle also when its two
// colours are equal (patterns); otherwise only when they differ (points).
// points is scratch space for the item point data.
void EmitItems(ItemSink& sink, const SUBGRAPH& rec, const Transform& t, bool bDiscBorderAlways,
               std::vector<SYMPOINT>& points, trig::SinCosMemo* memo = nullptr);

// The conversions' sink: every item appended to sym.
inline void EmitItems(CMapSymbol& sym, const SUBGRAPH& rec, const Transform& t, bool bDiscBorderAlways,
                      std::vector<SYMPOINT>& points, trig::SinCosMemo* memo = nullptr) {
    SymbolItemSink sink(sym);
    EmitItems(sink, rec, t, bDiscBorderAlways, points, memo);
}

}  // namespace subgraph
