// markweave render: a library drawn as one self-contained HTML page (an
// inline SVG per symbol, in library order), or as one SVG file per symbol.
// With the index file and the old files of the migration, each new symbol
// stands beside a drawing of the old record it came from, and the records
// that were skipped are listed with their reasons. Old records are decoded
// and walked into items by the conversions' own code (OldRecords.h and the
// element walks), then drawn by the same rules as the new ones (Drawing.h).
#include "tools/markweave/Commands.h"

#include "converter/CommittedPair.h"
#include "linestyle/LineStyleItems.h"
#include "linestyle/LineStyleSkip.h"
#include "linestyle/LineStyleTransform.h"
#include "orvane/LibFile.h"
#include "platform/Files.h"
#include "subgraph/SubgraphItems.h"
#include "converter/Migration.h"
#include "tools/markweave/Drawing.h"
#include "tools/markweave/LibraryWalk.h"
#include "tools/markweave/OldRecords.h"
#include "tools/markweave/OldSources.h"
#include "tools/markweave/Outputs.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RenderOptions {
    std::string lib;
    std::string out;
    std::string svgDir;
    std::string index;
    std::string palette;
    OldFileOptions olds;
    bool force = false;
    bool quiet = false;    // no "wrote" line
    bool verbose = false;  // also a line for every file written and every symbol without its old record
    MaxWorkOption maxWork;
    SymbolSelection selection;
};

// Figure layout (CSS pixels): every figure has the same size, so the page
// lays out in a grid that a reader (or a pixel check) can follow.
constexpr int kFigureW = 344;
constexpr int kFigureH = 232;
// Point symbols: old and new side by side.
constexpr int kPointSide = 160;
// Patterns: old tile over new tile, and the new tile 3 x 3.
constexpr int kTileSide = 76;
constexpr int kTilingSide = 160;
// Line styles: the old sample line over the new one.
constexpr int kLineW = 328;
constexpr int kLineH = 76;
// Line styles: one old unit (the conversion's factor, 10000 new units) is
// one repeat; three repeats.
constexpr double kLineRepeat = kLineStyleFactor;
constexpr int kLineRepeats = 3;
// Patterns: one old pattern unit, as the conversion scales it.
constexpr double kPatternCell = subgraph::kPatternScale;

// Grows the shorter side of b so that it has the aspect w : h, centred.
Box Fit(Box b, double w, double h) {
    // A single point or a straight horizontal or vertical stroke has a side of length 0. It is
    // widened by 500 units each way first, because the ratio below divides by the height and a
    // flat box shows nothing.
    if (b.W() <= 0) b.x0 -= 500, b.x1 += 500;
    if (b.H() <= 0) b.y0 -= 500, b.y1 += 500;
    const double want = w / h;
    // Only one side grows, so nothing inside b is lost. For a 2000 x 1000 box and the aspect 1 : 1
    // the ratio 2 is not below 1, so the height grows by 2000 / 1 - 1000 = 1000, 500 above and 500
    // below.
    if (b.W() / b.H() < want) {
        const double grow = b.H() * want - b.W();
        b.x0 -= grow / 2, b.x1 += grow / 2;
    } else {
        const double grow = b.W() / want - b.H();
        b.y0 -= grow / 2, b.y1 += grow / 2;
    }
    return b;
}

// The margin is a share of the larger side and is the same on all four sides: a 2000 x 1000 box
// with f = 0.06 gains 120 units everywhere. The aspect changes by this, so callers pad before they
// call Fit.
Box Pad(Box b, double f) {
    const double m = std::max(b.W(), b.H()) * f;
    return Box{b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m};
}

// The smallest box that holds both b and the point; a point already inside leaves b unchanged.
Box Include(Box b, double x, double y) {
    return Box{std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
}

// What one drawing shows: the items, their point form, and the anchor.
struct Picture {
    std::vector<DrawItem> items;
    // How SvgItems and ItemsBox are to read the point lists of the items. Line styles use Bare and
    // the other kinds Terminated; the box and the drawing must be given the same form.
    PointForm form = PointForm::Terminated;
    double ax = 0, ay = 0;
};

// "point", "pattern", "line style", "other": the kind as a caption says it.
const char* KindWord(WalkKind k) {
    switch (k) {
        case WalkKind::Point: return "point";
        case WalkKind::Pattern: return "pattern";
        case WalkKind::Line: return "line style";
        case WalkKind::Other: break;
    }
    return "other";
}

// One SVG element: a box of the picture at (left, top) of size w x h, and its
// content. repeat: copies of the content shifted along x by dx (and, for a
// tiling, along y), through one definition.
std::string Svg(const std::string& cls, const std::string& defId, int left, int top, int w, int h, const Box& box,
                const std::string& content, int nx, int ny, double step, const std::string& once = "") {
    std::string s = XmlTag("svg")
                        .Plain("class", cls)
                        .Plain("xmlns", "http://www.w3.org/2000/svg")
                        .Plain("width", std::to_string(w))
                        .Plain("height", std::to_string(h))
                        .Plain("viewBox", ViewBox(box))
                        .Plain("style", "left:" + std::to_string(left) + "px;top:" + std::to_string(top) + "px")
                        .Open();
    if (nx == 1 && ny == 1) {
        s += content;
    } else {
        s += "<defs>" + XmlTag("g").Plain("id", defId).Open() + content + "</g></defs>";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                s += XmlTag("use")
                         .Plain("href", "#" + defId)
                         .Plain("transform", "translate(" + Num(i * step) + "," + Num(-j * step) + ")")
                         .Empty();
    }
    return s + once + "</svg>";
}

// The anchor follows the items so that it is painted over them. Pattern and line figures call
// SvgItems directly instead: patterns show no anchor, and line styles pass theirs as content that
// is not repeated.
std::string Content(const Picture& p, const Palette& pal, double anchorSize) {
    return SvgItems(p.items, p.form, pal) + SvgAnchor(p.ax, p.ay, anchorSize);
}

// A point symbol's box: its items and anchor, square, with a margin.
Box PointBox(const Picture& p) {
    // The anchor may lie outside the items, so it is taken into the box before the margin is
    // added. Fit comes last, because the slot is square and the padded box need not be.
    Box b = Include(ItemsBox(p.items, p.form), p.ax, p.ay);
    return Fit(Pad(b, 0.06), 1, 1);
}

Box LineBox(const Picture& p) {
    Box b = ItemsBox(p.items, p.form);
    // Makes room for all three repeats from x = 0 to 30000 and for 2500 units above and below the
    // axis, so thin styles share a scale. Items inside that range give 30000 x 5000; Pad adds 600
    // on each side for 31200 x 6200, and Fit raises the height to about 7229 for the 328 : 76
    // slot.
    b = Include(Include(b, 0, -2500), kLineRepeat * kLineRepeats, 2500);
    b.x0 = std::min(b.x0, 0.0);
    return Fit(Pad(b, 0.02), kLineW, kLineH);
}

// Where the old record's drawing would stand, for a symbol that has none:
// a labelled box of the drawing's size.
std::string NoOldRecord(int left, int top, int w, int h) {
    return "<div class=\"noold\" style=\"left:" + std::to_string(left) + "px;top:" + std::to_string(top) +
           "px;width:" + std::to_string(w) + "px;height:" + std::to_string(h) + "px\">no old record</div>";
}

// The drawings of one figure. noOld: old files were given, but none of their
// records is this symbol's (a box says so where its drawing would be).
std::string FigureDrawings(WalkKind kind, int n, const Picture* old, bool noOld, const Picture& now,
                           const Palette& pal) {
    const std::string id = std::to_string(n);
    std::string s;
    switch (kind) {
        case WalkKind::Point:
        case WalkKind::Other: {
            if (noOld) s += NoOldRecord(8, 8, kPointSide, kPointSide);
            if (old) s += Svg("old", "", 8, 8, kPointSide, kPointSide, PointBox(*old), Content(*old, pal, 400), 1, 1, 0);
            s += Svg("new", "", 16 + kPointSide, 8, kPointSide, kPointSide, PointBox(now), Content(now, pal, 400), 1, 1, 0);
            break;
        }
        case WalkKind::Pattern: {
            const Box cell{0, 0, kPatternCell, kPatternCell};
            const Box tiling{0, 0, 3 * kPatternCell, 3 * kPatternCell};
            if (noOld) s += NoOldRecord(8, 8, kTileSide, kTileSide);
            if (old) s += Svg("old", "", 8, 8, kTileSide, kTileSide, cell, SvgItems(old->items, old->form, pal), 1, 1, 0);
            s += Svg("new", "", 8, 16 + kTileSide, kTileSide, kTileSide, cell, SvgItems(now.items, now.form, pal), 1, 1, 0);
            s += Svg("tiling", "t" + id, 16 + kTileSide + 8, 8, kTilingSide, kTilingSide, tiling,
                     SvgItems(now.items, now.form, pal), 3, 3, kPatternCell);
            break;
        }
        case WalkKind::Line: {
            if (noOld) s += NoOldRecord(8, 8, kLineW, kLineH);
            if (old)
                s += Svg("old", "o" + id, 8, 8, kLineW, kLineH, LineBox(*old), SvgItems(old->items, old->form, pal),
                         kLineRepeats, 1, kLineRepeat, SvgAnchor(old->ax, old->ay, 300));
            s += Svg("new", "n" + id, 8, 16 + kLineH, kLineW, kLineH, LineBox(now), SvgItems(now.items, now.form, pal),
                     kLineRepeats, 1, kLineRepeat, SvgAnchor(now.ax, now.ay, 300));
            break;
        }
    }
    return s;
}

// A stored symbol as the library holds it.
Picture NewPicture(const orvane::StoredSymbol& sym) {
    Picture p;
    p.form = PointFormOf(sym);
    p.items = ItemsOf(sym);
    p.ax = sym.head.nAnchorX;
    p.ay = sym.head.nAnchorY;
    return p;
}

// The old record through the conversions' element walk into a drawing, with
// the transform `t` (point symbols and patterns) and the anchor that the
// conversion gives a symbol: where the old origin lands (OriginPoint) for a
// point symbol, (0, 0) for a pattern, the extent's middle for a line style.
Picture Walked(MW_INPUT_KIND kind, const OldRecord& r, const subgraph::Transform& t) {
    DrawingSink sink;
    Picture p;
    if (kind == MW_INPUT_LINES) {
        std::vector<SYMPOINT> buf(kLineStyleMaxAreaPoints);
        LineStyleExtent extent;
        int32_t nIgnored = 0, nEmpty = 0;
        EmitLineStyleItems(sink, r.lines, buf.data(), extent, nIgnored, nEmpty);
        p.form = PointForm::Bare;
        p.ay = extent.AnchorY();
    } else {
        const bool points = kind == MW_INPUT_POINTS;
        std::vector<SYMPOINT> buf;
        subgraph::EmitItems(sink, r.rec, t, !points, buf);
        if (points) {
            const SYMPOINT anchor = subgraph::OriginPoint(t);
            p.ax = anchor.x;
            p.ay = anchor.y;
        }
    }
    p.items = std::move(sink.items);
    return p;
}

// The old record in its own units: a point symbol keeps its origin where it
// was (only scaled, when its coordinates then still fit), patterns and line
// styles have fixed transforms.
Picture OldPicture(MW_INPUT_KIND kind, const OldRecord& r) {
    subgraph::Transform t = r.t;
    if (kind == MW_INPUT_POINTS) {
        const subgraph::Transform own{0.0, 0.0, r.t.s};
        if (subgraph::CheckRecord(r.rec, subgraph::FileKind::Points, own).fault == subgraph::Fault::None) t = own;
    }
    return Walked(kind, r, t);
}

// The old record converted again, as a conversion builds its symbol.
Picture ConvertedAgain(MW_INPUT_KIND kind, const OldRecord& r) { return Walked(kind, r, r.t); }

// Compares the item headers alone; PairMatches compares the points. Both sides must agree in each
// field, the reserved one included.
bool SameItem(const SYMBOLITEM& a, const SYMBOLITEM& b) {
    return a.byKind == b.byKind && a.byWidthFlag == b.byWidthFlag && a.byColorFlag == b.byColorFlag &&
           a.byPartCount == b.byPartCount && a.nWidth == b.nWidth && a.nPointCount == b.nPointCount &&
           a.lColor == b.lColor && a.lReserved == b.lReserved;
}

// True when the stored symbol is what its old record converts to: the same
// items, point for point, and the same anchor.
bool PairMatches(MW_INPUT_KIND kind, const OldRecord& r, const orvane::StoredSymbol& sym) {
    // The record is expected to be one that converts, which holds for records taken from Pairing.
    // The order of the items counts: the same items in another order do not match.
    const Picture again = ConvertedAgain(kind, r);
    if (again.ax != sym.head.nAnchorX || again.ay != sym.head.nAnchorY) return false;
    // Besides being an early answer, this keeps the loop below from indexing past the end of
    // sym.items. The test of the two point counts does the same for the inner loop.
    if (again.items.size() != sym.items.size()) return false;
    for (size_t i = 0; i < again.items.size(); ++i) {
        const DrawItem& a = again.items[i];
        const orvane::StoredItem& b = sym.items[i];
        if (!SameItem(a.header, b.header) || a.points.size() != b.points.size()) return false;
        for (size_t k = 0; k < a.points.size(); ++k)
            if (a.points[k].x != b.points[k].x || a.points[k].y != b.points[k].y) return false;
    }
    return true;
}

// The elements of the old record that yield no item, for its caption:
// "element 1 (type 42, unknown-type)", ...
std::string IgnoredText(MW_INPUT_KIND kind, const OldRecord& r) {
    // An empty result means that each element yielded something, and Page then leaves the note
    // out. The text is plain, so the caller escapes it with Html.
    std::vector<MW_ELEMENT_NOTE> notes;
    if (kind == MW_INPUT_LINES)
        NoteIgnoredElements(r.lines, notes);
    else
        subgraph::NoteIgnoredElements(r.rec, notes);
    std::string text;
    for (const MW_ELEMENT_NOTE& n : notes)
        text += (text.empty() ? "" : ", ") + std::string("element ") + std::to_string(n.nElement) + " (type " +
                std::to_string(n.nType) + ", " + MarkweaveElementWhyName(n.why) + ")";
    return text;
}

// "1 item", "4 items".
std::string Counted(size_t n, const char* one, const char* many) {
    // Only 1 takes the singular, so an empty symbol reads "0 items".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Style() {
    return std::string(
    "body{margin:0;background:#eceff1;font:13px/1.35 sans-serif;color:#222}"
    "header{min-height:200px;box-sizing:border-box;padding:10px 16px;background:#fff;"
    "border-bottom:1px solid #ccc}"
    "h1{font-size:18px;margin:0 0 6px}h2{font-size:15px}"
    ".swatch{display:inline-block;width:14px;height:14px;vertical-align:middle;border:1px solid #999;margin:0 2px 0 8px}"
    ".grid{display:flex;flex-wrap:wrap;margin:0;padding:0}"
    "figure{position:relative;width:") + std::to_string(kFigureW) + "px;height:" + std::to_string(kFigureH) +
    "px;margin:0;box-sizing:border-box;border:1px solid #d0d4d8;"
    "background:#f7f8f9;overflow:hidden}"
    "figure svg{position:absolute;background:#fff;outline:1px solid #c8ccd0}"
    // Three caption lines of one line each: a text longer than its line ends
    // in an ellipsis and is whole in the line's tooltip.
    "figcaption{position:absolute;left:8px;right:8px;top:176px;font-size:12px;overflow:hidden;height:52px}"
    "figcaption div{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    ".noold{position:absolute;box-sizing:border-box;border:1px dashed #9aa0a6;background:#fff;color:#5f6368;"
    "display:flex;align-items:center;justify-content:center}"
    ".skipped{padding:8px 16px}table{border-collapse:collapse;background:#fff}"
    "td,th{border:1px solid #ccc;padding:3px 6px;text-align:left;vertical-align:top}"
    "figure.mismatch{border:2px solid #d00000}.mismatch b.differs{color:#d00000}";
}

// One line of a figure's caption: `html` as shown, and `plain` (escaped
// already) whole in its tooltip.
std::string CaptionLine(const std::string& plain, const std::string& html) {
    std::string title;
    for (char c : plain)
        if (c != '"') title += c;
        else title += "&quot;";
    return "<div title=\"" + title + "\">" + html + "</div>";
}

// A page holds at most this many symbols: a library of more is drawn as an
// index page (-o) and pages of kPageSymbols symbols each beside it.
constexpr size_t kPageSymbols = 1000;
constexpr size_t kOnePageMost = 2000;

struct Run {
    Run(const RenderOptions& opts, std::ostream& errStream) : o(opts), err(errStream) {}
    const RenderOptions& o;
    std::ostream& err;
    Palette palette = Palette::Default();
    orvane::LibraryReader reader;
    std::vector<OldLibrary> olds;
    Pairing pairing;

    // Prints the message and hands back the exit code, so that callers can write return Fail(...).
    // The default 1 is for files and data; usage errors pass 2.
    int Fail(const std::string& m, int code = 1) {
        err << "markweave render: " << m << "\n";
        return code;
    }

    // Figures whose old record does not convert to the symbol beside it, and
    // those without an old record in the files given.
    size_t mismatches = 0;
    size_t unpaired = 0;
    size_t taken = 0;

    // One page of the split gallery: its file, the ids it holds and how
    // many of each kind.
    struct PageInfo {
        std::string path;
        int32_t firstId = 0, lastId = 0;
        size_t count = 0;
        size_t kinds[4] = {};
    };
    std::vector<PageInfo> pages;

    const OldSource* PairOf(const orvane::StoredSymbol& sym) const { return pairing.Of(sym); }

    bool Differs(const orvane::StoredSymbol& sym) const {
        const OldSource* src = PairOf(sym);
        return src != nullptr && !PairMatches(src->lib->kind, *src->rec, sym);
    }

    // The page's opening, up to its grid: the title, the counts, the scale
    // and the palette. `part`: a line under the title (the split pages').
    void Head(std::ostream& s, size_t count, const std::string& part, bool counts) const {
        s << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>markweave gallery: "
          << HtmlText(BaseName(o.lib)) << "</title><style>" << Style() << "</style></head><body>\n<header><h1>"
          << HtmlText(BaseName(o.lib)) << ": " << Counted(count, "symbol", "symbols");
        if (counts && mismatches > 0)
            s << ", <span class=\"mismatch\"><b class=\"differs\">" << mismatches
              << " that do not match their old record</b></span>";
        if (counts && unpaired > 0) s << ", " << unpaired << " without an old record in the files given";
        s << "</h1>" << part << "<p>Scale: 10000 symbol units are "
          << Num(10000 / kUnitsPerMM) << " mm (the larger side of a point symbol, one pattern cell, one repeat of a "
          << "line style); line widths are nWidth hundredths of a millimetre at that scale; y runs up. The "
          << "<span style=\"color:#00b0f0\">blue cross</span> is the anchor (beside an old record, its origin).";
        if (!olds.empty())
            s << " Each symbol shows the old record it came from on the left (or above) and the new symbol beside it;"
                 " a symbol that is not what its old record converts to is marked <b>does not match</b> (old files"
                 " given for the wrong kind, or from another migration).";
        s << "</p><p>Palette:";
        for (const auto& [n, rgb] : palette.colours)
            s << "<span class=\"swatch\" style=\"background:" << CssColour(rgb) << "\"></span>" << n;
        s << "<span class=\"swatch\" style=\"background:" << CssColour(kUnknownColour) << "\"></span>other</p></header>\n";
    }

    void Figure(std::ostream& s, const orvane::StoredSymbol& sym, size_t n) const {
        const WalkKind kind = WalkKindOf(sym.head.wKind);
        const Picture now = NewPicture(sym);
        const OldSource* src = PairOf(sym);
        std::unique_ptr<Picture> old;
        if (src != nullptr) old = std::make_unique<Picture>(OldPicture(src->lib->kind, *src->rec));
        const bool differs = src != nullptr && !PairMatches(src->lib->kind, *src->rec, sym);
        const std::string name(sym.head.szName, strnlen(sym.head.szName, sizeof sym.head.szName));
        // Anchors by new id ("#id-34"), unique in a library.
        const std::string anchor = "id-" + std::to_string(sym.head.lID);
        const bool noOld = !olds.empty() && !old;
        s << "<figure id=\"" << anchor << "\" data-id=\"" << sym.head.lID << "\" data-kind=\"" << KindWord(kind)
          << "\"" << (differs ? " class=\"mismatch\"" : "") << ">"
          << FigureDrawings(kind, static_cast<int>(n), old.get(), noOld, now, palette) << "<figcaption>";
        const std::string first = "id " + std::to_string(sym.head.lID) + " · " + KindWord(kind) + " · name \"" +
                                  HtmlText(name) + "\" · " + Counted(sym.items.size(), "item", "items");
        s << CaptionLine(first, "<b>id " + std::to_string(sym.head.lID) + "</b>" + first.substr(first.find(" · ")));
        if (old) {
            const OldRecord& r = *src->rec;
            const std::string from = "from " + HtmlText(BaseName(src->lib->path)) + " " + RecordName(*src->lib, r) +
                                     " (old, " + (kind == WalkKind::Point || kind == WalkKind::Other ? "left" : "above") +
                                     ")";
            s << CaptionLine(from, from);
            const std::string ignored = IgnoredText(src->lib->kind, r);
            std::string plain, third;
            if (differs) {
                plain = "does not match its old record";
                third = "<span class=\"verdict\"><b class=\"differs\">does not match</b> its old record</span>";
            }
            if (!ignored.empty()) {
                plain += (plain.empty() ? "" : "; ") + std::string("ignored: ") + HtmlText(ignored);
                third += (third.empty() ? "" : "; ") + std::string("<span class=\"ignored\">ignored: ") +
                         HtmlText(ignored) + "</span>";
            }
            if (!third.empty()) s << CaptionLine(plain, third);
        } else if (noOld) {
            s << CaptionLine("no old record in the files given",
                             "<span class=\"verdict\">no old record in the files given</span>");
        }
        s << "</figcaption></figure>\n";
    }

    void Skipped(std::ostream& s) const {
        if (olds.empty()) return;
        s << "<section class=\"skipped\"><h2>Records that were not converted</h2><table><tr><th>file</th>"
             "<th>record</th><th>code</th><th>why</th></tr>\n";
        size_t n = 0;
        for (const OldLibrary& lib : olds) {
            for (const OldStyle& st : lib.styles)
                if (st.skip.code != MW_SKIP_NONE)
                    s << "<tr class=\"skip\"><td>" << HtmlText(BaseName(lib.path)) << "</td><td>style " << st.nStyle
                      << "</td><td>" << MarkweaveSkipCode(st.skip.code) << "</td><td>"
                      << MarkweaveSkipTitle(st.skip.code) << "</td></tr>\n", ++n;
            for (const OldRecord& r : lib.records)
                if (!r.Converts())
                    s << "<tr class=\"skip\"><td>" << HtmlText(BaseName(lib.path)) << "</td><td>" << RecordName(lib, r)
                      << "</td><td>" << MarkweaveSkipCode(r.skip.code) << "</td><td>" << HtmlText(r.text)
                      << "</td></tr>\n", ++n;
        }
        for (const RefusedSource& f : pairing.refused)
            s << "<tr class=\"refused\"><td>" << HtmlText(BaseName(f.source.lib->path)) << "</td><td>"
              << RecordName(*f.source.lib, *f.source.rec) << "</td><td>refused</td><td>the library refused it: "
              << "its new id " << f.id << " is held by an earlier symbol</td></tr>\n", ++n;
        if (n == 0) s << "<tr><td colspan=\"4\">none</td></tr>\n";
        s << "</table></section>\n";
    }

    // The path of page k (from 1): -o's with "-k" before its extension.
    std::string PagePath(size_t k) const {
        const size_t slash = o.out.find_last_of("/\\");
        const size_t dot = o.out.rfind('.');
        const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
        return (ext ? o.out.substr(0, dot) : o.out) + "-" + std::to_string(k) + (ext ? o.out.substr(dot) : ".html");
    }

    // The index page of a split gallery: the counts, one line per page (its
    // link, its ids, its kinds), and the records that were not converted.
    void IndexPage(std::ostream& s) const {
        Head(s, taken, "", true);
        s << "<section class=\"pages\"><h2>Pages</h2><table><tr><th>page</th><th>ids</th><th>symbols</th>"
             "<th>points</th><th>patterns</th><th>line styles</th><th>other</th></tr>\n";
        for (size_t k = 0; k < pages.size(); ++k) {
            const PageInfo& p = pages[k];
            s << "<tr><td><a href=\"" << HtmlText(BaseName(p.path)) << "\">" << HtmlText(BaseName(p.path)) << "</a></td><td>"
              << p.firstId << " – " << p.lastId << "</td><td>" << p.count << "</td>";
            for (size_t kind : p.kinds) s << "<td>" << kind << "</td>";
            s << "</tr>\n";
        }
        s << "</table></section>\n";
        Skipped(s);
        s << "</body></html>\n";
    }

    // A page's line under the title: which page of how many, and the links
    // to the index and its neighbours.
    std::string PageLine(size_t k) const {
        std::string line = "<p class=\"pagenav\">page " + std::to_string(k + 1) + " of " + std::to_string(pages.size()) +
                           " · <a href=\"" + HtmlText(BaseName(o.out)) + "\">index</a>";
        if (k > 0) line += " · <a href=\"" + HtmlText(BaseName(PagePath(k))) + "\">previous</a>";
        if (k + 1 < pages.size()) line += " · <a href=\"" + HtmlText(BaseName(PagePath(k + 2))) + "\">next</a>";
        return line + "</p>";
    }
    // One standalone SVG of a symbol, sized in millimetres at the page's scale.
    std::string SymbolSvg(const orvane::StoredSymbol& sym) const {
        const Picture p = NewPicture(sym);
        Box box;
        switch (WalkKindOf(sym.head.wKind)) {
            case WalkKind::Pattern: box = Box{0, 0, kPatternCell, kPatternCell}; break;
            case WalkKind::Line: {
                box = ItemsBox(p.items, p.form);
                box = Include(Include(box, 0, -1000), kLineRepeat, 1000);
                break;
            }
            default: box = Include(ItemsBox(p.items, p.form), p.ax, p.ay); break;
        }
        if (box.W() <= 0) box.x1 = box.x0 + 1;
        if (box.H() <= 0) box.y1 = box.y0 + 1;
        std::ostringstream s;
        s << kXmlDeclaration << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
          << Num(box.W() / kUnitsPerMM) << "mm\" height=\"" << Num(box.H() / kUnitsPerMM) << "mm\" viewBox=\""
          << ViewBox(box) << "\">\n<!-- markweave symbol " << sym.head.lID << " (" << KindWord(WalkKindOf(sym.head.wKind))
          << "); anchor " << sym.head.nAnchorX << "," << sym.head.nAnchorY << " -->\n"
          << SvgItems(p.items, p.form, palette) << "\n</svg>\n";
        return s.str();
    }

    static bool WriteText(const std::string& path, const std::string& text, std::string& error, bool clear = true) {
        const std::string why = WriteReplacing(path, text, clear);
        if (why.empty()) return true;
        error = "cannot write " + path + ": " + why;
        return false;
    }

    // Before anything is written: no output is one of the files read, and
    // each is a plain file or new, replaced only with --force.
    // --svg's files are named by `svgIds`; those that are links go to `links`.
    int CheckOutputs(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                     const std::vector<std::string>& outputs, const std::vector<int32_t>& svgIds,
                     std::vector<std::string>& links, const char* what) {
        std::vector<std::pair<std::string, std::string>> reads = {{"LIB", o.lib}};
        if (!o.index.empty()) reads.emplace_back("--index", o.index);
        if (!o.palette.empty()) reads.emplace_back("--palette", o.palette);
        for (const auto& [kind, path] : inputs) reads.emplace_back(OptionOf(kind), path);
        std::vector<mwfs::FileKey> readKeys;
        for (const auto& r : reads) readKeys.push_back(mwfs::KeyOf(r.second));
        for (size_t k = 0; k < outputs.size() + svgIds.size(); ++k) {
            const std::string path = k < outputs.size() ? outputs[k] : SvgPath(svgIds[k - outputs.size()]);
            if (k >= outputs.size() && IsLinkOutput(path)) links.push_back(path);
            const mwfs::FileKey key = mwfs::KeyOf(path);
            for (size_t i = 0; i < reads.size(); ++i)
                if (mwfs::SameFile(key, readKeys[i]) || path == reads[i].second)
                    return Fail(path + " is the same file as " + reads[i].first + " " + reads[i].second +
                                    "; nothing was written",
                                2);
            const std::string why = WhyNotAnOutput(k == 0 && !o.out.empty() ? "-o" : what, path, key, o.force);
            if (!why.empty()) return Fail(why, 2);
        }
        return 0;
    }

    std::string SvgPath(int32_t id) const { return o.svgDir + "/" + std::to_string(id) + ".svg"; }
    std::string SvgPath(const orvane::StoredSymbol& sym) const { return SvgPath(sym.head.lID); }

    // A status line: standard error, unless --quiet.
    void Status(const std::string& line) const {
        if (!o.quiet) err << "markweave render: " << line << "\n";
    }

    int Go(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs) {
        if (o.out.empty() == o.svgDir.empty()) return Fail("give one of -o FILE (the page) and --svg DIR", 2);
        if (!inputs.empty() && o.index.empty())
            return Fail("old files need --index, which pairs them with the library's symbols", 2);
        std::string error;
        if (!o.palette.empty() && !LoadPalette(o.palette, palette, error))
            return Fail("palette " + o.palette + ": " + error);
        // With an index file, the library is opened as one of a committed pair (below).
        if (o.index.empty() && !reader.Open(o.lib, error)) return Fail(o.lib + ": " + error);
        if (!o.svgDir.empty()) {
            const mwfs::FileKind folder = mwfs::KindOf(o.svgDir);
            if (folder != mwfs::FileKind::Folder)
                return Fail("--svg " + o.svgDir + " is not a folder (" + mwfs::KindNoun(folder) +
                                "); nothing was written",
                            2);
        }
        if (!o.index.empty()) {
            // The library again with its index file, as a pair that no
            // migration is replacing.
            std::vector<IndexLine> lines;
            const mwfs::Status pair =
                mwcommit::ReadCommittedPairHeld(o.lib, o.index, [&](mwfs::File& file) -> std::string {
                    std::string why;
                    lines.clear();
                    if (!reader.Open(std::move(file), why)) return o.lib + ": " + why;
                    if (!ReadIndex(o.index, lines, why)) return why;
                    return {};
                });
            if (!pair) return Fail(pair.Reason());
            if (!DecodeOldFiles(inputs, o.maxWork.Limit(), olds, error)) return Fail(error);
            pairing = PairWithIndex(olds, lines);
        }
        // A first walk: what is taken, its pages, what does not match, and
        // the work of drawing it, before anything is written.
        const bool page = !o.out.empty();
        orvane::StoredSymbol sym;
        uint64_t work = 0;
        std::vector<std::string> outputs;
        std::vector<int32_t> svgIds;  // --svg's files, named by id
        if (page) outputs.push_back(o.out);
        while (reader.Next(sym, error)) {
            if (!o.selection.Takes(sym)) continue;
            ++taken;
            // A page draws a pattern twice: its tile and the tiling's one
            // definition.
            work += ItemsWork(sym) * (page && WalkKindOf(sym.head.wKind) == WalkKind::Pattern ? 2 : 1);
            if (!page) {
                svgIds.push_back(sym.head.lID);
                continue;
            }
            if (!olds.empty() && PairOf(sym) == nullptr) ++unpaired;
            if (Differs(sym)) ++mismatches;
            if ((taken - 1) % kPageSymbols == 0) pages.push_back(PageInfo{});
            PageInfo& p = pages.back();
            if (p.count == 0 || sym.head.lID < p.firstId) p.firstId = sym.head.lID;
            if (p.count == 0 || sym.head.lID > p.lastId) p.lastId = sym.head.lID;
            ++p.count;
            ++p.kinds[static_cast<int>(WalkKindOf(sym.head.wKind))];
        }
        if (!error.empty()) return Fail(o.lib + ": " + error);
        if (const std::string why = DrawingTooLarge(work, reader.FileBytes(), o.maxWork.value, "drawing"); !why.empty())
            return Fail(why);
        const bool split = page && taken > kOnePageMost;
        if (split)
            for (size_t k = 0; k < pages.size(); ++k) outputs.push_back(pages[k].path = PagePath(k + 1));
        else
            pages.clear();
        std::vector<std::string> links;
        if (const int code = CheckOutputs(inputs, outputs, svgIds, links, page ? "the page" : "the SVG file"); code != 0)
            return code;
        // What killed runs left for these files goes with one look at the
        // folder, not one for each file.
        std::sort(svgIds.begin(), svgIds.end());
        const std::string cleared =
            page ? ClearLeftBehindOf(outputs)
                 : ClearLeftBehindIn(
                       o.svgDir, [&svgIds](const std::string& name) { return NamedById(name, svgIds, ".svg"); }, links);
        if (!cleared.empty())
            return Fail("cannot write into the folder of " +
                        (page ? outputs.front() : svgIds.empty() ? o.svgDir : SvgPath(svgIds.front())) + ": " + cleared);
        outputs = {};
        svgIds = {};
        Progress progress(err, "markweave render", taken, ShowsProgress(err, o.quiet));
        reader.Rewind();
        if (!page) {
            size_t written = 0;
            while (reader.Next(sym, error)) {
                if (!o.selection.Takes(sym)) continue;
                if (!WriteText(SvgPath(sym), SymbolSvg(sym), error, false)) {
                    progress.Done();
                    return Fail(error);
                }
                ++written;
                progress.Step();
                if (o.verbose) {
                    progress.Done();
                    Status("wrote " + SvgPath(sym));
                }
            }
            progress.Done();
            if (!error.empty()) return Fail(o.lib + ": " + error);
            Status("wrote " + std::to_string(written) + " SVG files to " + o.svgDir);
            return 0;
        }
        // The pages, one after the other, each streamed into its file.
        const size_t files = split ? pages.size() : 1;
        for (size_t k = 0; k < files; ++k) {
            const std::string path = split ? pages[k].path : o.out;
            AtomicStream file;
            if (const std::string why = file.Begin(path, false); !why.empty()) {
                progress.Done();
                return Fail("cannot write " + path + ": " + why);
            }
            std::ostream& s = file.Stream();
            const size_t count = split ? pages[k].count : taken;
            Head(s, count, split ? PageLine(k) : std::string(), !split);
            s << "<div class=\"grid\">\n";
            for (size_t n = 0; n < count && reader.Next(sym, error);) {
                if (!o.selection.Takes(sym)) continue;
                Figure(s, sym, n++);
                progress.Step();
            }
            if (!error.empty()) {
                progress.Done();
                return Fail(o.lib + ": " + error);
            }
            s << "</div>\n";
            if (!split) Skipped(s);
            s << "</body></html>\n";
            if (const std::string why = file.Commit(); !why.empty()) {
                progress.Done();
                return Fail("cannot write " + path + ": " + why);
            }
        }
        progress.Done();
        if (split) {
            AtomicStream file;
            std::string why = file.Begin(o.out, false);
            if (why.empty()) {
                IndexPage(file.Stream());
                why = file.Commit();
            }
            if (!why.empty()) return Fail("cannot write " + o.out + ": " + why);
            Status("wrote the gallery of " + std::to_string(taken) + " symbols to " + o.out + " and " +
                   std::to_string(pages.size()) + " pages beside it (" + BaseName(pages.front().path) + " to " +
                   BaseName(pages.back().path) + ")");
        } else {
            Status("wrote the gallery of " + std::to_string(taken) + " symbols to " + o.out);
        }
        if (mismatches > 0)
            return Fail(std::to_string(mismatches) + " of the symbols are not what their old records convert to "
                        "(old files given for the wrong kind, or from another migration?); the page marks them "
                        "\"does not match\"");
        return 0;
    }
};

}  // namespace

void AddRenderCommand(CLI::App& app, std::ostream& /*out*/, std::ostream& err, CommandAction& action) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* cmd = AddCommand(app, "render", "Draw a symbol library as one HTML page, or as one SVG file per symbol");
    cmd->footer("With --index and the old files given as to convert, each symbol stands beside the old record it\n"
                "came from, and skipped records are listed with their reasons (docs/gallery.md).\n"
                "--kinds and --ids take some of the symbols. A page of more than 2000 symbols is split: -o FILE\n"
                "is then an index page, and FILE-1.html, FILE-2.html, ... hold 1000 symbols each.\n"
                "An existing page or SVG file is replaced only with --force; none is one of the files read.\n"
                "Each old record is converted again and compared with the symbol beside it; a pair that differs is\n"
                "marked \"does not match\" on the page.\n"
                "Exit status: 0 written; 1 a file cannot be read or written, an old file declares more work than\n"
                "the limit (--max-work), or so does the drawing of the symbols taken, the palette is bad, or a pair\n"
                "does not match (the page is written);\n"
                "2 usage error.\n"
                "What was written is said on standard error (-q: nothing but errors).");
    AddLibraryArgument(*cmd, o->lib);
    cmd->add_option("-o,--out", o->out, "The HTML page to write")->type_name("PATH");
    cmd->add_option("--svg", o->svgDir, "Write one SVG per symbol (named by id) into this folder instead")
        ->type_name("DIR");
    AddIndexOption(*cmd, o->index);
    AddPaletteOption(*cmd, o->palette);
    cmd->add_flag("--force", o->force, "Replace an existing page or SVG files");
    cmd->add_flag("-q,--quiet", o->quiet, "Print errors only");
    cmd->add_flag("-v,--verbose", o->verbose, "Also name every SVG file written");
    AddSelectionOptions(*cmd, o->selection, "drawn");
    AddOldFileOptions(*cmd, o->olds, kMigrationPointsHelp);
    AddMaxWorkOption(*cmd, o->maxWork, kDrawingMaxWorkHelp);
    SetAction(*cmd, action, [cmd, o, &err] {
        const auto inputs = o->olds.InCommandLineOrder(*cmd);
        if (const std::string why = o->maxWork.Read(); !why.empty()) return UsageError(err, *cmd, why);
        if (const std::string why = o->selection.Read(); !why.empty()) return UsageError(err, *cmd, why);
        Run run(*o, err);
        return run.Go(inputs);
    });
}
