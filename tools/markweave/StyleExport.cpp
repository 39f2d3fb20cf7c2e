// Symbols as QGIS style XML and SE 1.1 SLD: the boxes, the SVG documents
// over them, and the two writers. The property names and forms are those
// QGIS writes itself (<prop k v>, "r,g,b,a" colours, "x,y" offsets, MM
// units), which QGIS 3.22 and later read.
#include "tools/markweave/StyleExport.h"

#include "kit/SymRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Both sides must be without extent: a level line has no height but a width, and is not empty.
bool IsEmpty(const Box& b) { return b.W() <= 0 && b.H() <= 0; }

// "r,g,b,a" as QGIS encodes a colour.
std::string QgisColour(uint32_t rgb) {
    // The last number is the alpha, fully opaque. 0x1F78B4 becomes "31,120,180,255".
    return std::to_string((rgb >> 16) & 0xFF) + "," + std::to_string((rgb >> 8) & 0xFF) + "," +
           std::to_string(rgb & 0xFF) + ",255";
}

// The colour a consumer shows for the symbol as a whole: its first item's.
uint32_t MainColour(const orvane::StoredSymbol& sym, const Palette& palette) {
    // A symbol without items has no colour to look up and gets black.
    return sym.items.empty() ? 0x000000 : palette.Of(sym.items.front().header.lColor);
}

// The distinct colours of the items, in order of first use.
std::vector<uint32_t> ColoursOf(const std::vector<DrawItem>& items, const Palette& palette) {
    std::vector<uint32_t> out;
    for (const DrawItem& it : items) {
        const uint32_t c = palette.Of(it.header.lColor);
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// A standalone SVG of `content` (symbol units, y up) over `box`, at k mm a
// unit. Width and height in CSS pixels (96 an inch, so the size in mm that a
// browser shows): MapServer reads no "mm" and draws such an SVG wrongly
// scaled. The viewBox begins at 0, 0, the drawing moved there.
std::string SvgOver(const Box& box, double k, const std::string& content) {
    const double px = 96.0 / 25.4;
    return std::string(kXmlDeclaration) + "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           Decimal(box.W() * k * px) + "\" height=\"" + Decimal(box.H() * k * px) + "\" viewBox=\"0 0 " + Num(box.W()) +
           " " + Num(box.H()) + "\">\n<g transform=\"translate(" + Num(-box.x0) + "," + Num(box.y1) + ")\">" + content +
           "</g>\n</svg>\n";
}

// The whole shifts n (in steps of `cell`) that bring some of [lo, hi] into
// the open range (0, cell).
std::pair<int, int> ShiftsInto(double lo, double hi, double cell) {
    // The shifted range must end above 0 and begin below `cell`. With cell 100 and a range from
    // -10 to 120, the shifts are floor(-1.2) + 1 = -1 to ceil(1.1) - 1 = 1. Touching an edge is
    // not enough: 0 to 100 gives shift 0 alone.
    return {static_cast<int>(std::floor(-hi / cell)) + 1, static_cast<int>(std::ceil((cell - lo) / cell)) - 1};
}


// A tag for QGIS, which splits the tags attribute at commas.
std::string Tag(std::string s) {
    // Applied to one tag at a time, before tags are joined: a comma in a file name would otherwise
    // split its tag in two.
    std::replace(s.begin(), s.end(), ',', ';');
    return s;
}

class Props {
public:
    explicit Props(std::string indent) : m_indent(std::move(indent)) {}
    Props& operator()(const char* k, const std::string& v) {
        m_text += m_indent + XmlTag("prop").Plain("k", k).Attr("v", v).Empty() + "\n";
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_indent;
    std::string m_text;
};

constexpr const char* kNoUnitScale = "3x:0,0,0,0,0,0";

std::string SymbolOpen(const char* type, const std::string& name, const std::string& indent, const std::string& tags) {
    XmlTag tag("symbol");
    tag.Plain("type", type).Attr("name", name).Plain("alpha", "1").Plain("clip_to_extent", "1").Plain("force_rhr", "0");
    if (!tags.empty()) tag.Attr("tags", tags).Plain("favorite", "0");
    return indent + tag.Open() + "\n";
}

std::string LayerOpen(const char* cls, const std::string& indent) {
    return indent + XmlTag("layer").Plain("class", cls).Plain("enabled", "1").Plain("pass", "0").Plain("locked", "0").Open() +
           "\n";
}

// One SvgMarker layer drawing `svg`, `sizeMM` wide, moved by the offset; its
// colours and stroke width those that QGIS puts for the SVG's parameters.
// `anchor` is QGIS's horizontal anchor: "1" the middle, "2" the right edge.
std::string SvgMarkerLayer(const std::string& svg, double sizeMM, double dx, double dy, uint32_t colour,
                           double strokeMM, const std::string& indent, const char* anchor = "1") {
    Props p(indent + "  ");
    p("angle", "0")("color", QgisColour(colour))("fixedAspectRatio", "0")("horizontal_anchor_point", anchor)(
        "name", "base64:" + Base64(svg))("offset", Decimal(dx) + "," + Decimal(dy))("offset_map_unit_scale", kNoUnitScale)(
        "offset_unit", "MM")("outline_color", QgisColour(colour))("outline_width", Decimal(strokeMM))(
        "outline_width_map_unit_scale", kNoUnitScale)("outline_width_unit", "MM")("scale_method", "diameter")(
        "size", Decimal(sizeMM))("size_map_unit_scale", kNoUnitScale)("size_unit", "MM")("vertical_anchor_point", "1");
    return LayerOpen("SvgMarker", indent) + p.Text() + indent + "</layer>\n";
}

// A line style's own line layers, one per item that QGIS can draw itself.
// Lengths in mm: along the line from its start, across it up (to the left of
// the line's direction, which QGIS's offsets count negative).
struct LineLayers {
    double k = 0;   // mm per symbol unit
    double ay = 0;  // the anchor's height: the line
    std::string indent;
    std::string text;

    std::string Mm(double units) const { return Decimal(units * k); }
    std::string Across(double y) const { return Decimal(-(y - ay) * k); }

    // A line of `width` units; dashed when `dash` is shorter than a repeat,
    // the dash beginning `phase` units into QGIS's pattern.
    std::string SimpleLine(uint32_t colour, double width, const std::string& offset, double dash, double phase,
                           const std::string& in) const {
        Props p(in + "  ");
        const bool dashed = dash < kSymbolUnits;
        p("capstyle", "round")("customdash", dashed ? Mm(dash) + ";" + Mm(kSymbolUnits - dash) : "5;2")(
            "customdash_map_unit_scale", kNoUnitScale)("customdash_unit", "MM")(
            "dash_pattern_offset", dashed ? Mm(phase) : "0")("dash_pattern_offset_map_unit_scale", kNoUnitScale)(
            "dash_pattern_offset_unit", "MM")("draw_inside_polygon", "0")("joinstyle", "round")(
            "line_color", QgisColour(colour))("line_style", "solid")("line_width", Mm(width))(
            "line_width_map_unit_scale", kNoUnitScale)("line_width_unit", "MM")("offset", offset)(
            "offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM")("ring_filter", "0")(
            "use_custom_dash", dashed ? "1" : "0");
        return LayerOpen("SimpleLine", in) + p.Text() + in + "</layer>\n";
    }

    // What a MarkerLine and a HashLine share: one mark a repeat, the first
    // `along` from the start, turned with the line. QGIS puts a mark at
    // every interval position that lies on the line, however much of the
    // mark lies beyond its end: a marker is therefore anchored at its right
    // edge (the end of its extent along the line) and placed there, so that
    // the last one drawn ends on the line, whatever its length.
    void Placement(Props& p, double along) const {
        p("average_angle_length", "4")("average_angle_map_unit_scale", kNoUnitScale)("average_angle_unit", "MM")(
            "interval", Mm(kSymbolUnits))("interval_map_unit_scale", kNoUnitScale)("interval_unit", "MM")(
            "offset_along_line", Mm(along))("offset_along_line_map_unit_scale", kNoUnitScale)(
            "offset_along_line_unit", "MM")("placement", "interval")("ring_filter", "0")("rotate", "1");
    }

    void Run(const DrawItem& it, uint32_t colour) {
        const double x0 = std::min(it.points[0].x, it.points[1].x), x1 = std::max(it.points[0].x, it.points[1].x);
        // The dash begins at x0 within each repeat; QGIS starts its pattern
        // `dash_pattern_offset` into it.
        const double start = x0 - std::floor(x0 / kSymbolUnits) * kSymbolUnits;
        const double phase = start == 0 ? 0 : kSymbolUnits - start;
        text += SimpleLine(colour, StrokeOf(it), Across(it.points[0].y), x1 - x0, phase, indent);
    }

    void Hash(const DrawItem& it, uint32_t colour, const std::string& name) {
        const SYMPOINT a = it.points[0], b = it.points[1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // QGIS's hash stands across the line at 0 degrees and turns clockwise.
        double angle = std::atan2(dx, dy) * 180.0 / 3.141592653589793;
        if (angle > 90) angle -= 180;
        if (angle < -90) angle += 180;
        Props p(indent + "  ");
        p("hash_angle", Decimal(angle))("hash_length", Mm(std::sqrt(dx * dx + dy * dy)))(
            "hash_length_map_unit_scale", kNoUnitScale)("hash_length_unit", "MM")("offset", Across((a.y + b.y) / 2.0))(
            "offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM");
        Placement(p, (a.x + b.x) / 2.0);
        text += LayerOpen("HashLine", indent) + p.Text() + SymbolOpen("line", name, indent + "  ", "") +
                SimpleLine(colour, StrokeOf(it), "0", kSymbolUnits, 0, indent + "    ") + indent + "  </symbol>\n" +
                indent + "</layer>\n";
    }

    // A disc marker `diameter` units across at (x, y).
    void Disc(double x, double y, double diameter, uint32_t colour, const std::string& name) {
        Props p(indent + "  ");
        Placement(p, x + diameter / 2);
        p("offset", "0")("offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM");
        Props m(indent + "      ");
        m("angle", "0")("color", QgisColour(colour))("horizontal_anchor_point", "2")("joinstyle", "round")(
            "name", "circle")("offset", "0," + Across(y))("offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM")(
            "outline_color", QgisColour(colour))("outline_style", "no")("outline_width", "0")(
            "outline_width_map_unit_scale", kNoUnitScale)("outline_width_unit", "MM")("scale_method", "diameter")(
            "size", Mm(diameter))("size_map_unit_scale", kNoUnitScale)("size_unit", "MM")("vertical_anchor_point", "1");
        text += LayerOpen("MarkerLine", indent) + p.Text() + SymbolOpen("marker", name, indent + "  ", "") +
                LayerOpen("SimpleMarker", indent + "    ") + m.Text() + indent + "    </layer>\n" + indent +
                "  </symbol>\n" + indent + "</layer>\n";
    }

    // A ring: a marker of an SVG of the one circle. (A SimpleMarker's ring
    // is its outline, which QGIS's symbol colour does not reach.)
    void Ring(const DrawItem& it, uint32_t colour, const Palette& palette, const std::string& name) {
        DrawItem c = it;
        c.points[1].x = static_cast<int16_t>(c.points[1].x - c.points[0].x);
        c.points[1].y = static_cast<int16_t>(c.points[1].y - c.points[0].y);
        c.points[0] = SYMPOINT{0, 0};
        const double r = std::hypot(it.points[1].x - it.points[0].x, it.points[1].y - it.points[0].y);
        const double h = r + StrokeOf(it) / 2;
        double width = 0;
        const std::string svg =
            WithQgisParameters(SvgOver(Box{-h, -h, h, h}, k, SvgItems({c}, PointForm::Bare, palette)), &width);
        Props p(indent + "  ");
        Placement(p, it.points[0].x + h);
        p("offset", "0")("offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM");
        text += LayerOpen("MarkerLine", indent) + p.Text() + SymbolOpen("marker", name, indent + "  ", "") +
                SvgMarkerLayer(svg, 2 * h * k, 0, -(it.points[0].y - ay) * k, colour, width * k, indent + "    ", "2") +
                indent + "  </symbol>\n" + indent + "</layer>\n";
    }

    // What QGIS cannot draw itself: one SvgMarker a repeat, its SVG the
    // items cut to the repeat, centred where they lie along it.
    void Drawn(const std::vector<DrawItem>& cut, const Palette& palette, const std::string& name) {
        const Box b = ItemsBox(cut, PointForm::Bare);
        double half = IsEmpty(b) ? 0 : std::max(b.y1 - ay, ay - b.y0);
        if (half <= 0) half = kSymbolUnits / 20;
        const Box box = IsEmpty(b) ? Box{0, ay - half, kSymbolUnits, ay + half} : Box{b.x0, ay - half, b.x1, ay + half};
        std::string svg = SvgOver(box, k, SvgItems(cut, PointForm::Bare, palette));
        const std::vector<uint32_t> colours = ColoursOf(cut, palette);
        double width = 0;
        if (colours.size() == 1) svg = WithQgisParameters(svg, &width);
        Props p(indent + "  ");
        Placement(p, box.x1);
        p("offset", "0")("offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM");
        text += LayerOpen("MarkerLine", indent) + p.Text() + SymbolOpen("marker", name, indent + "  ", "") +
                SvgMarkerLayer(svg, box.W() * k, 0, 0, colours.empty() ? 0 : colours.front(), width * k,
                               indent + "    ", "2") +
                indent + "  </symbol>\n" + indent + "</layer>\n";
    }
};

// A line style as QGIS line layers, in item order (the first drawn first).
constexpr int kMostLineLayers = 32;

std::string QgisLineLayers(const orvane::StoredSymbol& sym, const Palette& palette, double mmPerSymbol,
                           const std::string& name, const std::string& indent) {
    LineLayers out;
    out.k = mmPerSymbol / kSymbolUnits;
    out.ay = sym.head.nAnchorY;
    out.indent = indent;
    std::vector<DrawItem> drawn;
    size_t drawnAt = std::string::npos;  // where the drawing's layer goes among the others
    int sub = 0;
    const auto subName = [&] { return "@" + name + "@" + std::to_string(sub++); };
    int own = 0;
    for (const DrawItem& it : ItemsOf(sym)) {
        const uint32_t colour = palette.Of(it.header.lColor);
        LinePart part = LinePartOf(it);
        // A layer's properties are a kilobyte or more: past a few dozen, the
        // drawing holds the rest, so the file stays in proportion.
        if (part != LinePart::Drawn && part != LinePart::None && ++own > kMostLineLayers) part = LinePart::Drawn;
        switch (part) {
            case LinePart::Run: out.Run(it, colour); ++sub; break;
            case LinePart::Hash: out.Hash(it, colour, subName()); break;
            case LinePart::Ring: out.Ring(it, colour, palette, subName()); break;
            case LinePart::Disc: {
                const double r = std::hypot(it.points[1].x - it.points[0].x, it.points[1].y - it.points[0].y);
                out.Disc(it.points[0].x, it.points[0].y, 2 * r, colour, subName());
                break;
            }
            case LinePart::Dot: out.Disc(it.points[0].x, it.points[0].y, StrokeOf(it), colour, subName()); break;
            case LinePart::Drawn:
                if (drawnAt == std::string::npos) drawnAt = out.text.size();
                drawn.push_back(it);
                break;
            case LinePart::None: break;
        }
    }
    if (!drawn.empty() || out.text.empty()) {
        // The drawing takes the place of its first item among the layers.
        LineLayers d = out;
        d.text.clear();
        d.Drawn(CutToRepeat(drawn), palette, "@" + name + "@" + std::to_string(sub));
        if (drawnAt == std::string::npos) drawnAt = out.text.size();
        out.text.insert(drawnAt, d.text);
    }
    return out.text;
}

std::string QgisSymbol(const ExportEntry& e, const Palette& palette, double mmPerSymbol, const ExportNaming& naming) {
    const orvane::StoredSymbol& sym = *e.sym;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    const SymbolGeometry g = GeometryOf(sym, mmPerSymbol);
    const std::string name = ExportName(e, naming);
    const uint32_t colour = MainColour(sym, palette);
    std::string tags = ExportKindWord(kind);
    if (const std::string file = FromFile(e.from); !file.empty()) {
        std::string from = "from ";
        from += file;
        tags += ",";
        tags += Tag(from);
    }
    const std::string in = "    ", layer = "      ";
    if (kind == ExportKind::Line)
        return SymbolOpen("line", name, in, tags) + QgisLineLayers(sym, palette, mmPerSymbol, name, layer) + in +
               "</symbol>\n";
    // A drawing of one colour is one that QGIS recolours.
    const std::vector<DrawItem> items = ItemsOf(sym);
    std::string svg = ExportSvg(sym, g, palette);
    double width = 0;
    if (ColoursOf(items, palette).size() == 1) svg = WithQgisParameters(svg, &width);
    const double strokeMM = width * mmPerSymbol / kSymbolUnits;
    std::string s;
    switch (kind) {
        case ExportKind::Line: break;
        case ExportKind::Pattern: {
            Props p(layer + "  ");
            p("angle", "0")("color", QgisColour(colour))("outline_color", QgisColour(colour))(
                "outline_width", Decimal(strokeMM))("outline_width_unit", "MM")(
                "pattern_width_map_unit_scale", kNoUnitScale)("pattern_width_unit", "MM")(
                "svgFile", "base64:" + Base64(svg))("svg_fill_color", QgisColour(colour))(
                "svg_outline_color", QgisColour(colour))("svg_outline_width", Decimal(strokeMM))(
                "svg_outline_width_map_unit_scale", kNoUnitScale)("svg_outline_width_unit", "MM")(
                "width", Decimal(g.widthMM));
            // The fill's outline is a line symbol of its own; a pattern has
            // none, so it is a line that draws nothing.
            Props q(layer + "      ");
            q("capstyle", "square")("joinstyle", "bevel")("line_color", "35,35,35,255")("line_style", "no")(
                "line_width", "0.26")("line_width_unit", "MM")("offset", "0")("offset_unit", "MM");
            s += SymbolOpen("fill", name, in, tags) + LayerOpen("SVGFill", layer) + p.Text();
            s += SymbolOpen("line", "@" + name + "@0", layer + "  ", "") + LayerOpen("SimpleLine", layer + "    ") +
                 q.Text() + layer + "    </layer>\n" + layer + "  </symbol>\n" + layer + "</layer>\n";
            break;
        }
        case ExportKind::Point:
        case ExportKind::Other:
            s += SymbolOpen("marker", name, in, tags) +
                 SvgMarkerLayer(svg, g.widthMM, g.offsetXMM, g.offsetYMM, colour, strokeMM, layer);
            break;
    }
    return s + in + "</symbol>\n";
}

// SLD sizes are written here in pixels, the rest of the geometry is in millimetres.
std::string Px(double mm) { return Decimal(mm / kSldPixelMM); }

constexpr int kMostSldRuns = 32;

// A line style whose items are all runs along the axis (at most
// kMostSldRuns) as one dashed LineSymbolizer a run (lengths in SE's pixels);
// empty for any other.
std::string SldRuns(const orvane::StoredSymbol& sym, const Palette& palette, double mmPerSymbol) {
    const double k = mmPerSymbol / kSymbolUnits;
    std::string out;
    int runs = 0;
    for (const DrawItem& it : ItemsOf(sym)) {
        if (LinePartOf(it) == LinePart::None) continue;
        if (LinePartOf(it) != LinePart::Run || ++runs > kMostSldRuns) return "";
        const double x0 = std::min(it.points[0].x, it.points[1].x), len = std::abs(it.points[1].x - it.points[0].x);
        const auto param = [](const char* n, const std::string& v) {
            return std::string("<se:SvgParameter name=\"") + n + "\">" + v + "</se:SvgParameter>";
        };
        out += "<se:LineSymbolizer><se:Stroke>" + param("stroke", CssColour(palette.Of(it.header.lColor))) +
               param("stroke-width", Px(StrokeOf(it) * k)) + param("stroke-linejoin", "round") +
               param("stroke-linecap", "round");
        if (len < kSymbolUnits) {
            const double start = x0 - std::floor(x0 / kSymbolUnits) * kSymbolUnits;
            out += param("stroke-dasharray", Px(len * k) + " " + Px((kSymbolUnits - len) * k));
            if (start > 0) out += param("stroke-dashoffset", Px((kSymbolUnits - start) * k));
        }
        out += "</se:Stroke>";
        // QGIS reads the offset as its own: positive to the right.
        if (it.points[0].y != sym.head.nAnchorY)
            out += "<se:PerpendicularOffset>" + Px(-(it.points[0].y - sym.head.nAnchorY) * k) + "</se:PerpendicularOffset>";
        out += "</se:LineSymbolizer>";
    }
    return out;
}

}  // namespace

ExportKind ExportKindOf(uint16_t wKind) {
    if (wKind == SYMKIND_POINT) return ExportKind::Point;
    if (wKind == SYMKIND_PATTERN) return ExportKind::Pattern;
    if (wKind == SYMKIND_LINESTYLE) return ExportKind::Line;
    return ExportKind::Other;
}

const char* ExportKindWord(ExportKind kind) {
    switch (kind) {
        case ExportKind::Point: return "point";
        case ExportKind::Pattern: return "pattern";
        case ExportKind::Line: return "line style";
        case ExportKind::Other: break;
    }
    // Outside the switch, so a value that is no enumerator also gets a word.
    return "other";
}

SymbolGeometry GeometryOf(const orvane::StoredSymbol& sym, double mmPerSymbol) {
    const double k = mmPerSymbol / kSymbolUnits;
    const Box items = ItemsBox(ItemsOf(sym), PointFormOf(sym));
    const double ax = sym.head.nAnchorX, ay = sym.head.nAnchorY;
    SymbolGeometry g;
    switch (ExportKindOf(sym.head.wKind)) {
        case ExportKind::Pattern: g.box = Box{0, 0, kSymbolUnits, kSymbolUnits}; break;
        case ExportKind::Line: {
            double half = IsEmpty(items) ? 0 : std::max(items.y1 - ay, ay - items.y0);
            if (half <= 0) half = kSymbolUnits / 20;
            g.box = Box{0, ay - half, kSymbolUnits, ay + half};
            g.intervalMM = kSymbolUnits * k;
            g.firstMM = g.intervalMM / 2;
            break;
        }
        case ExportKind::Point:
        case ExportKind::Other: {
            const double side = IsEmpty(items) ? kSymbolUnits : std::max(items.W(), items.H());
            const double cx = IsEmpty(items) ? ax : (items.x0 + items.x1) / 2;
            const double cy = IsEmpty(items) ? ay : (items.y0 + items.y1) / 2;
            g.box = Box{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
            g.offsetXMM = (cx - ax) * k;
            g.offsetYMM = -(cy - ay) * k;
            break;
        }
    }
    g.widthMM = g.box.W() * k;
    g.heightMM = g.box.H() * k;
    return g;
}

std::string ExportSvg(const orvane::StoredSymbol& sym, const SymbolGeometry& g, const Palette& palette) {
    const std::vector<DrawItem> items = ItemsOf(sym);
    const double k = g.box.W() > 0 ? g.widthMM / g.box.W() : 0;
    // A line style's repeat: its items cut at the repeat's edges, nothing
    // left to a consumer's clipping.
    if (ExportKindOf(sym.head.wKind) == ExportKind::Line)
        return SvgOver(g.box, k, SvgItems(CutToRepeat(items), PointForm::Bare, palette));
    const PointForm form = PointFormOf(sym);
    const std::string drawing = SvgItems(items, form, palette);
    std::string content;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    if (kind == ExportKind::Pattern) {
        // What lies beyond the cell belongs to the next one: drawn shifted
        // into this one, the tiles join. The drawing is written once; each
        // copy is a reference to it.
        const std::vector<std::pair<int, int>> copies = WrappedCopies(sym);
        if (copies.size() <= 1) {
            content = drawing;
        } else {
            content = "<defs><g id=\"d\">" + drawing + "</g></defs>";
            for (const auto& [i, j] : copies) {
                content += "<use xlink:href=\"#d\"";
                if (i != 0 || j != 0)
                    content += " transform=\"translate(" + Num(i * kSymbolUnits) + "," + Num(-j * kSymbolUnits) + ")\"";
                content += "/>";
            }
        }
    } else {
        content = drawing;
    }
    return SvgOver(g.box, k, content);
}

void QgisStyleBegin(std::ostream& out) {
    out << kXmlDeclaration << "<!DOCTYPE qgis_style>\n<qgis_style version=\"2\">\n"
           "  <symbols>\n";
}

void WriteQgisSymbol(std::ostream& out, const ExportEntry& e, const Palette& palette, double mmPerSymbol,
                     const ExportNaming& naming) {
    out << QgisSymbol(e, palette, mmPerSymbol, naming);
}

void QgisStyleEnd(std::ostream& out) {
    out << "  </symbols>\n  <colorramps/>\n  <textformats/>\n  <labelsettings/>\n  <legendpatchshapes/>\n"
           "  <symbols3d/>\n</qgis_style>\n";
}

std::string QgisStyleXml(const std::vector<ExportEntry>& entries, const Palette& palette, double mmPerSymbol,
                         const ExportNaming& naming) {
    std::ostringstream s;
    QgisStyleBegin(s);
    for (const ExportEntry& e : entries) WriteQgisSymbol(s, e, palette, mmPerSymbol, naming);
    QgisStyleEnd(s);
    return s.str();
}

std::vector<std::pair<int, int>> WrappedCopies(const orvane::StoredSymbol& sym) {
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    std::vector<std::pair<int, int>> copies;
    if (kind != ExportKind::Pattern && kind != ExportKind::Line) return {{0, 0}};
    const PointForm form = PointFormOf(sym);
    // Each item's own shifts, a rectangle of them; the rectangles are
    // summed on a grid over the whole drawing's (by their corners, so that
    // an item costs the same however far it reaches).
    const std::vector<DrawItem> all = ItemsOf(sym);
    const Box b = ItemsBox(all, form);
    if (IsEmpty(b)) return {{0, 0}};
    const auto [i0, i1] = ShiftsInto(b.x0, b.x1, kSymbolUnits);
    const auto [j0, j1] = kind == ExportKind::Pattern ? ShiftsInto(b.y0, b.y1, kSymbolUnits) : std::pair{0, 0};
    if (i1 < i0 || j1 < j0) return {{0, 0}};
    const size_t w = static_cast<size_t>(i1 - i0 + 2), h = static_cast<size_t>(j1 - j0 + 2);
    std::vector<int64_t> grid(w * h, 0);
    std::vector<DrawItem> one(1);
    for (const DrawItem& it : all) {
        one[0].header = it.header;
        one[0].points = it.points;
        const Box ib = ItemsBox(one, form);
        if (IsEmpty(ib)) continue;
        auto [a0, a1] = ShiftsInto(ib.x0, ib.x1, kSymbolUnits);
        auto [c0, c1] = kind == ExportKind::Pattern ? ShiftsInto(ib.y0, ib.y1, kSymbolUnits) : std::pair{0, 0};
        a0 = std::max(a0, i0), a1 = std::min(a1, i1), c0 = std::max(c0, j0), c1 = std::min(c1, j1);
        if (a1 < a0 || c1 < c0) continue;
        // (Structured bindings are copied: a lambda may not capture them before C++20's clang.)
        const int x0 = i0, y0 = j0;
        const auto at = [&](int i, int j) -> int64_t& {
            return grid[static_cast<size_t>(j - y0) * w + static_cast<size_t>(i - x0)];
        };
        at(a0, c0) += 1;
        at(a1 + 1, c0) -= 1;
        at(a0, c1 + 1) -= 1;
        at(a1 + 1, c1 + 1) += 1;
    }
    for (size_t j = 0; j < h; ++j)
        for (size_t i = 0; i < w; ++i) {
            int64_t& v = grid[j * w + i];
            if (i > 0) v += grid[j * w + i - 1];
            if (j > 0) v += grid[(j - 1) * w + i];
            if (i > 0 && j > 0) v -= grid[(j - 1) * w + i - 1];
        }
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            if ((i == 0 && j == 0) || grid[static_cast<size_t>(j - j0) * w + static_cast<size_t>(i - i0)] > 0)
                copies.emplace_back(i, j);
    if (copies.empty()) copies.emplace_back(0, 0);
    return copies;
}

uint64_t IdSize(int64_t id) { return id < 0 ? 0 - static_cast<uint64_t>(id) : static_cast<uint64_t>(id); }

int NameDigits(uint64_t largest) { return std::max(4, static_cast<int>(std::to_string(largest).size())); }

const char* ExportNameWord(ExportKind kind) {
    switch (kind) {
        case ExportKind::Point: return "points";
        case ExportKind::Pattern: return "patterns";
        case ExportKind::Line: return "lines";
        case ExportKind::Other: break;
    }
    return "other";
}

std::string ExportName(const ExportEntry& e, const ExportNaming& naming) {
    const int64_t id = e.sym->head.lID;
    std::string digits = std::to_string(id < 0 ? -id : id);
    if (static_cast<int>(digits.size()) < naming.digits)
        digits.insert(0, static_cast<size_t>(naming.digits) - digits.size(), '0');
    std::string name = naming.prefix.empty() ? std::string() : naming.prefix + "-";
    name += std::string(ExportNameWord(ExportKindOf(e.sym->head.wKind))) + "-" + (id < 0 ? "-" : "") + digits;
    if (!e.from.empty()) name += " (" + e.from + ")";
    return name;
}

std::string FromFile(const std::string& from) {
    // The last of the two: a file's name may hold either word.
    const size_t record = from.rfind(" record "), style = from.rfind(" style ");
    size_t at = std::string::npos;
    if (record != std::string::npos) at = record;
    if (style != std::string::npos && (at == std::string::npos || style > at)) at = style;
    return at == std::string::npos || at == 0 ? from : from.substr(0, at);
}

LinePart LinePartOf(const DrawItem& it) {
    const auto within = [](double x0, double x1) { return x0 >= 0 && x1 <= kSymbolUnits; };
    const std::vector<SYMPOINT>& p = it.points;
    switch (it.header.byKind) {
        case SYMITEM_POLYLINE: {
            if (p.empty()) return LinePart::None;
            bool dot = true;
            for (const SYMPOINT& q : p) dot = dot && q.x == p[0].x && q.y == p[0].y;
            // Marks at a repeat's far edge would start again on the line's
            // end: only those in [0, repeat) are QGIS's.
            if (dot) return p[0].x >= 0 && p[0].x < kSymbolUnits ? LinePart::Dot : LinePart::Drawn;
            if (p.size() != 2) return LinePart::Drawn;
            if (p[0].y == p[1].y) return LinePart::Run;
            const double dx = std::abs(p[1].x - p[0].x), dy = std::abs(p[1].y - p[0].y);
            const double x0 = std::min(p[0].x, p[1].x), x1 = std::max(p[0].x, p[1].x);
            return dx <= dy && within(x0, x1) && (x0 + x1) / 2 < kSymbolUnits ? LinePart::Hash : LinePart::Drawn;
        }
        case SYMITEM_CIRCLE:
        case SYMITEM_DISC: {
            if (p.size() < 2) return LinePart::None;
            const double r = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
            if (r <= 0) {
                if (it.header.byKind == SYMITEM_DISC) return LinePart::None;
                return p[0].x >= 0 && p[0].x < kSymbolUnits ? LinePart::Dot : LinePart::Drawn;
            }
            if (!within(p[0].x - r, p[0].x + r) || p[0].x >= kSymbolUnits) return LinePart::Drawn;
            return it.header.byKind == SYMITEM_CIRCLE ? LinePart::Ring : LinePart::Disc;
        }
        case SYMITEM_POLYGON:
        case SYMITEM_ARC: return p.empty() ? LinePart::None : LinePart::Drawn;
        default: return LinePart::None;
    }
}

const char* QgisLayerClassOf(LinePart part) {
    switch (part) {
        case LinePart::Run: return "SimpleLine";
        case LinePart::Hash: return "HashLine";
        case LinePart::Ring:
        case LinePart::Disc:
        case LinePart::Dot:
        case LinePart::Drawn: return "MarkerLine";
        case LinePart::None: break;
    }
    return "";
}

namespace {

struct XY {
    double x, y;
};

SYMPOINT ToPoint(XY p) {
    const auto c = [](double v) { return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); };
    return SYMPOINT{c(p.x), c(p.y)};
}

// The polyline cut to 0 <= x <= repeat: its pieces.
std::vector<std::vector<XY>> CutPolyline(const std::vector<XY>& line) {
    std::vector<std::vector<XY>> pieces;
    std::vector<XY> cur;
    const auto flush = [&] {
        if (!cur.empty()) pieces.push_back(std::move(cur));
        cur.clear();
    };
    if (line.size() == 1) {
        if (line[0].x >= 0 && line[0].x <= kSymbolUnits) pieces.push_back(line);
        return pieces;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const XY a = line[i], b = line[i + 1];
        // Where the segment lies within the strip, as parameters from a (0)
        // to b (1).
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x;
        bool in = true;
        if (dx == 0) {
            in = a.x >= 0 && a.x <= kSymbolUnits;
        } else {
            const double ta = -a.x / dx, tb = (kSymbolUnits - a.x) / dx;
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
        }
        if (!in || t0 > t1) {
            flush();
            continue;
        }
        const XY p0{a.x + t0 * dx, a.y + t0 * (b.y - a.y)}, p1{a.x + t1 * dx, a.y + t1 * (b.y - a.y)};
        if (cur.empty() || t0 > 0) {
            flush();
            cur.push_back(p0);
        }
        cur.push_back(p1);
        if (t1 < 1) flush();
    }
    flush();
    return pieces;
}

// One ring cut to 0 <= x <= repeat (Sutherland-Hodgman on the two edges).
std::vector<XY> CutRing(std::vector<XY> ring) {
    for (int side = 0; side < 2; ++side) {
        const auto inside = [&](XY p) { return side == 0 ? p.x >= 0 : p.x <= kSymbolUnits; };
        const double edge = side == 0 ? 0 : kSymbolUnits;
        std::vector<XY> out;
        for (size_t i = 0; i < ring.size(); ++i) {
            const XY a = ring[i], b = ring[(i + 1) % ring.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) {
                const double t = (edge - a.x) / (b.x - a.x);
                out.push_back(XY{edge, a.y + t * (b.y - a.y)});
            }
        }
        ring = std::move(out);
    }
    return ring;
}

// A circle (or an arc from a to e, anticlockwise) as a polyline of steps no
// longer than a 64th of the whole circle.
std::vector<XY> Flatten(const DrawItem& it) {
    const SYMPOINT c = it.points[0];
    const double r = std::hypot(it.points[1].x - c.x, it.points[1].y - c.y);
    double a0 = 0, sweep = 2 * 3.141592653589793;
    if (it.header.byKind == SYMITEM_ARC) {
        const SYMPOINT a = it.points[1], e = it.points[2];
        a0 = std::atan2(a.y - c.y, a.x - c.x);
        sweep = std::atan2(e.y - c.y, e.x - c.x) - a0;
        while (sweep < 0) sweep += 2 * 3.141592653589793;
    }
    const int steps = std::max(2, static_cast<int>(std::ceil(sweep / (2 * 3.141592653589793) * 64)));
    std::vector<XY> out;
    for (int i = 0; i <= steps; ++i) {
        const double t = a0 + sweep * i / steps;
        out.push_back(XY{c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return out;
}

}  // namespace

std::vector<DrawItem> CutToRepeat(const std::vector<DrawItem>& items) {
    std::vector<DrawItem> out;
    for (const DrawItem& it : items) {
        const Box b = ItemsBox({it}, PointForm::Bare);
        // The box without the stroke: where the geometry lies.
        const double half = it.header.byKind == SYMITEM_POLYGON || it.header.byKind == SYMITEM_DISC ? 0 : StrokeOf(it) / 2;
        const double lo = b.x0 + half, hi = b.x1 - half;
        const bool round = it.header.byKind == SYMITEM_CIRCLE || it.header.byKind == SYMITEM_DISC ||
                           it.header.byKind == SYMITEM_ARC;
        if (round && it.points.size() < (it.header.byKind == SYMITEM_ARC ? 3u : 2u)) continue;
        const auto [i0, i1] = ShiftsInto(lo, hi, kSymbolUnits);
        for (int i = std::min(i0, i1 + 1); i <= i1; ++i) {
            const double dx = i * kSymbolUnits;
            if (round && lo + dx >= 0 && hi + dx <= kSymbolUnits) {
                // Whole within the repeat: as it is, shifted.
                DrawItem d = it;
                for (SYMPOINT& p : d.points) p = ToPoint(XY{p.x + dx, static_cast<double>(p.y)});
                out.push_back(std::move(d));
                continue;
            }
            std::vector<XY> pts;
            if (round)
                pts = Flatten(it);
            else
                for (const SYMPOINT& p : it.points) pts.push_back(XY{static_cast<double>(p.x), static_cast<double>(p.y)});
            for (XY& p : pts) p.x += dx;
            DrawItem d;
            d.header = it.header;
            const auto add = [&](const std::vector<XY>& piece, uint8_t kind) {
                d.header.byKind = kind;
                d.points.clear();
                for (const XY& p : piece) d.points.push_back(ToPoint(p));
                d.header.nPointCount = static_cast<int16_t>(d.points.size());
                d.header.byPartCount = 1;
                out.push_back(d);
            };
            if (it.header.byKind == SYMITEM_POLYGON || it.header.byKind == SYMITEM_DISC) {
                const std::vector<XY> ring = CutRing(pts);
                if (ring.size() >= 3) add(ring, SYMITEM_POLYGON);
            } else {
                for (const auto& piece : CutPolyline(pts)) add(piece, SYMITEM_POLYLINE);
            }
        }
    }
    return out;
}

std::string WithQgisParameters(const std::string& svg, double* strokeWidth) {
    std::string out;
    out.reserve(svg.size() + svg.size() / 4);
    // The one stroke width, if there is one.
    std::string width;
    bool oneWidth = true;
    for (size_t at = svg.find(" stroke-width=\""); at != std::string::npos; at = svg.find(" stroke-width=\"", at + 1)) {
        const size_t v = at + 15, end = svg.find('"', v);
        const std::string w = svg.substr(v, end - v);
        if (width.empty()) width = w;
        oneWidth = oneWidth && w == width;
    }
    oneWidth = oneWidth && !width.empty();
    if (strokeWidth != nullptr) *strokeWidth = oneWidth ? std::strtod(width.c_str(), nullptr) : 0;
    for (size_t i = 0; i < svg.size();) {
        bool done = false;
        for (const char* attr : {" fill=\"#", " stroke=\"#", " stroke-width=\""}) {
            const size_t n = std::strlen(attr);
            if (svg.compare(i, n, attr) != 0) continue;
            const bool isWidth = std::strcmp(attr, " stroke-width=\"") == 0;
            if (isWidth && !oneWidth) break;
            const size_t v = i + n - (isWidth ? 0 : 1);
            out.append(svg, i, v - i);
            out += isWidth ? "param(outline-width) " : "param(fill) ";
            i = v;
            done = true;
            break;
        }
        if (!done) out += svg[i++];
    }
    return out;
}

std::string SymbolSld(const ExportEntry& e, const std::string& svgName, double mmPerSymbol, const ExportNaming& naming,
                      const Palette& palette) {
    const orvane::StoredSymbol& sym = *e.sym;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    const SymbolGeometry g = GeometryOf(sym, mmPerSymbol);
    // The layer it styles by the bare id, as the files are named; the rule by
    // the symbol's name.
    const std::string name = XmlText(std::to_string(sym.head.lID));
    const std::string ruleName = XmlText(ExportName(e, naming));
    const std::string graphic = "<se:ExternalGraphic><se:OnlineResource xlink:type=\"simple\" xlink:href=\"" +
                                XmlText(svgName) + "\"/><se:Format>image/svg+xml</se:Format></se:ExternalGraphic>";
    std::string symbolizer;
    switch (kind) {
        case ExportKind::Pattern:
            symbolizer = "<se:PolygonSymbolizer><se:Fill><se:GraphicFill><se:Graphic>" + graphic + "<se:Size>" +
                         Px(g.heightMM) + "</se:Size></se:Graphic></se:GraphicFill></se:Fill></se:PolygonSymbolizer>";
            break;
        case ExportKind::Line:
            symbolizer = SldRuns(sym, palette, mmPerSymbol);
            if (!symbolizer.empty()) break;
            // Size is the graphic's height; its width follows the SVG.
            symbolizer = "<se:LineSymbolizer><se:Stroke><se:GraphicStroke><se:Graphic>" + graphic + "<se:Size>" +
                         Px(g.heightMM) + "</se:Size></se:Graphic></se:GraphicStroke></se:Stroke></se:LineSymbolizer>";
            break;
        case ExportKind::Point:
        case ExportKind::Other:
            // DisplacementY down the screen, as QGIS and MapServer both read
            // it (docs/export.md), not up as SE's text has it.
            symbolizer = "<se:PointSymbolizer><se:Graphic>" + graphic + "<se:Size>" + Px(g.heightMM) +
                         "</se:Size><se:Displacement><se:DisplacementX>" + Px(g.offsetXMM) +
                         "</se:DisplacementX><se:DisplacementY>" + Px(g.offsetYMM) +
                         "</se:DisplacementY></se:Displacement></se:Graphic></se:PointSymbolizer>";
            break;
    }
    const std::string title = "markweave " + ExportName(e, naming);
    return std::string(kXmlDeclaration) +
           "<StyledLayerDescriptor version=\"1.1.0\" xmlns=\"http://www.opengis.net/sld\" "
           "xmlns:se=\"http://www.opengis.net/se\" xmlns:ogc=\"http://www.opengis.net/ogc\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://www.opengis.net/sld "
           "http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd\">\n"
           "  <NamedLayer>\n    <se:Name>" + name + "</se:Name>\n    <UserStyle>\n      <se:Name>" + name +
           "</se:Name>\n      <se:Description><se:Title>" + XmlText(title) +
           "</se:Title></se:Description>\n      <se:FeatureTypeStyle>\n        <se:Rule>\n          <se:Name>" +
           ruleName + "</se:Name>\n          " + symbolizer +
           "\n        </se:Rule>\n      </se:FeatureTypeStyle>\n    </UserStyle>\n  </NamedLayer>\n"
           "</StyledLayerDescriptor>\n";
}
