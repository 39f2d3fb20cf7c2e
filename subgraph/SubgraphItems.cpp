// The items of each element type: kinds, colours, part counts and point data
// (terminated parts for areas and polylines; centre and rim for discs and
// circles; centre, start and end for arcs).
#include "subgraph/SubgraphItems.h"

#include "kit/SymRecords.h"

namespace subgraph {

namespace {

// Closes each part of an area or polyline. It takes a place in the point data and is counted, so a
// part of 3 points fills 4 entries.
constexpr SYMPOINT kPartEnd = {-1, -1};

// k counts points, not floats: point 4 is f[8] and f[9]. The shift comes before the scale, so x0 =
// 10 and s = 2 take an x of 15 to RoundCoord(10).
SYMPOINT At(const float* f, size_t k, const Transform& t) {
    return {RoundCoord((f[2 * k] - t.x0) * t.s), RoundCoord((f[2 * k + 1] - t.y0) * t.s)};
}

// The count includes the part ends and must fit 16 bits, which is why the record has to pass
// CheckRecord first. The item is filled by the caller, which may change its kind and colour and
// append it again with the same points.
void Append(ItemSink& sink, SYMBOLITEM& item, std::vector<SYMPOINT>& points) {
    item.nPointCount = static_cast<int16_t>(points.size());
    sink.Item(item, points.data());
}

}  // namespace

SYMPOINT OriginPoint(const Transform& t) {
    return {RoundCoord((0 - t.x0) * t.s), RoundCoord((0 - t.y0) * t.s)};
}

void EmitItems(ItemSink& sink, const SUBGRAPH& rec, const Transform& t, bool bDiscBorderAlways,
               std::vector<SYMPOINT>& points, trig::SinCosMemo* memo) {
    const float* f = rec.floats.data();
    for (size_t e = 0; e < rec.elements.size(); ++e) {
        const SUBGRAPHELEM& el = rec.elements[e];
        SYMBOLITEM item{};
        // p counts points (pairs of floats) and q counts entries of partLengths; both come from
        // the reader's walk.
        const size_t p = static_cast<size_t>(rec.firstPoint[e]);
        const int32_t q = rec.firstPart[e];
        points.clear();
        switch (el.nType) {
            case SG_AREA:
            case SG_BORDERED_AREA: {
                // All parts go into one item. The parts' points lie back to back, so k runs on
                // from part to part: lengths 3 and 4 give 3 + 1 + 4 + 1 = 9 entries.
                size_t k = p;
                for (int32_t part = q; part < q + el.nPartCount; ++part) {
                    const int32_t len = rec.partLengths[static_cast<size_t>(part)];
                    for (int32_t j = 0; j < len; ++j) points.push_back(At(f, k++, t));
                    points.push_back(kPartEnd);
                }
                item.byKind = SYMITEM_POLYGON;
                item.byPartCount = static_cast<uint8_t>(el.nPartCount & 0xFF);
                SetItemWidth(item, el.nWidthIndex);
                SetItemColor(item, el.nFillColor);
                Append(sink, item, points);
                // The border reuses the area's points, width and part count, and follows the fill.
                // With equal colours it is left out.
                if (el.nType == SG_BORDERED_AREA && el.nFillColor != el.nLineColor) {
                    item.byKind = SYMITEM_POLYLINE;
                    SetItemColor(item, el.nLineColor);
                    Append(sink, item, points);
                }
                break;
            }
            case SG_POLYLINE: {
                size_t k = p;
                item.byKind = SYMITEM_POLYLINE;
                // Unlike an area, a polyline yields one item per part, so 3 parts give 3 items and
                // the points are cleared before each.
                item.byPartCount = 1;
                SetItemWidth(item, el.nWidthIndex);
                SetItemColor(item, el.nLineColor);
                for (int32_t part = q; part < q + el.nPartCount; ++part) {
                    const int32_t len = rec.partLengths[static_cast<size_t>(part)];
                    points.clear();
                    for (int32_t j = 0; j < len; ++j) points.push_back(At(f, k++, t));
                    points.push_back(kPartEnd);
                    Append(sink, item, points);
                }
                break;
            }
            case SG_ARC: {
                const SYMPOINT c = At(f, p, t);
                // After the centre's two floats come the radius and the two angles. The radius is
                // a length, so it is scaled but not shifted.
                const double R = t.s * f[2 * p + 2];
                SYMPOINT start, end;
                ArcPoints(c.x, c.y, R, f[2 * p + 3], f[2 * p + 4], start, end, memo);
                points = {c, start, end};
                item.byKind = SYMITEM_ARC;
                SetItemWidth(item, el.nWidthIndex);
                SetItemColor(item, el.nLineColor);
                Append(sink, item, points);
                break;
            }
            case SG_DISC:
            case SG_BORDERED_DISC:
            case SG_CIRCLE: {
                const SYMPOINT c = At(f, p, t);
                const double R = t.s * f[2 * p + 2];
                // The rim point lies level with the centre, one radius along x: centre (100, 50)
                // and R = 30 give (130, 50).
                points = {c, {RoundCoord(c.x + R), RoundCoord(c.y)}};
                item.byKind = (el.nType == SG_CIRCLE) ? SYMITEM_CIRCLE : SYMITEM_DISC;
                SetItemWidth(item, el.nWidthIndex);
                SetItemColor(item, el.nType == SG_CIRCLE ? el.nLineColor : el.nFillColor);
                Append(sink, item, points);
                // The circle reuses the disc's two points and width; only kind and colour change.
                if (el.nType == SG_BORDERED_DISC && (bDiscBorderAlways || el.nFillColor != el.nLineColor)) {
                    item.byKind = SYMITEM_CIRCLE;
                    SetItemColor(item, el.nLineColor);
                    Append(sink, item, points);
                }
                break;
            }
            default:
                break;  // unknown types draw nothing; their points were skipped by the reader's walk
        }
    }
}

}  // namespace subgraph
