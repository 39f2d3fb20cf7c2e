// Geometry of a decoded subgraph that both the conversion and the command
// line's summary need: the extent of a point symbol, its normalisation, and
// the check of what the new format can hold (16-bit coordinates, at most 255
// parts and a bounded point count per item). The policy for records that do
// not fit lives here and only here: such a record is refused as a whole,
// with a Problem, rather than cut or wrapped.
#pragma once

#include "subgraph/SubgraphReader.h"

namespace trig {
class SinCosMemo;  // kit/TrigExact.h
}

namespace subgraph {

// 10^12 rounded to single precision: the start of an extent before any point.
constexpr double kExtentStart = 999999995904.0;

struct Extent {
    double xmin = kExtentStart;
    double ymin = kExtentStart;
    double xmax = -kExtentStart;
    double ymax = -kExtentStart;
};

// Fed points: every point of every part of types other than 3 to 6
// (unknown types included); for types 3 to 6 the corners centre + |r| and
// centre - |r|, each sum rounded to single precision.
Extent ComputeExtent(const SUBGRAPH& rec);

// An old point (x, y) becomes (RoundCoord((x - x0) * s), RoundCoord((y - y0) * s)).
struct Transform {
    double x0 = 0.0;
    double y0 = 0.0;
    double s = 1.0;
};

// The scale used when the extent has no size (every fed point at one place
// whose coordinates are both 0 or less): old units are kept as they are.
constexpr double kDegenerateScale = 1.0;

// Point symbols: the clamped minimum and the scale that makes the larger
// side span 10000 units.
Transform NormalisePoints(const Extent& ext);

// Patterns: one pattern unit is 10000 new units, no offset.
constexpr double kPatternScale = 10000.0;
inline Transform PatternTransform() { return Transform{0.0, 0.0, kPatternScale}; }

// Points an item's point data may hold, part ends included (the item point
// buffer: 65455 bytes for point symbols, 65535 for patterns).
constexpr int32_t kPointItemPoints = 65455 / 4;    // 16363
constexpr int32_t kPatternItemPoints = 65535 / 4;  // 16383
constexpr int32_t kMaxItemParts = 255;

inline int32_t ItemPointLimit(FileKind kind) {
    return kind == FileKind::Points ? kPointItemPoints : kPatternItemPoints;
}

// Checks a record that read Ok against what the new format can hold: every
// element's items within the limits above, and every coordinate that the
// conversion rounds (anchor of a point symbol included) a finite value whose
// rounding lies within -32768 ... 32767. Returns the first problem found, or
// a Problem with Fault::None.
// An arc's angles go through `memo` when one is given (kit/TrigExact.h).
Problem CheckRecord(const SUBGRAPH& rec, FileKind kind, const Transform& t, trig::SinCosMemo* memo = nullptr);

}  // namespace subgraph
