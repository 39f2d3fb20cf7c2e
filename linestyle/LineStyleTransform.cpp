// The line-style transform's range test (see LineStyleTransform.h).
#include "linestyle/LineStyleTransform.h"

#include "linestyle/LineStyleExtent.h"

#include <cmath>

bool LineStyleRoundFits(double v) {
    const double s = v + 0.5;
    return s > -32769.0 && s < 32768.0;
}

namespace {

bool PointFits(float x, float y) { return LineStyleRoundFits(LineStyleX(x)) && LineStyleRoundFits(LineStyleY(y)); }

// A circle, disc or arc stores its centre (rounded), and widens the extent
// by centre y plus and minus R; a circle or disc also stores its rim x,
// centre x + R truncated; an arc its start and end points, rounded. Only
// those values decide: the left side of a circle is stored nowhere.
bool RoundFits(float x, float y, float r, const float* angles, LineStyleExtent& extent, trig::SinCosMemo* memo) {
    const double X = LineStyleX(x);
    const double Y = LineStyleY(y);
    const double R = LineStyleRadius(r);
    if (!LineStyleRoundFits(X) || !LineStyleRoundFits(Y)) return false;
    const int16_t cx = RoundCoord(X);
    const int16_t cy = RoundCoord(Y);
    if (angles == nullptr) {
        if (!FitsTrunc(cx + R)) return false;
    } else {
        if (!std::isfinite(angles[0]) || !std::isfinite(angles[1])) return false;
        double v[4];
        ArcPointValues(cx, cy, R, angles[0], angles[1], v, memo);
        for (double p : v)
            if (!LineStyleRoundFits(p)) return false;
    }
    return extent.Circle(cy, R);
}

bool ElementFits(const LINESTYLEELEM& e, const std::vector<float>& f, LineStyleExtent& extent, trig::SinCosMemo* memo) {
    const std::size_t k = static_cast<std::size_t>(e.nCoordIndex);
    switch (e.Kind()) {
        case LS_SEGMENT:
        case LS_SEGMENT2:
            if (!PointFits(f[k], f[k + 1]) || !PointFits(f[k + 2], f[k + 3])) return false;
            extent.Point(RoundCoord(LineStyleY(f[k + 1])));
            extent.Point(RoundCoord(LineStyleY(f[k + 3])));
            return true;
        case LS_AREA:
        case LS_AREA2:
            for (int j = 0; j < e.nPoints; ++j) {
                const std::size_t at = k + 2 * static_cast<std::size_t>(j);
                if (!PointFits(f[at], f[at + 1])) return false;
                extent.Point(RoundCoord(LineStyleY(f[at + 1])));
            }
            return true;
        case LS_CIRCLE:
        case LS_DISC: return RoundFits(f[k], f[k + 1], f[k + 2], nullptr, extent, memo);
        case LS_ARC: return RoundFits(f[k], f[k + 1], f[k + 2], &f[k + 3], extent, memo);
        default: return true;
    }
}

}  // namespace

LineStyleReason CheckLineStyleRange(LineSubStyle& s, trig::SinCosMemo* memo) {
    LineStyleExtent extent;
    for (std::size_t i = 0; i < s.elements.size(); ++i) {
        // ReadLineSubStyle has checked that every convertible element's
        // float block lies in the array.
        if (!ElementFits(s.elements[i], s.floats, extent, memo)) {
            s.nFailedElement = static_cast<int>(i);
            return LineStyleReason::OutOfRange;
        }
    }
    return LineStyleReason::None;
}

LineStyleReason LoadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out, trig::SinCosMemo* memo) {
    const LineStyleReason r = ReadLineSubStyle(file, slotCount, style, sub, out);
    if (r != LineStyleReason::None) return r;
    return CheckLineStyleRange(out, memo);
}
