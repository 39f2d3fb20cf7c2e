// Items to SVG elements: polylines and polygons by parts, discs, circles and
// arcs from their centre and rim points.
#include "tools/markweave/Drawing.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a symbol's stored items into SVG text. EmitStoredItems passes the items to a sink, and
// DrawingSink copies them into DrawItems, which ItemsBox measures and SvgItems draws. Both need
// the PointForm of the same symbol, because it decides whether a point of -1, -1 ends a part or is
// an ordinary point. Stored y grows upwards and SVG's y downwards, so the sign of y changes only
// where text is written; radii and boxes stay in stored coordinates.
constexpr double kPi = 3.141592653589793;

bool IsPartEnd(const SYMPOINT& p) { return p.x == -1 && p.y == -1; }

// The parts of a polyline or polygon item.
std::vector<std::vector<SYMPOINT>> Parts(const DrawItem& it, PointForm form) {
    // In the terminated form two end marks in a row give an empty part, and the bare form gives
    // one part even for an item without points. Callers must therefore test for an empty part
    // before reading part[0].
    std::vector<std::vector<SYMPOINT>> parts;
    if (form == PointForm::Bare) {
        parts.push_back(it.points);
        return parts;
    }
    std::vector<SYMPOINT> cur;
    for (const SYMPOINT& p : it.points) {
        if (IsPartEnd(p)) {
            parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(p);
        }
    }
    // Points after the last end mark still form a part; a list that ends with its mark gets no
    // extra empty one.
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

double Stroke(const DrawItem& it) { return StrokeOf(it); }

// A part whose points all coincide: a dot.
bool IsDot(const std::vector<SYMPOINT>& part) {
    for (const SYMPOINT& p : part)
        if (p.x != part[0].x || p.y != part[0].y) return false;
    return !part.empty();
}

double Radius(const DrawItem& it) {
    // A centre alone gives 0, so ItemsBox can call this for an item with a single point. Centre
    // (0, 0) and rim (3, 4) give 5.
    if (it.points.size() < 2) return 0;
    const double dx = it.points[1].x - it.points[0].x, dy = it.points[1].y - it.points[0].y;
    return std::sqrt(dx * dx + dy * dy);
}

std::string Pt(const SYMPOINT& p) { return Num(p.x) + "," + Num(-p.y); }

// A circle of radius r about c, and filled: a disc (and a dot's drawing).
XmlTag Circle(const SYMPOINT& c, double r) {
    XmlTag tag("circle");
    tag.Plain("cx", Num(c.x)).Plain("cy", Num(-c.y)).Plain("r", Num(r));
    return tag;
}
std::string Disc(const SYMPOINT& c, double r, const std::string& colour) {
    return Circle(c, r).Plain("fill", colour).Empty();
}

// A shape drawn as its outline only.
XmlTag Stroked(XmlTag tag, const std::string& colour, const std::string& width) {
    tag.Plain("fill", "none").Plain("stroke", colour).Plain("stroke-width", width);
    return tag;
}

}  // namespace

int WidthHundredths(int16_t nWidth) { return nWidth > 0 ? nWidth : kThinnestWidth; }

// nWidth counts hundredths of a millimetre: 25 gives a quarter of kUnitsPerMM.
double StrokeOf(const DrawItem& it) { return WidthHundredths(it.header.nWidth) * kUnitsPerMM / 100.0; }

void DrawingSink::Item(SYMBOLITEM& item, const SYMPOINT* pPoints) {
    DrawItem d;
    d.header = item;
    // The points are copied, so the caller's array is needed only during the call. An item with no
    // points or a null pointer is still kept, with its header and an empty list.
    if (item.nPointCount > 0 && pPoints != nullptr) d.points.assign(pPoints, pPoints + item.nPointCount);
    items.push_back(std::move(d));
}

void EmitStoredItems(const orvane::StoredSymbol& sym, ItemSink& sink) {
    for (const orvane::StoredItem& it : sym.items) {
        // Item takes the header by non-const reference, so it gets a copy and the stored symbol
        // stays unchanged. The sink learns the number of points from header.nPointCount, which
        // must match the points stored beside it.
        SYMBOLITEM header = it.header;
        sink.Item(header, it.points.data());
    }
}

std::vector<DrawItem> ItemsOf(const orvane::StoredSymbol& sym) {
    DrawingSink sink;
    sink.items.reserve(sym.items.size());
    EmitStoredItems(sym, sink);
    // Moved explicitly, since returning a member of a local object would otherwise copy the
    // vector.
    return std::move(sink.items);
}

PointForm PointFormOf(const orvane::StoredSymbol& sym) {
    return sym.head.wKind == SYMKIND_LINESTYLE ? PointForm::Bare : PointForm::Terminated;
}

Box ItemsBox(const std::vector<DrawItem>& items, PointForm form) {
    bool any = false;
    Box b;
    auto add = [&](double x, double y, double r) {
        // The first point replaces the default box instead of widening it, so the origin is not
        // included for a symbol that lies away from it.
        if (!any) {
            b = Box{x - r, y - r, x + r, y + r};
            any = true;
            return;
        }
        b.x0 = std::min(b.x0, x - r);
        b.y0 = std::min(b.y0, y - r);
        b.x1 = std::max(b.x1, x + r);
        b.y1 = std::max(b.y1, y + r);
    };
    for (const DrawItem& it : items) {
        // Discs and polygons are filled without an outline, so only the other kinds reach half a
        // stroke beyond their points.
        const double half = it.header.byKind == SYMITEM_DISC || it.header.byKind == SYMITEM_POLYGON ? 0 : Stroke(it) / 2;
        switch (it.header.byKind) {
            case SYMITEM_POLYLINE:
            case SYMITEM_POLYGON:
                for (const auto& part : Parts(it, form))
                    for (const SYMPOINT& p : part) add(p.x, p.y, half);
                break;
            case SYMITEM_DISC:
            case SYMITEM_CIRCLE:
            case SYMITEM_ARC:
                // An arc gets the box of its whole circle, which may be larger than what is drawn.
                // Centre (10, 10), rim (13, 14) and a stroke of 2 give 4 to 16 in both directions.
                if (!it.points.empty()) add(it.points[0].x, it.points[0].y, Radius(it) + half);
                break;
            default: break;
        }
    }
    return b;
}

// The top edge in SVG is the highest y with its sign changed: a box with y from 4 to 16 starts at
// -16.
std::string ViewBox(const Box& b) { return Num(b.x0) + " " + Num(-b.y1) + " " + Num(b.W()) + " " + Num(b.H()); }

std::string SvgItems(const std::vector<DrawItem>& items, PointForm form, const Palette& palette) {
    std::string s;
    for (const DrawItem& it : items) {
        const std::string colour = CssColour(palette.Of(it.header.lColor));
        const std::string width = Num(Stroke(it));
        switch (it.header.byKind) {
            case SYMITEM_POLYGON: {
                // All parts go into one path, so that the evenodd rule leaves a hole where one
                // part lies inside another.
                std::string d;
                for (const auto& part : Parts(it, form)) {
                    if (part.empty()) continue;
                    // Appended piece by piece: GCC 12 takes "M" + Pt(...) for an
                    // overlapping copy (-Wrestrict) when inlined.
                    d += 'M';
                    d += Pt(part[0]);
                    for (size_t k = 1; k < part.size(); ++k) {
                        d += ' ';
                        d += Pt(part[k]);
                    }
                    d += 'Z';
                }
                if (!d.empty())
                    s += XmlTag("path").Plain("d", d).Plain("fill", colour).Plain("fill-rule", "evenodd").Empty();
                break;
            }
            case SYMITEM_POLYLINE: {
                // Dots are filled discs and cannot join the stroked path, so they are gathered
                // apart and written after it. A polyline made of dots alone writes no path.
                std::string d, dots;
                for (const auto& part : Parts(it, form)) {
                    if (part.empty()) continue;
                    // A part whose points coincide is a dot: a disc of the
                    // stroke's width (a zero-length stroke with round caps,
                    // which QtSvg draws as nothing).
                    if (IsDot(part)) {
                        dots += Disc(part[0], Stroke(it) / 2, colour);
                        continue;
                    }
                    d += 'M';
                    d += Pt(part[0]);
                    for (size_t k = 1; k < part.size(); ++k) {
                        d += ' ';
                        d += Pt(part[k]);
                    }
                }
                if (!d.empty())
                    s += Stroked(XmlTag("path").Plain("d", d), colour, width)
                             .Plain("stroke-linecap", "round")
                             .Plain("stroke-linejoin", "round")
                             .Empty();
                s += dots;
                break;
            }
            case SYMITEM_DISC:
            case SYMITEM_CIRCLE: {
                if (it.points.size() < 2) break;
                if (Radius(it) <= 0) {
                    // No area to fill; a ring of no size is a dot of its stroke.
                    if (it.header.byKind == SYMITEM_CIRCLE)
                        s += Disc(it.points[0], Stroke(it) / 2, colour);
                    break;
                }
                if (it.header.byKind == SYMITEM_DISC)
                    s += Disc(it.points[0], Radius(it), colour);
                else
                    s += Stroked(Circle(it.points[0], Radius(it)), colour, width).Empty();
                break;
            }
            case SYMITEM_ARC: {
                if (it.points.size() < 3) break;
                const SYMPOINT c = it.points[0], a = it.points[1], e = it.points[2];
                const double r = Radius(it);
                // An arc whose start and end coincide is left out rather than drawn as a full
                // circle.
                if (r <= 0 || (a.x == e.x && a.y == e.y)) break;
                // From start to end with the angle growing (anticlockwise with
                // y up, and still anticlockwise once y is flipped).
                double sweep = std::atan2(e.y - c.y, e.x - c.x) - std::atan2(a.y - c.y, a.x - c.x);
                while (sweep < 0) sweep += 2 * kPi;
                // sweep is now 0 or more. About the origin, (10, 0) to (0, 10) is a quarter turn
                // and gives 0; (0, 10) to (10, 0) starts as -90 degrees, becomes 270 and gives 1.
                const int large = sweep > kPi ? 1 : 0;
                // (Built by appending: GCC 12 warns falsely on "literal" + temporary at -O3.)
                std::string d = "M";
                d += Pt(a) + " A" + Num(r) + "," + Num(r) + " 0 " + std::to_string(large) + " 0 " + Pt(e);
                s += Stroked(XmlTag("path").Plain("d", d), colour, width).Plain("stroke-linecap", "round").Empty();
                break;
            }
            default: break;
        }
    }
    return s;
}

// Draws a cross centred on the point: a size of 10 gives two arms 20 long with a stroke of 2. The
// h and v lengths are relative; the vertical arm starts above the point, at -y - size, and runs
// down.
std::string SvgAnchor(double x, double y, double size) {
    const std::string w = Num(size / 5);
    std::string d = "M";
    d += Num(x - size) + "," + Num(-y) + "h" + Num(2 * size) + "M" + Num(x) + "," + Num(-y - size) + "v" +
         Num(2 * size);
    return XmlTag("path")
        .Plain("class", "anchor")
        .Plain("d", d)
        .Plain("stroke", "#00b0f0")
        .Plain("stroke-width", w)
        .Plain("fill", "none")
        .Empty();
}
