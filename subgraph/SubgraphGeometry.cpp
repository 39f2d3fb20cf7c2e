// Extent, normalisation and the limits of the new format for one subgraph.
// The arithmetic here mirrors the conversion's step for step (double
// precision, in the order written), so that a record passed by CheckRecord
// never has a coordinate wrapped by the rounding.
#include "subgraph/SubgraphGeometry.h"

#include "kit/TrigExact.h"

#include <cmath>

namespace subgraph {

namespace {

constexpr double kPiValue = 3.141592653589793;

// The four tests are independent, not else-branches, because the first point has to replace both
// the minimum and the maximum start values. A NaN fails each comparison and leaves the extent as
// it was.
void Feed(Extent& ext, double x, double y) {
    if (x < ext.xmin) ext.xmin = x;
    if (y < ext.ymin) ext.ymin = y;
    if (x > ext.xmax) ext.xmax = x;
    if (y > ext.ymax) ext.ymax = y;
}

// True when RoundCoord keeps v: finite, and v + 0.5 truncated lies in 16 bits,
// that is v + 0.5 lies strictly between -32769 and 32768 (NaN fails both
// comparisons, an infinity one of them).
bool Fits(double v) {
    const double w = v + 0.5;
    // The bounds are strict: v = 32767.5 gives w = 32768 and is refused, while v = -32769.4 gives
    // w = -32768.9, which truncates to -32768 and passes.
    return w > -32769.0 && w < 32768.0;
}

// RoundCoord for a value that Fits.
double Rounded(double v) { return std::trunc(v + 0.5); }

// An element of -1 stands for the anchor, which belongs to no element.
Problem OutOfRange(int64_t element, double v) {
    Problem p;
    p.fault = Fault::CoordinateOutOfRange;
    p.a = element;
    p.v = v;
    return p;
}

Problem Limit(Fault f, int64_t element, int64_t have, int64_t limit) {
    Problem p;
    p.fault = f;
    p.a = element;
    p.b = have;
    p.d = limit;
    return p;
}

}  // namespace

Extent ComputeExtent(const SUBGRAPH& rec) {
    Extent ext;
    const float* f = rec.floats.data();
    for (size_t e = 0; e < rec.elements.size(); ++e) {
        const SUBGRAPHELEM& el = rec.elements[e];
        // firstPoint counts points, not floats, so the element's data starts at f[2 * p].
        const size_t p = static_cast<size_t>(rec.firstPoint[e]);
        if (IsRoundType(el.nType)) {
            const float cx = f[2 * p], cy = f[2 * p + 1];
            const float r = std::fabs(f[2 * p + 2]);
            // The sums must stay in float variables to reproduce that rounding: 16777216 + 1 is
            // held as 16777216, and a double would give another extent and so another scale.
            const float x1 = cx + r, y1 = cy + r;  // rounded to single precision
            const float x2 = cx - r, y2 = cy - r;
            Feed(ext, x1, y1);
            Feed(ext, x2, y2);
            continue;
        }
        size_t k = p;
        const int32_t q = rec.firstPart[e];
        for (int32_t part = q; part < q + el.nPartCount; ++part) {
            const int32_t len = rec.partLengths[static_cast<size_t>(part)];
            for (int32_t j = 0; j < len; ++j, ++k) Feed(ext, f[2 * k], f[2 * k + 1]);
        }
    }
    return ext;
}

Transform NormalisePoints(const Extent& ext) {
    Transform t;
    // The minimum is clamped to 0, so a drawing wholly to the right of the origin keeps its
    // distance from it: x from 3 to 10 gives dx = 10, not 7.
    t.x0 = (ext.xmin <= 0) ? ext.xmin : 0.0;
    t.y0 = (ext.ymin <= 0) ? ext.ymin : 0.0;
    const double dx = ext.xmax - t.x0;
    const double dy = ext.ymax - t.y0;
    const double P = (dx >= dy) ? dx : dy;
    // An extent that was never fed does not count as degenerate: P is then -999999995904 and the
    // scale a tiny negative number.
    t.s = (P == 0.0) ? kDegenerateScale : 10000.0 / P;
    return t;
}

Problem CheckRecord(const SUBGRAPH& rec, FileKind kind, const Transform& t, trig::SinCosMemo* memo) {
    if (kind == FileKind::Points) {
        // The anchor is the old origin. With x from -100 to -99 and y from 1 to 2, x0 = -100, y0 =
        // 0 and s = 10000 / 2 = 5000, so ax = 500000 and the record is refused.
        const double ax = (0 - t.x0) * t.s, ay = (0 - t.y0) * t.s;
        if (!Fits(ax)) return OutOfRange(-1, ax);
        if (!Fits(ay)) return OutOfRange(-1, ay);
    }
    const int32_t pointLimit = ItemPointLimit(kind);
    const float* f = rec.floats.data();
    for (size_t e = 0; e < rec.elements.size(); ++e) {
        const SUBGRAPHELEM& el = rec.elements[e];
        const int64_t ei = static_cast<int64_t>(e);
        const size_t p = static_cast<size_t>(rec.firstPoint[e]);
        const int32_t q = rec.firstPart[e];
        // Such an element was still fed to the extent, so it can change the scale of the others
        // though its own points are not checked.
        if (el.nType < SG_AREA || el.nType > SG_CIRCLE) continue;  // yields no item
        if (IsRoundType(el.nType)) {
            const double vx = (f[2 * p] - t.x0) * t.s, vy = (f[2 * p + 1] - t.y0) * t.s;
            if (!Fits(vx)) return OutOfRange(ei, vx);
            if (!Fits(vy)) return OutOfRange(ei, vy);
            // The radius is added to the rounded centre, which can decide the outcome: a centre of
            // 99.5 becomes 100, and with R = 32667.5 the sum 32767.5 is refused, where the
            // unrounded 32767 would pass.
            const double cx = Rounded(vx), cy = Rounded(vy);
            const double R = t.s * f[2 * p + 2];
            if (el.nType == SG_ARC) {
                const double a1 = static_cast<double>(f[2 * p + 3]) / 180.0 * kPiValue;
                const double a2 = static_cast<double>(f[2 * p + 4]) / 180.0 * kPiValue;
                double s1, c1, s2, c2;
                trig::SinCosExact(a1, s1, c1, memo);
                trig::SinCosExact(a2, s2, c2, memo);
                // Only the arc's two end points are tested, not the curve between them.
                const double v[4] = {cx + R * c1, cy + R * s1, cx + R * c2, cy + R * s2};
                for (double w : v)
                    if (!Fits(w)) return OutOfRange(ei, w);
            } else if (!Fits(cx + R)) {
                return OutOfRange(ei, cx + R);
            }
            continue;
        }
        // Types 0 to 2: parts of points.
        int64_t needed = 0;
        for (int32_t part = q; part < q + el.nPartCount; ++part) {
            const int64_t len = rec.partLengths[static_cast<size_t>(part)];
            if (el.nType == SG_POLYLINE) {
                // Each part of a polyline is measured alone, with one extra point for its part
                // end: in a point symbol 16362 points fit and 16363 do not.
                if (len + 1 > pointLimit) return Limit(Fault::TooManyPoints, ei, len + 1, pointLimit);
            } else {
                // The parts of an area share one item, so their points add up: two parts of 8181
                // need 16364 and are refused in a point symbol, though as a polyline they would
                // pass.
                needed += len + 1;
            }
        }
        if (el.nType != SG_POLYLINE) {
            if (el.nPartCount > kMaxItemParts) return Limit(Fault::TooManyParts, ei, el.nPartCount, kMaxItemParts);
            if (needed > pointLimit) return Limit(Fault::TooManyPoints, ei, needed, pointLimit);
        }
        // The parts' points lie one after another, so k runs on across parts and is not reset.
        size_t k = p;
        for (int32_t part = q; part < q + el.nPartCount; ++part) {
            const int32_t len = rec.partLengths[static_cast<size_t>(part)];
            for (int32_t j = 0; j < len; ++j, ++k) {
                const double vx = (f[2 * k] - t.x0) * t.s, vy = (f[2 * k + 1] - t.y0) * t.s;
                if (!Fits(vx)) return OutOfRange(ei, vx);
                if (!Fits(vy)) return OutOfRange(ei, vy);
            }
        }
    }
    return {};
}

}  // namespace subgraph
