// The vertical extent of a line-style symbol, from which its anchor y comes.
//
// It starts at min y 10000 and max y 0 rather than at the first point, so min
// y never ends above 10000 and max y never below 0. Points widen it by their
// Y; circles, discs and arcs by their centre Y plus and minus R, compared in
// double precision and stored truncated, in four fixed steps. The range test
// runs the same extent, so that only a value that would be stored decides.
#pragma once

#include "kit/SymRecords.h"

#include <cstdint>

struct LineStyleExtent {
    static constexpr int16_t kMinStart = 10000;
    static constexpr int16_t kMaxStart = 0;

    int16_t minY = kMinStart;
    int16_t maxY = kMaxStart;

    void Point(int16_t y) {
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    // False, leaving the extent as it stands, when a value it would store
    // does not fit in 16 bits (the range test drops such a sub-style first).
    bool Circle(int16_t cy, double R) {
        const double Y = cy;
        LineStyleExtent next = *this;
        if (!next.Store(Y + R < next.minY, Y + R, next.minY)) return false;
        if (!next.Store(Y - R < next.minY, Y - R, next.minY)) return false;
        if (!next.Store(Y + R > next.maxY, Y + R, next.maxY)) return false;
        if (!next.Store(Y - R > next.maxY, Y - R, next.maxY)) return false;
        *this = next;
        return true;
    }
    static bool Store(bool when, double v, int16_t& slot) {
        if (!when) return true;
        if (!FitsTrunc(v)) return false;
        slot = TruncCoord(v);
        return true;
    }

    // (min y + max y) / 2, summed in 32 bits, truncated toward zero.
    int16_t AnchorY() const { return static_cast<int16_t>((static_cast<int32_t>(minY) + maxY) / 2); }
};
