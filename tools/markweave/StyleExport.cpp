// Symbols as QGIS style XML and SE 1.1 SLD: the boxes, the SVG documents
// over them, and the two writers. The property names and forms are those
// QGIS writes itself (<prop k v>, "r,g,b,a" colours, "x,y" offsets, MM
// units), which QGIS 3.22 and later read.
#include "tools/markweave/StyleExport.h"

#include "converter/SymRecords.h"
#include "tools/markweave/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

PointForm FormOf(const orvane::StoredSymbol& sym) {
    return ExportKindOf(sym.head.wKind) == ExportKind::Line ? PointForm::Bare : PointForm::Terminated;
}

bool IsEmpty(const Box& b) { return b.W() <= 0 && b.H() <= 0; }

// "r,g,b,a" as QGIS encodes a colour.
std::string QgisColour(uint32_t rgb) {
    return std::to_string((rgb >> 16) & 0xFF) + "," + std::to_string((rgb >> 8) & 0xFF) + "," +
           std::to_string(rgb & 0xFF) + ",255";
}

// The colour a consumer shows for the symbol as a whole: its first item's.
uint32_t MainColour(const orvane::StoredSymbol& sym, const Palette& palette) {
    return sym.items.empty() ? 0x000000 : palette.Of(sym.items.front().header.lColor);
}

// The whole shifts n (in steps of `cell`) that bring some of [lo, hi] into
// the open range (0, cell).
std::pair<int, int> ShiftsInto(double lo, double hi, double cell) {
    return {static_cast<int>(std::floor(-hi / cell)) + 1, static_cast<int>(std::ceil((cell - lo) / cell)) - 1};
}

std::string SymbolName(const orvane::StoredSymbol& sym) { return std::to_string(sym.head.lID); }

// A tag for QGIS, which splits the tags attribute at commas.
std::string Tag(std::string s) {
    std::replace(s.begin(), s.end(), ',', ';');
    return s;
}

class Props {
public:
    explicit Props(std::string indent) : m_indent(std::move(indent)) {}
    Props& operator()(const char* k, const std::string& v) {
        m_text += m_indent + "<prop k=\"" + k + "\" v=\"" + XmlText(v) + "\"/>\n";
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_indent;
    std::string m_text;
};

constexpr const char* kNoUnitScale = "3x:0,0,0,0,0,0";

std::string SymbolOpen(const char* type, const std::string& name, const std::string& indent, const std::string& tags) {
    std::string s = indent + "<symbol type=\"" + type + "\" name=\"" + XmlText(name) +
                    "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\"";
    if (!tags.empty()) s += " tags=\"" + XmlText(tags) + "\" favorite=\"0\"";
    return s + ">\n";
}

std::string LayerOpen(const char* cls, const std::string& indent) {
    return indent + "<layer class=\"" + cls + "\" enabled=\"1\" pass=\"0\" locked=\"0\">\n";
}

// One SvgMarker layer drawing `svg`, `sizeMM` wide, moved by the offset.
std::string SvgMarkerLayer(const std::string& svg, double sizeMM, double dx, double dy, uint32_t colour,
                           const std::string& indent) {
    Props p(indent + "  ");
    p("angle", "0")("color", QgisColour(colour))("fixedAspectRatio", "0")("horizontal_anchor_point", "1")(
        "name", "base64:" + Base64(svg))("offset", Decimal(dx) + "," + Decimal(dy))("offset_map_unit_scale", kNoUnitScale)(
        "offset_unit", "MM")("outline_color", "35,35,35,255")("outline_width", "0")(
        "outline_width_map_unit_scale", kNoUnitScale)("outline_width_unit", "MM")("scale_method", "diameter")(
        "size", Decimal(sizeMM))("size_map_unit_scale", kNoUnitScale)("size_unit", "MM")("vertical_anchor_point", "1");
    return LayerOpen("SvgMarker", indent) + p.Text() + indent + "</layer>\n";
}

std::string QgisSymbol(const ExportEntry& e, const Palette& palette, double mmPerSymbol) {
    const orvane::StoredSymbol& sym = *e.sym;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    const SymbolGeometry g = GeometryOf(sym, mmPerSymbol);
    const std::string svg = ExportSvg(sym, g, palette);
    const std::string name = SymbolName(sym);
    const uint32_t colour = MainColour(sym, palette);
    std::string tags = ExportKindWord(kind);
    if (!e.from.empty()) tags += "," + Tag("from " + e.from);
    const std::string in = "    ", layer = "      ";
    std::string s;
    switch (kind) {
        case ExportKind::Line: {
            Props p(layer + "  ");
            p("average_angle_length", "4")("average_angle_map_unit_scale", kNoUnitScale)("average_angle_unit", "MM")(
                "interval", Decimal(g.intervalMM))("interval_map_unit_scale", kNoUnitScale)("interval_unit", "MM")(
                "offset", "0")("offset_along_line", Decimal(g.firstMM))(
                "offset_along_line_map_unit_scale", kNoUnitScale)("offset_along_line_unit", "MM")(
                "offset_map_unit_scale", kNoUnitScale)("offset_unit", "MM")("placement", "interval")(
                "ring_filter", "0")("rotate", "1");
            s += SymbolOpen("line", name, in, tags) + LayerOpen("MarkerLine", layer) + p.Text();
            s += SymbolOpen("marker", "@" + name + "@0", layer + "  ", "");
            s += SvgMarkerLayer(svg, g.widthMM, 0, 0, colour, layer + "    ");
            s += layer + "  </symbol>\n" + layer + "</layer>\n";
            break;
        }
        case ExportKind::Pattern: {
            Props p(layer + "  ");
            p("angle", "0")("color", QgisColour(colour))("outline_color", "35,35,35,255")("outline_width", "0")(
                "outline_width_unit", "MM")("pattern_width_map_unit_scale", kNoUnitScale)("pattern_width_unit", "MM")(
                "svgFile", "base64:" + Base64(svg))("svg_fill_color", QgisColour(colour))(
                "svg_outline_color", "35,35,35,255")("svg_outline_width", "0")(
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
                 SvgMarkerLayer(svg, g.widthMM, g.offsetXMM, g.offsetYMM, colour, layer);
            break;
    }
    return s + in + "</symbol>\n";
}

std::string Px(double mm) { return Decimal(mm / kSldPixelMM); }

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
    return "other";
}

std::vector<DrawItem> ItemsOf(const orvane::StoredSymbol& sym) {
    std::vector<DrawItem> items;
    items.reserve(sym.items.size());
    for (const orvane::StoredItem& it : sym.items) items.push_back(DrawItem{it.header, it.points});
    return items;
}

SymbolGeometry GeometryOf(const orvane::StoredSymbol& sym, double mmPerSymbol) {
    const double k = mmPerSymbol / kSymbolUnits;
    const Box items = ItemsBox(ItemsOf(sym), FormOf(sym));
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
    const PointForm form = FormOf(sym);
    const std::string drawing = SvgItems(items, form, palette);
    std::string content;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    if (kind == ExportKind::Pattern || kind == ExportKind::Line) {
        // What lies beyond the cell (or the repeat) belongs to the next one:
        // drawn shifted into this one, the tiles join. The drawing is
        // written once; each copy is a reference to it.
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
    // Width and height in CSS pixels (96 an inch, so the size in mm that a
    // browser shows): MapServer reads no "mm" and draws such an SVG wrongly
    // scaled. The viewBox begins at 0, 0, the drawing moved there.
    const double px = 96.0 / 25.4;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           Decimal(g.widthMM * px) + "\" height=\"" + Decimal(g.heightMM * px) + "\" viewBox=\"0 0 " + Num(g.box.W()) + " " +
           Num(g.box.H()) + "\">\n<g transform=\"translate(" + Num(-g.box.x0) + "," + Num(g.box.y1) + ")\">" + content +
           "</g>\n</svg>\n";
}

void QgisStyleBegin(std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qgis_style>\n<qgis_style version=\"2\">\n"
           "  <symbols>\n";
}

void WriteQgisSymbol(std::ostream& out, const ExportEntry& e, const Palette& palette, double mmPerSymbol) {
    out << QgisSymbol(e, palette, mmPerSymbol);
}

void QgisStyleEnd(std::ostream& out) {
    out << "  </symbols>\n  <colorramps/>\n  <textformats/>\n  <labelsettings/>\n  <legendpatchshapes/>\n"
           "  <symbols3d/>\n</qgis_style>\n";
}

std::string QgisStyleXml(const std::vector<ExportEntry>& entries, const Palette& palette, double mmPerSymbol) {
    std::ostringstream s;
    QgisStyleBegin(s);
    for (const ExportEntry& e : entries) WriteQgisSymbol(s, e, palette, mmPerSymbol);
    QgisStyleEnd(s);
    return s.str();
}

std::vector<std::pair<int, int>> WrappedCopies(const orvane::StoredSymbol& sym) {
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    std::vector<std::pair<int, int>> copies;
    if (kind != ExportKind::Pattern && kind != ExportKind::Line) return {{0, 0}};
    const PointForm form = FormOf(sym);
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

std::string SymbolSld(const ExportEntry& e, const std::string& svgName, double mmPerSymbol) {
    const orvane::StoredSymbol& sym = *e.sym;
    const ExportKind kind = ExportKindOf(sym.head.wKind);
    const SymbolGeometry g = GeometryOf(sym, mmPerSymbol);
    const std::string name = XmlText(SymbolName(sym));
    const std::string graphic = "<se:ExternalGraphic><se:OnlineResource xlink:type=\"simple\" xlink:href=\"" +
                                XmlText(svgName) + "\"/><se:Format>image/svg+xml</se:Format></se:ExternalGraphic>";
    std::string symbolizer;
    switch (kind) {
        case ExportKind::Pattern:
            symbolizer = "<se:PolygonSymbolizer><se:Fill><se:GraphicFill><se:Graphic>" + graphic + "<se:Size>" +
                         Px(g.heightMM) + "</se:Size></se:Graphic></se:GraphicFill></se:Fill></se:PolygonSymbolizer>";
            break;
        case ExportKind::Line:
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
    std::string title = std::string("markweave ") + ExportKindWord(kind) + " " + SymbolName(sym);
    if (!e.from.empty()) title += ", from " + e.from;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<StyledLayerDescriptor version=\"1.1.0\" xmlns=\"http://www.opengis.net/sld\" "
           "xmlns:se=\"http://www.opengis.net/se\" xmlns:ogc=\"http://www.opengis.net/ogc\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://www.opengis.net/sld "
           "http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd\">\n"
           "  <NamedLayer>\n    <se:Name>" + name + "</se:Name>\n    <UserStyle>\n      <se:Name>" + name +
           "</se:Name>\n      <se:Description><se:Title>" + XmlText(title) +
           "</se:Title></se:Description>\n      <se:FeatureTypeStyle>\n        <se:Rule>\n          <se:Name>" +
           name + "</se:Name>\n          " + symbolizer +
           "\n        </se:Rule>\n      </se:FeatureTypeStyle>\n    </UserStyle>\n  </NamedLayer>\n"
           "</StyledLayerDescriptor>\n";
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string XmlText(const std::string& s) {
    std::string o;
    o.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceAt(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Not XML characters: controls other than tab, newline and return,
        // and U+FFFE, U+FFFF.
        const bool control = n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool nonchar = n == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                             static_cast<unsigned char>(s[i + 2]) >= 0xBE;
        if (n == 0 || control || nonchar) {
            o += "\xEF\xBF\xBD";
            i += n == 0 ? 1 : n;
            continue;
        }
        switch (s[i]) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case '\'': o += "&apos;"; break;
            default: o.append(s, i, n);
        }
        i += n;
    }
    return o;
}

std::string Decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}
