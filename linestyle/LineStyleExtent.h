// The vertical extent of a line-style symbol, from which its anchor y comes.
//
// It starts at min y 10000 and max y 0 rather than at the first point, so min
// y never ends above 10000 and max y never below 0. Points widen it by their
// Y; circles, discs and arcs by their centre Y plus and minus R, compared in
// double precision and stored truncated, in four fixed steps.
#pragma once

#include "converter/SymRecords.h"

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
    void Circle(int16_t cy, double R) {
        const double Y = cy;
        if (Y + R < minY) minY = TruncCoord(Y + R);
        if (Y - R < minY) minY = TruncCoord(Y - R);
        if (Y + R > maxY) maxY = TruncCoord(Y + R);
        if (Y - R > maxY) maxY = TruncCoord(Y - R);
    }
    // (min y + max y) / 2, summed in 32 bits, truncated toward zero.
    int16_t AnchorY() const { return static_cast<int16_t>((static_cast<int32_t>(minY) + maxY) / 2); }
};
