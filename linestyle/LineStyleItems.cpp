// The items of each line-style element kind: segments and areas as bare
// point lists, circles and discs as centre and truncated rim, arcs as centre,
// start and end; and the walk over a sub-style's elements that hands each
// item to a sink while it widens the vertical extent.
#include "linestyle/LineStyleItems.h"

#include "kit/SymRecords.h"
#include "linestyle/LineStyleTransform.h"

namespace {

SYMPOINT Point(float x, float y) { return SYMPOINT{RoundCoord(LineStyleX(x)), RoundCoord(LineStyleY(y))}; }

// Fills `item` and `pts` for one convertible element and widens the extent.
// False when the element yields no item (an area with a negative nPoints).
bool BuildItem(const LINESTYLEELEM& e, const std::vector<float>& f, SYMBOLITEM& item, SYMPOINT* pts,
               LineStyleExtent& extent, trig::SinCosMemo* memo) {
    const std::size_t k = static_cast<std::size_t>(e.nCoordIndex);
    switch (e.Kind()) {
        case LS_SEGMENT:
        case LS_SEGMENT2:
            item.byKind = SYMITEM_POLYLINE;
            item.byPartCount = 1;
            item.nPointCount = 2;
            pts[0] = Point(f[k], f[k + 1]);
            pts[1] = Point(f[k + 2], f[k + 3]);
            extent.Point(pts[0].y);
            extent.Point(pts[1].y);
            return true;
        case LS_AREA:
        case LS_AREA2:
            // No item with a negative point count reaches the component.
            if (e.nPoints < 0) return false;
            item.byKind = SYMITEM_POLYGON;
            item.byPartCount = 1;
            item.nPointCount = e.nPoints;
            for (int j = 0; j < e.nPoints; ++j) {
                const std::size_t at = k + 2 * static_cast<std::size_t>(j);
                pts[j] = Point(f[at], f[at + 1]);
                extent.Point(pts[j].y);
            }
            return true;
        case LS_CIRCLE:
        case LS_DISC: {
            item.byKind = (e.Kind() == LS_CIRCLE) ? SYMITEM_CIRCLE : SYMITEM_DISC;
            item.byPartCount = 0;
            item.nPointCount = 2;
            pts[0] = Point(f[k], f[k + 1]);
            const double R = LineStyleRadius(f[k + 2]);
            // The rim is truncated without the 0.5 term; its y is the centre's.
            pts[1] = SYMPOINT{TruncCoord(pts[0].x + R), pts[0].y};
            (void)extent.Circle(pts[0].y, R);  // the range test has seen that it fits
            return true;
        }
        case LS_ARC: {
            item.byKind = SYMITEM_ARC;
            item.byPartCount = 0;
            item.nPointCount = 3;
            pts[0] = Point(f[k], f[k + 1]);
            const double R = LineStyleRadius(f[k + 2]);
            ArcPoints(pts[0].x, pts[0].y, R, f[k + 3], f[k + 4], pts[1], pts[2], memo);
            // The whole circle counts; the angles play no part.
            (void)extent.Circle(pts[0].y, R);
            return true;
        }
        default: return false;
    }
}

}  // namespace

void EmitLineStyleItems(ItemSink& sink, const LineSubStyle& sub, SYMPOINT* points, LineStyleExtent& extent,
                        int32_t& nIgnored, int32_t& nEmpty, trig::SinCosMemo* memo) {
    for (const LINESTYLEELEM& e : sub.elements) {
        SYMBOLITEM item{};
        SetItemColor(item, e.Colored() ? 1 : 0);
        SetItemWidth(item, e.cWidthIndex);
        if (!e.Convertible()) {
            ++nIgnored;
            continue;
        }
        if (!BuildItem(e, sub.floats, item, points, extent, memo)) {
            ++nEmpty;
            continue;
        }
        sink.Item(item, points);
    }
}
