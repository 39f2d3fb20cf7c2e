// Turning the elements of a sub-style that passed LoadLineSubStyle into drawing
// items, handed to a sink: the conversion's sink is the symbol under
// construction, the tool's a drawing of the old sub-style.
#pragma once

#include "kit/ItemSink.h"
#include "linestyle/LineStyleExtent.h"
#include "linestyle/LineStyleReader.h"

#include <cstdint>

namespace trig {
class SinCosMemo;  // kit/TrigExact.h
}

// Hands one item per convertible element to sink, in element order, and
// widens extent by it. points is the item point buffer (room for
// kLineStyleMaxAreaPoints points). Counts the elements of a kind that draws
// nothing (nIgnored) and the areas with a negative point count (nEmpty).
void EmitLineStyleItems(ItemSink& sink, const LineSubStyle& sub, SYMPOINT* points, LineStyleExtent& extent,
                        int32_t& nIgnored, int32_t& nEmpty, trig::SinCosMemo* memo = nullptr);
