// The line-style transform's range test (see LineStyleTransform.h).
#include "linestyle/LineStyleTransform.h"

#include <cmath>

bool LineStyleRoundFits(double v) {
    const double s = v + 0.5;
    return s > -32769.0 && s < 32768.0;
}

namespace {

bool PointFits(float x, float y) { return LineStyleRoundFits(LineStyleX(x)) && LineStyleRoundFits(LineStyleY(y)); }

// The centre (rounded as RoundCoord does), then the circle's box.
bool CircleFits(float x, float y, float r) {
    const double X = LineStyleX(x);
    const double Y = LineStyleY(y);
    const double R = std::fabs(LineStyleRadius(r));
    if (!LineStyleRoundFits(X) || !LineStyleRoundFits(Y)) return false;
    const double cx = std::trunc(X + 0.5);
    const double cy = std::trunc(Y + 0.5);
    return LineStyleRoundFits(cx + R) && LineStyleRoundFits(cx - R) && LineStyleRoundFits(cy + R) &&
           LineStyleRoundFits(cy - R);
}

bool ElementFits(const LINESTYLEELEM& e, const std::vector<float>& f) {
    const std::size_t k = static_cast<std::size_t>(e.nCoordIndex);
    switch (e.Kind()) {
        case LS_SEGMENT:
        case LS_SEGMENT2: return PointFits(f[k], f[k + 1]) && PointFits(f[k + 2], f[k + 3]);
        case LS_AREA:
        case LS_AREA2:
            for (int j = 0; j < e.nPoints; ++j)
                if (!PointFits(f[k + 2 * j], f[k + 2 * j + 1])) return false;
            return true;
        case LS_CIRCLE:
        case LS_DISC: return CircleFits(f[k], f[k + 1], f[k + 2]);
        case LS_ARC: return CircleFits(f[k], f[k + 1], f[k + 2]) && std::isfinite(f[k + 3]) && std::isfinite(f[k + 4]);
        default: return true;
    }
}

}  // namespace

LineStyleReason CheckLineStyleRange(LineSubStyle& s) {
    for (std::size_t i = 0; i < s.elements.size(); ++i) {
        // ReadLineSubStyle has checked that every convertible element's
        // float block lies in the array.
        if (!ElementFits(s.elements[i], s.floats)) {
            s.nFailedElement = static_cast<int>(i);
            return LineStyleReason::OutOfRange;
        }
    }
    return LineStyleReason::None;
}

LineStyleReason LoadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out) {
    const LineStyleReason r = ReadLineSubStyle(file, slotCount, style, sub, out);
    if (r != LineStyleReason::None) return r;
    return CheckLineStyleRange(out);
}
