// export: where each kind of symbol's drawing goes (the box, the anchor's
// offset, a line style's interval, a pattern's tile), what the QGIS style
// file and the SLD carry, and the command's usage and output rules. The real
// consumers load the files in tests/qgis_check.py.
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"

#include "kit/SymRecords.h"
#include "tools/markweave/StyleExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

orvane::StoredItem Item(uint8_t kind, int16_t width, int32_t colour, std::vector<SYMPOINT> points) {
    orvane::StoredItem it{};
    it.header.byKind = kind;
    it.header.nWidth = width;
    it.header.lColor = colour;
    it.header.nPointCount = static_cast<int16_t>(points.size());
    it.points = std::move(points);
    return it;
}

orvane::StoredSymbol Symbol(uint16_t wKind, int32_t id, int16_t ax, int16_t ay, std::vector<orvane::StoredItem> items) {
    orvane::StoredSymbol s{};
    s.head.wKind = wKind;
    s.head.lID = id;
    std::snprintf(s.head.szName, sizeof s.head.szName, "%d", static_cast<int>(id));
    s.head.nAnchorX = ax;
    s.head.nAnchorY = ay;
    s.items = std::move(items);
    return s;
}

// A disc about (cx, cy) of radius r.
orvane::StoredItem Disc(int16_t cx, int16_t cy, int16_t r, int32_t colour = 0) {
    return Item(SYMITEM_DISC, 5, colour, {{cx, cy}, {static_cast<int16_t>(cx + r), cy}});
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
    return n;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

struct GeometryCase {
    const char* name;
    orvane::StoredSymbol sym;
    double mm;
    Box box;
    double width, height, offsetX, offsetY, interval, first;
};

const GeometryCase kGeometry[] = {
    // A disc about the anchor fills its square: no offset.
    {"CentredDisc", Symbol(SYMKIND_POINT, 1, 5000, 5000, {Disc(5000, 5000, 5000)}), 5, {0, 0, 10000, 10000},
     5, 5, 0, 0, 0, 0},
    // A wide triangle anchored at its lower left: the square's centre is
    // 5000 right of and 2500 above the anchor; QGIS's offset runs down.
    {"AnchorAtACorner",
     Symbol(SYMKIND_POINT, 2, 0, 0,
            {Item(SYMITEM_POLYGON, 5, 0, {{0, 0}, {10000, 0}, {10000, 5000}, {-1, -1}})}),
     5, {0, -2500, 10000, 7500}, 5, 5, 2.5, -1.25, 0, 0},
    {"AnotherScale",
     Symbol(SYMKIND_POINT, 2, 0, 0,
            {Item(SYMITEM_POLYGON, 5, 0, {{0, 0}, {10000, 0}, {10000, 5000}, {-1, -1}})}),
     12, {0, -2500, 10000, 7500}, 12, 12, 6, -3, 0, 0},
    // A stroke's half width belongs to the box (nWidth 10: 200 units).
    {"StrokeWidens",
     Symbol(SYMKIND_POINT, 3, 0, 0, {Item(SYMITEM_POLYLINE, 10, 0, {{0, 0}, {0, 9600}, {-1, -1}})}),
     5, {-4900, -100, 4900, 9700}, 4.9, 4.9, 0, -2.4, 0, 0},
    // No items: a whole symbol's square about the anchor.
    {"EmptyPoint", Symbol(SYMKIND_POINT, 4, 300, -200, {}), 5, {-4700, -5200, 5300, 4800}, 5, 5, 0, 0, 0, 0},
    // A line style: exactly one repeat, symmetric about the anchor's height.
    {"LineOnItsAnchor",
     Symbol(SYMKIND_LINESTYLE, 5, 0, 0, {Item(SYMITEM_POLYLINE, 20, 0, {{0, 0}, {10000, 0}})}), 5,
     {0, -200, 10000, 200}, 5, 0.2, 0, 0, 5, 2.5},
    // Ticks below the line: the box reaches as far above the anchor.
    {"LineWithTicks",
     Symbol(SYMKIND_LINESTYLE, 6, 0, -500,
            {Item(SYMITEM_POLYLINE, 5, 0, {{0, 0}, {10000, 0}}), Item(SYMITEM_POLYLINE, 5, 0, {{2500, 0}, {2500, -1000}})}),
     10, {0, -1050, 10000, 50}, 10, 1.1, 0, 0, 10, 5},
    {"EmptyLine", Symbol(SYMKIND_LINESTYLE, 7, 0, 5000, {}), 5, {0, 4500, 10000, 5500}, 5, 0.5, 0, 0, 5, 2.5},
    // A pattern: one cell, whatever its items.
    {"PatternCell", Symbol(SYMKIND_PATTERN, 8, 0, 0, {Disc(9000, 2000, 3000)}), 4, {0, 0, 10000, 10000}, 4, 4, 0, 0,
     0, 0},
};

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, BoxSizeOffsetAndInterval) {
    const GeometryCase& c = GetParam();
    const SymbolGeometry g = GeometryOf(c.sym, c.mm);
    EXPECT_DOUBLE_EQ(g.box.x0, c.box.x0);
    EXPECT_DOUBLE_EQ(g.box.y0, c.box.y0);
    EXPECT_DOUBLE_EQ(g.box.x1, c.box.x1);
    EXPECT_DOUBLE_EQ(g.box.y1, c.box.y1);
    EXPECT_NEAR(g.widthMM, c.width, 1e-9);
    EXPECT_NEAR(g.heightMM, c.height, 1e-9);
    EXPECT_NEAR(g.offsetXMM, c.offsetX, 1e-9);
    EXPECT_NEAR(g.offsetYMM, c.offsetY, 1e-9);
    EXPECT_NEAR(g.intervalMM, c.interval, 1e-9);
    EXPECT_NEAR(g.firstMM, c.first, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryTest, ::testing::ValuesIn(kGeometry),
                         [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

TEST(ExportSvgTest, ViewBoxIsTheBoxFromTheOriginInCssPixels) {
    const orvane::StoredSymbol line =
        Symbol(SYMKIND_LINESTYLE, 5, 0, 0, {Item(SYMITEM_POLYLINE, 20, 0, {{0, 0}, {10000, 0}})});
    const std::string svg = ExportSvg(line, GeometryOf(line, 5), Palette::Default());
    // 5 mm by 0.2 mm at 96 pixels an inch; the drawing moved by the box's
    // top left (y flipped).
    EXPECT_TRUE(Has(svg, "width=\"18.897638\" height=\"0.755906\" viewBox=\"0 0 10000 400\"")) << svg;
    EXPECT_TRUE(Has(svg, "viewBox=\"0 0 10000 400\">\n<g transform=\"translate(0,200)\">")) << svg;
}

TEST(ExportSvgTest, WhatCrossesACellEdgeIsDrawnAgainFromTheOtherSide) {
    // The drawing is written once; each copy is a <use> of it.
    // Crosses the right edge only: one more copy, a cell to the left.
    const orvane::StoredSymbol right = Symbol(SYMKIND_PATTERN, 1, 0, 0, {Disc(9000, 5000, 2000)});
    const std::string a = ExportSvg(right, GeometryOf(right, 5), Palette::Default());
    EXPECT_EQ(Count(a, "<circle"), 1u) << a;
    EXPECT_EQ(Count(a, "<use xlink:href=\"#d\""), 2u) << a;
    // The xlink prefix declared: an SVG reader refuses the file without it.
    EXPECT_TRUE(Has(a, "xmlns:xlink=\"http://www.w3.org/1999/xlink\"")) << a;
    EXPECT_TRUE(Has(a, "translate(-10000,0)")) << a;
    // Crosses the lower left corner: copies from the right, from above and
    // from the upper right (y up: a cell up is -10000 in SVG).
    const orvane::StoredSymbol corner = Symbol(SYMKIND_PATTERN, 2, 0, 0, {Disc(500, 500, 1000)});
    const std::string b = ExportSvg(corner, GeometryOf(corner, 5), Palette::Default());
    EXPECT_EQ(Count(b, "<use"), 4u) << b;
    for (const char* t : {"translate(10000,0)", "translate(0,-10000)", "translate(10000,-10000)"})
        EXPECT_TRUE(Has(b, t)) << t << "\n" << b;
    // Inside: drawn once, no copy. A point symbol is never copied.
    const orvane::StoredSymbol inside = Symbol(SYMKIND_PATTERN, 3, 0, 0, {Disc(5000, 5000, 2000)});
    const std::string i = ExportSvg(inside, GeometryOf(inside, 5), Palette::Default());
    EXPECT_EQ(Count(i, "<circle"), 1u);
    EXPECT_EQ(Count(i, "<use"), 0u);
    const orvane::StoredSymbol point = Symbol(SYMKIND_POINT, 4, 0, 0, {Disc(9000, 5000, 2000)});
    const std::string p = ExportSvg(point, GeometryOf(point, 5), Palette::Default());
    EXPECT_EQ(Count(p, "<circle"), 1u) << p;
    EXPECT_EQ(Count(p, "<use"), 0u) << p;
    // A line style's repeat: along the line only, cut at its edges (the
    // ends beyond them drawn from the other edge), never moved whole.
    const orvane::StoredSymbol line =
        Symbol(SYMKIND_LINESTYLE, 5, 0, 0, {Item(SYMITEM_POLYLINE, 20, 0, {{-500, 9000}, {10500, 9000}})});
    const std::string c = ExportSvg(line, GeometryOf(line, 5), Palette::Default());
    EXPECT_EQ(Count(c, "<path"), 3u) << c;
    for (const char* piece : {"d=\"M9500,-9000 10000,-9000\"", "d=\"M0,-9000 10000,-9000\"", "d=\"M0,-9000 500,-9000\""})
        EXPECT_TRUE(Has(c, piece)) << piece << "\n" << c;
    EXPECT_EQ(Count(c, "translate("), 1u) << c;  // the box's own
    EXPECT_EQ(Count(c, "<use"), 0u) << c;
}

TEST(ExportSvgTest, OnlyTheCopiesThatReachIntoTheCellAreDrawn) {
    // Two discs far apart, each on a cell edge: the drawing's box spans
    // eight cells, but each disc reaches into the cell from two shifts.
    const orvane::StoredSymbol apart =
        Symbol(SYMKIND_PATTERN, 1, 0, 0, {Disc(-30000, 5000, 1000), Disc(30000, 5000, 1000)});
    EXPECT_EQ(WrappedCopies(apart), (std::vector<std::pair<int, int>>{{-3, 0}, {-2, 0}, {0, 0}, {3, 0}, {4, 0}}));
    // In drawing order: rows up, each along x; (0, 0) always.
    const orvane::StoredSymbol corner = Symbol(SYMKIND_PATTERN, 2, 0, 0, {Disc(500, 500, 1000)});
    EXPECT_EQ(WrappedCopies(corner), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(Base64Test, PaddingOfEachLength) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\x80", "//6A"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

TEST(XmlTextTest, MarkupEscapedAndWhatXmlCannotHoldReplaced) {
    EXPECT_EQ(XmlText("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
    EXPECT_EQ(XmlText("x\x01y\tz"), "x\xEF\xBF\xBDy\tz");
    EXPECT_EQ(XmlText("\xC3(\xC3\xA9"), "\xEF\xBF\xBD(\xC3\xA9");
    EXPECT_EQ(XmlText("\xEF\xBF\xBF"), "\xEF\xBF\xBD");
}

// The three kinds as QGIS reads them: layer classes, their properties, the
// names of the symbols and of the marker line's marker, the tags.
TEST(QgisStyleTest, OneSymbolPerKindWithItsLayerAndProperties) {
    const orvane::StoredSymbol point = Symbol(SYMKIND_POINT, 12, 0, 0, {Disc(5000, 5000, 5000, 2)});
    const orvane::StoredSymbol line =
        Symbol(SYMKIND_LINESTYLE, 40, 0, 0, {Item(SYMITEM_POLYLINE, 20, 1, {{0, 0}, {10000, 0}})});
    const orvane::StoredSymbol pattern = Symbol(SYMKIND_PATTERN, 30, 0, 0, {Disc(5000, 5000, 1000, 3)});
    const std::vector<ExportEntry> entries = {
        {&point, "a,b&c.sym record 4"}, {&line, ""}, {&pattern, "p.pat record 0"}};
    const std::string x = QgisStyleXml(entries, Palette::Default(), 5, ExportNaming{"lib7", 4});

    EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qgis_style>\n<qgis_style version=\"2\">", 0),
              0u);
    EXPECT_EQ(Count(x, "<symbol "), 4u);  // three, and the fill's outline
    // Names: the prefix, the kind, the padded id and the old record; tags:
    // the kind, and the old file with its comma (QGIS's separator) replaced.
    EXPECT_TRUE(Has(x, "<symbol type=\"marker\" name=\"lib7-points-0012 (a,b&amp;c.sym record 4)\" alpha=\"1\" "
                       "clip_to_extent=\"1\" force_rhr=\"0\" tags=\"point,from a;b&amp;c.sym\" favorite=\"0\">"))
        << x;
    EXPECT_TRUE(Has(x, "name=\"lib7-lines-0040\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\" tags=\"line style\""));
    EXPECT_TRUE(Has(x, "<symbol type=\"fill\" name=\"lib7-patterns-0030 (p.pat record 0)\"")) << x;
    EXPECT_EQ(Count(x, "<layer class=\"SvgMarker\""), 1u);
    EXPECT_EQ(Count(x, "<layer class=\"MarkerLine\""), 0u);
    EXPECT_EQ(Count(x, "<layer class=\"SVGFill\""), 1u);
    EXPECT_EQ(Count(x, "<layer class=\"SimpleLine\""), 2u);  // the line style's, the fill's outline
    // The point: its SVG embedded as base64 with QGIS's colour parameter,
    // its size, its colour.
    const SymbolGeometry pg = GeometryOf(point, 5);
    EXPECT_TRUE(Has(x, "<prop k=\"name\" v=\"base64:" +
                           Base64(WithQgisParameters(ExportSvg(point, pg, Palette::Default()))) + "\"/>"));
    EXPECT_TRUE(Has(x, "<prop k=\"size\" v=\"5\"/>"));
    EXPECT_TRUE(Has(x, "<prop k=\"size_unit\" v=\"MM\"/>"));
    EXPECT_TRUE(Has(x, "<prop k=\"color\" v=\"43,131,186,255\"/>"));
    // The line: a plain line of the item's width and colour; the fill's
    // outline a line that draws nothing, named after its symbol and layer.
    for (const char* p : {"<prop k=\"line_width\" v=\"0.2\"/>", "<prop k=\"line_color\" v=\"215,25,28,255\"/>",
                          "<prop k=\"use_custom_dash\" v=\"0\"/>", "<prop k=\"capstyle\" v=\"round\"/>",
                          "<prop k=\"svgFile\" v=\"base64:", "<prop k=\"width\" v=\"5\"/>",
                          "<prop k=\"pattern_width_unit\" v=\"MM\"/>",
                          "<symbol type=\"line\" name=\"@lib7-patterns-0030 (p.pat record 0)@0\"",
                          "<prop k=\"line_style\" v=\"no\"/>"})
        EXPECT_TRUE(Has(x, p)) << p;
}

TEST(QgisStyleTest, ColoursComeFromThePalette) {
    const orvane::StoredSymbol point = Symbol(SYMKIND_POINT, 1, 0, 0, {Disc(5000, 5000, 5000, 2)});
    Palette mine;
    mine.colours[2] = 0x102030;
    const SymbolGeometry g = GeometryOf(point, 5);
    EXPECT_TRUE(Has(ExportSvg(point, g, mine), "fill=\"#102030\""));
    EXPECT_TRUE(Has(ExportSvg(point, g, Palette::Default()), "fill=\"#2b83ba\""));
    const std::string x = QgisStyleXml({{&point, ""}}, mine, 5);
    EXPECT_TRUE(Has(x, "<prop k=\"color\" v=\"16,32,48,255\"/>"));
}

TEST(SldTest, EachKindItsSymbolizerAndTheGraphicBesideIt) {
    const orvane::StoredSymbol point =
        Symbol(SYMKIND_POINT, 2, 0, 0, {Item(SYMITEM_POLYGON, 5, 0, {{0, 0}, {10000, 0}, {10000, 5000}, {-1, -1}})});
    const std::string p = SymbolSld({&point, "q.sym record 1"}, "2.svg", 5);
    EXPECT_TRUE(Has(p, "<StyledLayerDescriptor version=\"1.1.0\" xmlns=\"http://www.opengis.net/sld\""));
    EXPECT_TRUE(Has(p, "<se:PointSymbolizer><se:Graphic><se:ExternalGraphic><se:OnlineResource xlink:type=\"simple\" "
                       "xlink:href=\"2.svg\"/><se:Format>image/svg+xml</se:Format></se:ExternalGraphic>"))
        << p;
    // 5 mm in pixels of 0.28 mm; the displacement as QGIS and MapServer
    // read it: right 2.5 mm, up 1.25 mm (a negative y).
    EXPECT_TRUE(Has(p, "<se:Size>17.857143</se:Size><se:Displacement><se:DisplacementX>8.928571</se:DisplacementX>"
                       "<se:DisplacementY>-4.464286</se:DisplacementY></se:Displacement>"))
        << p;
    EXPECT_TRUE(Has(p, "<se:Title>markweave lib-points-0002 (q.sym record 1)</se:Title>"));
    EXPECT_TRUE(Has(p, "<se:Rule>\n          <se:Name>lib-points-0002 (q.sym record 1)</se:Name>"));
    EXPECT_FALSE(Has(p, "InlineContent"));

    const orvane::StoredSymbol pattern = Symbol(SYMKIND_PATTERN, 3, 0, 0, {Disc(5000, 5000, 1000)});
    const std::string f = SymbolSld({&pattern, ""}, "3.svg", 5);
    EXPECT_FALSE(Has(f, "Stroke")) << f;  // a pattern has no outline
    EXPECT_TRUE(Has(f, "<se:PolygonSymbolizer><se:Fill><se:GraphicFill><se:Graphic><se:ExternalGraphic>")) << f;
    EXPECT_TRUE(Has(f, "xlink:href=\"3.svg\"/>"));

    const orvane::StoredSymbol line =
        Symbol(SYMKIND_LINESTYLE, -4, 0, 0, {Item(SYMITEM_POLYLINE, 20, 1, {{0, 0}, {10000, 0}})});
    // A style of runs along the axis: a line per run, which QGIS and
    // MapServer read, dashed where the run is shorter than a repeat.
    const std::string l = SymbolSld({&line, ""}, "-4.svg", 5);
    EXPECT_TRUE(Has(l, "<se:LineSymbolizer><se:Stroke><se:SvgParameter name=\"stroke\">#d7191c</se:SvgParameter>"
                       "<se:SvgParameter name=\"stroke-width\">0.714286</se:SvgParameter>"))
        << l;
    EXPECT_FALSE(Has(l, "dasharray"));
    EXPECT_TRUE(Has(l, "<se:Name>-4</se:Name>"));
    const orvane::StoredSymbol dashed = Symbol(SYMKIND_LINESTYLE, 5, 0, -400,
                                               {Item(SYMITEM_POLYLINE, 20, 1, {{2000, 0}, {8000, 0}})});
    const std::string d = SymbolSld({&dashed, ""}, "5.svg", 5);
    // 3 mm on, 2 mm off, the pattern begun 4 mm before the line (the dash at 1 mm); 0.2 mm up.
    EXPECT_TRUE(Has(d, "<se:SvgParameter name=\"stroke-dasharray\">10.714286 7.142857</se:SvgParameter>"
                       "<se:SvgParameter name=\"stroke-dashoffset\">14.285714</se:SvgParameter>"))
        << d;
    EXPECT_TRUE(Has(d, "<se:PerpendicularOffset>-0.714286</se:PerpendicularOffset>")) << d;
    // Anything else along the line: the drawing as a graphic stroke, its
    // size the graphic's height (0.3 mm).
    const orvane::StoredSymbol arc = Symbol(SYMKIND_LINESTYLE, 6, 0, 0,
                                            {Item(SYMITEM_POLYLINE, 20, 1, {{0, 0}, {10000, 0}}),
                                             Item(SYMITEM_POLYLINE, 20, 1, {{0, 0}, {5000, 100}, {10000, 0}})});
    const std::string a = SymbolSld({&arc, ""}, "6.svg", 5);
    EXPECT_TRUE(Has(a, "<se:LineSymbolizer><se:Stroke><se:GraphicStroke><se:Graphic>")) << a;
    EXPECT_TRUE(Has(a, "<se:Size>1.071429</se:Size>")) << a;  // 2 x (100 + 200) units
}

// The command: outputs, their checks, and the old record in the tags.
class ExportCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSubgraphFile(old, SgFileOf(false, {SgRecordOf({{2, 0, 1, 1, 1}}, {2}, {0, 0, 1, 1})}));
        ASSERT_EQ(RunCli({"convert", "--out", lib, "--index", idx, "--points", old}).code, 0);
        MakeFolder(sld);
    }
    TempDir dir;
    const std::string old = dir.File("p.sym"), lib = dir.File("t.lib"), idx = dir.File("t.idx");
    const std::string style = dir.File("s.xml"), sld = dir.File("sld");
};

TEST_F(ExportCliTest, WritesTheStyleFileAndTheSldFilesWithTheOldRecord) {
    const CliResult r = RunCli({"export", lib, "--qgis", style, "--sld", sld, "--index", idx, "--points", old});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "markweave export: wrote 1 symbols to the QGIS style file " + style +
                         "\nmarkweave export: wrote 1 SLD files and their SVG files to " + sld + "\n");
    EXPECT_TRUE(Has(ReadText(style), "name=\"lib0-points-0001 (p.sym record 1)\"")) << ReadText(style);
    EXPECT_TRUE(Has(ReadText(style), "tags=\"point,from p.sym\"")) << ReadText(style);
    EXPECT_TRUE(Has(ReadText(dir.File("sld/1.sld")), "xlink:href=\"1.svg\""));
    EXPECT_EQ(ReadText(dir.File("sld/1.svg")).rfind("<?xml", 0), 0u);
    // Without the index file: the kind alone.
    const CliResult plain = RunCli({"export", lib, "--qgis", style, "--force", "--mm-per-symbol", "2.5"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(Has(ReadText(style), "name=\"t-points-0001\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\" "
                                     "tags=\"point\" favorite=\"0\">"))
        << ReadText(style);
    EXPECT_TRUE(Has(ReadText(style), "<prop k=\"size\" v=\"2.5"));
    // A prefix of the user's.
    ASSERT_EQ(RunCli({"export", lib, "--qgis", style, "--force", "--name-prefix", "roads"}).code, 0);
    EXPECT_TRUE(Has(ReadText(style), "name=\"roads-points-0001\""));
}

// The old record named in each symbol's name is the one the gallery pairs
// it with, for a migration of every kind with a second line-style file
// (whose style 1 sub-style 0 the library refuses) and skipped records: the
// style file's names are taken from the old files walked one record at a
// time, the gallery's pairing from the old files decoded whole.
TEST(ExportOldRecordsTest, EachNameCarriesTheRecordTheGalleryPairsItWith) {
    TempDir dir;
    const std::string s = std::string(MW_SAMPLES_DIR) + "/";
    WriteBytes(dir.File("more.lin"), ReadBytes(s + "lines.lin"));
    const std::vector<std::string> old = {"--index",  dir.File("t.idx"),     "--points", s + "points.sym",
                                          "--lines",  s + "lines.lin",       "--patterns", s + "patterns.pat",
                                          "--lines",  dir.File("more.lin")};
    std::vector<std::string> convert = {"convert", "-q", "-o", dir.File("t.lib")};
    convert.insert(convert.end(), old.begin(), old.end());
    ASSERT_EQ(RunCli(convert).code, 0);
    std::vector<std::string> exportArgs = {"export", dir.File("t.lib"), "-o", dir.File("s.xml")};
    exportArgs.insert(exportArgs.end(), old.begin(), old.end());
    const CliResult e = RunCli(exportArgs);
    ASSERT_EQ(e.code, 0) << e.err;
    std::vector<std::string> renderArgs = {"render", dir.File("t.lib"), "-o", dir.File("g.html")};
    renderArgs.insert(renderArgs.end(), old.begin(), old.end());
    const CliResult g = RunCli(renderArgs);
    ASSERT_EQ(g.code, 0) << g.err;

    // kind and id: the record, from each output.
    const std::map<std::string, std::string> kinds = {{"points", "point"}, {"patterns", "pattern"},
                                                      {"lines", "line style"}};
    std::map<std::pair<std::string, int>, std::string> named, paired;
    const std::string style = ReadText(dir.File("s.xml"));
    const std::regex nameRe("\n    <symbol type=\"[a-z]+\" name=\"lib0-([a-z]+)-(-?[0-9]+) \\(([^)]*)\\)\"");
    for (auto it = std::sregex_iterator(style.begin(), style.end(), nameRe); it != std::sregex_iterator(); ++it)
        named[{kinds.at((*it)[1]), std::stoi((*it)[2])}] = (*it)[3];
    const std::string page = ReadText(dir.File("g.html"));
    // Each figure: its id and kind, and "from RECORD (old, left)" (or
    // "above") within it.
    const std::regex headRe("^<figure id=\"id-(-?[0-9]+)\" data-id=\"[^\"]*\" data-kind=\"([a-z ]+)\">");
    for (size_t at = page.find("<figure "); at != std::string::npos;) {
        const size_t next = page.find("<figure ", at + 1);
        const std::string figure = page.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        std::smatch head;
        if (!std::regex_search(figure, head, headRe)) continue;
        const size_t from = figure.find(">from ");
        const size_t end = figure.find(" (old, ", from);
        if (from == std::string::npos || end == std::string::npos) continue;
        paired[{head[2], std::stoi(head[1])}] = figure.substr(from + 6, end - from - 6);
    }
    EXPECT_EQ(named, paired);
    EXPECT_GE(named.size(), 60u);
    size_t fromMore = 0;
    for (const auto& [key, record] : named) fromMore += record.rfind("more.lin ", 0) == 0 ? 1 : 0;
    EXPECT_GE(fromMore, 10u) << "the second line-style file's symbols carry its name";
}

struct ExportUsageCase {
    const char* name;
    std::vector<std::string> args;  // after "export LIB"; STYLE, SLD, LIB, IDX, OLD stand for the files
    const char* message;
};

const ExportUsageCase kUsage[] = {
    {"NoOutput", {}, "give -o FILE (the QGIS style file), --sld DIR or both"},
    {"OldFilesWithoutIndex", {"--qgis", "STYLE", "--points", "OLD"}, "old files need --index"},
    {"ZeroMm", {"--qgis", "STYLE", "--mm-per-symbol", "0"}, "--mm-per-symbol '0' is not a length"},
    {"NegativeMm", {"--qgis", "STYLE", "--mm-per-symbol", "-2"}, "is not a length in millimetres"},
    {"ExponentMm", {"--qgis", "STYLE", "--mm-per-symbol", "1e1"}, "is not a length in millimetres"},
    {"BareDotMm", {"--qgis", "STYLE", "--mm-per-symbol", "5."}, "is not a length in millimetres"},
    {"HugeMm", {"--qgis", "STYLE", "--mm-per-symbol", "1000.5"}, "above 0 and at most 1000"},
    {"StyleIsTheLibrary", {"--qgis", "LIB", "--force"}, "is the same file as LIB"},
    {"StyleIsTheIndex", {"--qgis", "IDX", "--force", "--index", "IDX"}, "is the same file as --index"},
    {"SldNotAFolder", {"--sld", "OLD"}, "is not a folder"},
    {"StyleIsAFolder", {"--qgis", "SLD"}, "is not a plain file"},
};

class ExportUsageTest : public ExportCliTest, public ::testing::WithParamInterface<ExportUsageCase> {};

TEST_P(ExportUsageTest, RefusedBeforeAnythingIsWritten) {
    std::vector<std::string> args = {"export", lib};
    for (const std::string& a : GetParam().args)
        args.push_back(a == "STYLE" ? style : a == "SLD" ? sld : a == "LIB" ? lib : a == "IDX" ? idx : a == "OLD" ? old : a);
    const std::vector<uint8_t> libBefore = ReadBytes(lib), idxBefore = ReadBytes(idx);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(style));
    EXPECT_TRUE(std::filesystem::is_empty(PathOf(sld)));
    EXPECT_EQ(ReadBytes(lib), libBefore);
    EXPECT_EQ(ReadBytes(idx), idxBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportUsageTest, ::testing::ValuesIn(kUsage),
                         [](const ::testing::TestParamInfo<ExportUsageCase>& i) { return std::string(i.param.name); });

TEST_F(ExportCliTest, ThePaletteColoursTheDrawingsAndABadOneWritesNothing) {
    // The sample record's line has colour 1.
    WriteText(dir.File("mine.pal"), "0 #000000\n1 #123456\n");
    const CliResult r = RunCli({"export", lib, "--sld", sld, "--palette", dir.File("mine.pal")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(ReadText(dir.File("sld/1.svg")), "stroke=\"#123456\"")) << ReadText(dir.File("sld/1.svg"));
    WriteText(dir.File("bad.pal"), "0 #000000\n1 #12345g\n");
    const CliResult b = RunCli({"export", lib, "--qgis", style, "--palette", dir.File("bad.pal")});
    EXPECT_EQ(b.code, 1);
    EXPECT_NE(b.err.find("line 2: '#12345g' is not an RGB colour"), std::string::npos) << b.err;
    EXPECT_FALSE(Exists(style));
}

TEST_F(ExportCliTest, AnExistingOutputIsReplacedOnlyWithForce) {
    WriteText(style, "an earlier style");
    WriteText(dir.File("sld/1.svg"), "an earlier drawing");
    const CliResult a = RunCli({"export", lib, "--qgis", style});
    EXPECT_EQ(a.code, 2);
    EXPECT_NE(a.err.find("already exists; give --force"), std::string::npos) << a.err;
    const CliResult b = RunCli({"export", lib, "--sld", sld});
    EXPECT_EQ(b.code, 2);
    EXPECT_EQ(ReadText(style), "an earlier style");
    EXPECT_EQ(ReadText(dir.File("sld/1.svg")), "an earlier drawing");
    EXPECT_FALSE(Exists(dir.File("sld/1.sld"))) << "nothing written before the checks";
    const CliResult c = RunCli({"export", lib, "--qgis", style, "--sld", sld, "--force"});
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_TRUE(Has(ReadText(style), "<qgis_style version=\"2\">"));
    EXPECT_EQ(ReadText(dir.File("sld/1.svg")).rfind("<?xml", 0), 0u);
}

}  // namespace

// What each item of a line style becomes in QGIS: the element kinds of the
// old files (segment, area, circle, disc, arc) and the forms a library may
// hold besides. The repeat is x 0 to 10000.
struct LinePartCase {
    const char* name;
    orvane::StoredItem item;
    LinePart part;
    const char* layer;
};

const LinePartCase kLineParts[] = {
    {"RunAlongTheAxis", Item(SYMITEM_POLYLINE, 20, 0, {{0, 300}, {6000, 300}}), LinePart::Run, "SimpleLine"},
    {"RunLongerThanARepeat", Item(SYMITEM_POLYLINE, 20, 0, {{-5000, 0}, {25000, 0}}), LinePart::Run, "SimpleLine"},
    {"RunAcrossAnEdge", Item(SYMITEM_POLYLINE, 20, 0, {{9000, 0}, {11000, 0}}), LinePart::Run, "SimpleLine"},
    {"TickAcross", Item(SYMITEM_POLYLINE, 10, 0, {{2500, -600}, {2500, 601}}), LinePart::Hash, "HashLine"},
    {"SlantedTick", Item(SYMITEM_POLYLINE, 10, 0, {{2000, -600}, {2500, 600}}), LinePart::Hash, "HashLine"},
    {"MoreAlongThanAcross", Item(SYMITEM_POLYLINE, 10, 0, {{0, 0}, {5000, 600}}), LinePart::Drawn, "MarkerLine"},
    {"TickBeyondTheRepeat", Item(SYMITEM_POLYLINE, 10, 0, {{10500, -600}, {10500, 600}}), LinePart::Drawn,
     "MarkerLine"},
    {"Zigzag", Item(SYMITEM_POLYLINE, 10, 0, {{0, 0}, {5000, 600}, {10000, 0}}), LinePart::Drawn, "MarkerLine"},
    {"Dot", Item(SYMITEM_POLYLINE, 30, 0, {{4000, 200}, {4000, 200}}), LinePart::Dot, "MarkerLine"},
    {"OnePointDot", Item(SYMITEM_POLYLINE, 30, 0, {{4000, 200}}), LinePart::Dot, "MarkerLine"},
    {"Area", Item(SYMITEM_POLYGON, 5, 0, {{1000, 0}, {3000, 0}, {2000, -1200}}), LinePart::Drawn, "MarkerLine"},
    {"Circle", Item(SYMITEM_CIRCLE, 15, 0, {{5000, 0}, {5500, 0}}), LinePart::Ring, "MarkerLine"},
    {"Disc", Item(SYMITEM_DISC, 5, 0, {{7500, 0}, {7799, 0}}), LinePart::Disc, "MarkerLine"},
    {"DiscAcrossAnEdge", Item(SYMITEM_DISC, 5, 0, {{9900, 0}, {10300, 0}}), LinePart::Drawn, "MarkerLine"},
    {"CircleOfNoSize", Item(SYMITEM_CIRCLE, 15, 0, {{5000, 0}, {5000, 0}}), LinePart::Dot, "MarkerLine"},
    {"DiscOfNoSize", Item(SYMITEM_DISC, 15, 0, {{5000, 0}, {5000, 0}}), LinePart::None, ""},
    {"Arc", Item(SYMITEM_ARC, 15, 0, {{5000, 0}, {6000, 0}, {4000, 0}}), LinePart::Drawn, "MarkerLine"},
    {"NoPoints", Item(SYMITEM_POLYLINE, 15, 0, {}), LinePart::None, ""},
};

class LinePartTest : public ::testing::TestWithParam<LinePartCase> {};

TEST_P(LinePartTest, EachItemItsLayer) {
    const LinePartCase& c = GetParam();
    const DrawItem it{c.item.header, c.item.points};
    EXPECT_EQ(LinePartOf(it), c.part);
    EXPECT_STREQ(QgisLayerClassOf(c.part), c.layer);
    // And the style file has that layer.
    const orvane::StoredSymbol sym = Symbol(SYMKIND_LINESTYLE, 3, 0, 0, {c.item});
    const std::string x = QgisStyleXml({{&sym, ""}}, Palette::Default(), 5);
    if (c.part != LinePart::None) {
        EXPECT_TRUE(Has(x, std::string("<layer class=\"") + c.layer + "\"")) << x;
    }
    const bool marker = c.part == LinePart::Disc || c.part == LinePart::Dot;
    EXPECT_EQ(Has(x, "<layer class=\"SvgMarker\""),
              c.part == LinePart::Drawn || c.part == LinePart::None || c.part == LinePart::Ring);
    EXPECT_EQ(Has(x, "<layer class=\"SimpleMarker\"") && Has(x, "<prop k=\"name\" v=\"circle\"/>"), marker);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinePartTest, ::testing::ValuesIn(kLineParts),
                         [](const auto& param) { return std::string(param.param.name); });

// The layers' geometry: a run's dash and offset, a tick's length and place,
// a disc's size and height, all in mm (10000 units are 5 mm).
TEST(QgisLineLayersTest, LengthsAndPlacesAlongAndAcross) {
    const orvane::StoredSymbol sym =
        Symbol(SYMKIND_LINESTYLE, 9, 0, -500,
               {Item(SYMITEM_POLYLINE, 20, 0, {{2000, 0}, {8000, 0}}), Item(SYMITEM_POLYLINE, 10, 1, {{1250, 0}, {1250, -1000}}),
                Item(SYMITEM_DISC, 5, 1, {{7500, 400}, {7800, 400}})});
    const std::string x = QgisStyleXml({{&sym, ""}}, Palette::Default(), 5, ExportNaming{"", 4});
    for (const char* p : {// the run: 3 mm dashes 2 mm apart, begun 1 mm in, 0.25 mm above the line
                          "<prop k=\"customdash\" v=\"3;2\"/>", "<prop k=\"use_custom_dash\" v=\"1\"/>",
                          "<prop k=\"dash_pattern_offset\" v=\"4\"/>", "<prop k=\"offset\" v=\"-0.25\"/>",
                          // the tick: 0.5 mm long, centred on the line, 0.625 mm in
                          "<prop k=\"hash_length\" v=\"0.5\"/>", "<prop k=\"hash_angle\" v=\"0\"/>",
                          "<prop k=\"offset_along_line\" v=\"0.625\"/>",
                          // the disc: 0.3 mm across, placed by its right edge 3.9 mm in
                          // (so that none lies beyond a line's end), 0.45 mm up
                          "<prop k=\"size\" v=\"0.3\"/>", "<prop k=\"offset_along_line\" v=\"3.9\"/>",
                          "<prop k=\"horizontal_anchor_point\" v=\"2\"/>",
                          "<prop k=\"offset\" v=\"0,-0.45\"/>", "<prop k=\"outline_style\" v=\"no\"/>",
                          "<prop k=\"color\" v=\"215,25,28,255\"/>", "<prop k=\"interval\" v=\"5\"/>",
                          "<symbol type=\"line\" name=\"lines-0009\""})
        EXPECT_TRUE(Has(x, p)) << p << "\n" << x;
    // In item order: the run, the tick, the disc.
    EXPECT_LT(x.find("SimpleLine"), x.find("HashLine"));
    EXPECT_LT(x.find("HashLine"), x.find("SimpleMarker"));
}

// A style of many items: a few dozen layers of QGIS's own, the rest drawn.
TEST(QgisLineLayersTest, PastThirtyTwoLayersTheRestIsDrawn) {
    std::vector<orvane::StoredItem> ticks, runs;
    for (int16_t i = 0; i < 40; ++i) {
        ticks.push_back(Item(SYMITEM_POLYLINE, 10, 0, {{static_cast<int16_t>(100 + 200 * i), -500},
                                                       {static_cast<int16_t>(100 + 200 * i), 500}}));
        runs.push_back(Item(SYMITEM_POLYLINE, 10, 0, {{0, static_cast<int16_t>(50 * i)}, {5000, static_cast<int16_t>(50 * i)}}));
    }
    const orvane::StoredSymbol sym = Symbol(SYMKIND_LINESTYLE, 1, 0, 0, ticks);
    const std::string x = QgisStyleXml({{&sym, ""}}, Palette::Default(), 5);
    EXPECT_EQ(Count(x, "<layer class=\"HashLine\""), 32u);
    EXPECT_EQ(Count(x, "<layer class=\"SvgMarker\""), 1u);
    // The SLD: up to 32 runs as lines, more as the drawing.
    runs.resize(32);
    const orvane::StoredSymbol some = Symbol(SYMKIND_LINESTYLE, 2, 0, 0, runs);
    EXPECT_EQ(Count(SymbolSld({&some, ""}, "2.svg", 5), "<se:LineSymbolizer>"), 32u);
    runs.push_back(runs.back());
    const orvane::StoredSymbol many = Symbol(SYMKIND_LINESTYLE, 3, 0, 0, runs);
    EXPECT_TRUE(Has(SymbolSld({&many, ""}, "3.svg", 5), "GraphicStroke"));
}

// What QGIS cannot draw itself is cut at the repeat's edges: nothing of it
// lies outside 0 to 10000 (but for strokes' caps), and nothing is drawn
// twice.
TEST(CutToRepeatTest, GeometryCutAtTheEdgesAndShiftedIn) {
    const auto cut = [](orvane::StoredItem i) { return CutToRepeat({DrawItem{i.header, i.points}}); };
    // An area across the far edge: two pieces, one each side, within the repeat.
    const std::vector<DrawItem> area = cut(Item(SYMITEM_POLYGON, 5, 0, {{9000, 0}, {11000, 0}, {11000, 1000}, {9000, 1000}}));
    ASSERT_EQ(area.size(), 2u);
    double total = 0;
    for (const DrawItem& d : area) {
        double a = 0;
        for (size_t k = 0; k < d.points.size(); ++k) {
            const SYMPOINT p = d.points[k], q = d.points[(k + 1) % d.points.size()];
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 10000);
            a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        }
        total += std::abs(a) / 2;
    }
    EXPECT_DOUBLE_EQ(total, 2000.0 * 1000.0);
    // A polyline from before the start to past the end: cut into the
    // repeat, each copy once.
    const std::vector<DrawItem> zig = cut(Item(SYMITEM_POLYLINE, 10, 0, {{-2000, 0}, {4000, 600}, {12000, 0}}));
    double length = 0;
    for (const DrawItem& d : zig) {
        for (const SYMPOINT& p : d.points) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 10000);
        }
        for (size_t k = 0; k + 1 < d.points.size(); ++k) length += std::abs(d.points[k + 1].x - d.points[k].x);
    }
    EXPECT_NEAR(length, 14000, 4);
    // A disc inside stays a disc; one across an edge becomes areas.
    EXPECT_EQ(cut(Disc(5000, 0, 300))[0].header.byKind, SYMITEM_DISC);
    const std::vector<DrawItem> edge = cut(Disc(9900, 0, 400));
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].header.byKind, SYMITEM_POLYGON);
}

// Dots and widths as every consumer draws them.
TEST(SvgItemsTest, DotsAreDiscsAndWidthsAreValid) {
    const auto svg = [](orvane::StoredItem i, PointForm form) {
        return SvgItems({DrawItem{i.header, i.points}}, form, Palette::Default());
    };
    // A zero-length stroke with round caps: a disc as wide as the stroke.
    EXPECT_EQ(svg(Item(SYMITEM_POLYLINE, 30, 0, {{100, 200}, {100, 200}, {-1, -1}}), PointForm::Terminated),
              "<circle cx=\"100\" cy=\"-200\" r=\"300\" fill=\"#000000\"/>");
    EXPECT_EQ(svg(Item(SYMITEM_POLYLINE, 30, 0, {{100, 200}}), PointForm::Bare),
              "<circle cx=\"100\" cy=\"-200\" r=\"300\" fill=\"#000000\"/>");
    // A part of a longer polyline that is a dot, beside a real one.
    const std::string mixed =
        svg(Item(SYMITEM_POLYLINE, 30, 0, {{0, 0}, {1000, 0}, {-1, -1}, {5, 5}, {-1, -1}}), PointForm::Terminated);
    EXPECT_TRUE(Has(mixed, "<path d=\"M0,0 1000,0\"")) << mixed;
    EXPECT_TRUE(Has(mixed, "<circle cx=\"5\" cy=\"-5\" r=\"300\"")) << mixed;
    // A circle of no size is a dot of its stroke; a disc of no size nothing.
    EXPECT_EQ(svg(Item(SYMITEM_CIRCLE, 10, 0, {{7, 7}, {7, 7}}), PointForm::Terminated),
              "<circle cx=\"7\" cy=\"-7\" r=\"100\" fill=\"#000000\"/>");
    EXPECT_EQ(svg(Item(SYMITEM_DISC, 10, 0, {{7, 7}, {7, 7}}), PointForm::Terminated), "");
    // A width of 0 or less: the thinnest old width, 0.05 mm (100 units).
    for (int16_t w : {int16_t{-500}, int16_t{0}, int16_t{-32768}}) {
        const std::string s = svg(Item(SYMITEM_POLYLINE, w, 0, {{0, 0}, {1000, 0}, {-1, -1}}), PointForm::Terminated);
        EXPECT_TRUE(Has(s, "stroke-width=\"100\"")) << s;
    }
}

// Names sort in id order and carry the old record; tags name the old file.
TEST(ExportNameTest, PrefixKindPaddedIdAndTheOldRecord) {
    const orvane::StoredSymbol a = Symbol(SYMKIND_POINT, 7, 0, 0, {}), b = Symbol(SYMKIND_LINESTYLE, 123456, 0, 0, {});
    const orvane::StoredSymbol c = Symbol(SYMKIND_POINT, 10, 0, 0, {});
    const orvane::StoredSymbol n = Symbol(SYMKIND_PATTERN, -3, 0, 0, {});
    EXPECT_EQ(NameDigits(IdSize(a.head.lID)), 4);
    EXPECT_EQ(NameDigits(IdSize(b.head.lID)), 6);
    EXPECT_EQ(NameDigits(IdSize(-1234567)), 7);
    EXPECT_EQ(NameDigits(0), 4);
    EXPECT_EQ(ExportName({&a, "p.sym record 3"}, {"lib70", 4}), "lib70-points-0007 (p.sym record 3)");
    EXPECT_EQ(ExportName({&b, ""}, {"lib70", 6}), "lib70-lines-123456");
    EXPECT_EQ(ExportName({&a, ""}, {"lib70", 6}), "lib70-points-000007");
    EXPECT_EQ(ExportName({&n, ""}, {"", 4}), "patterns--0003");
    EXPECT_LT(ExportName({&a, ""}, {"x", 4}), ExportName({&c, ""}, {"x", 4}));  // 7 before 10
    EXPECT_EQ(FromFile("points.sym record 3"), "points.sym");
    EXPECT_EQ(FromFile("a record b.lin style 2 sub-style 0"), "a record b.lin");
    EXPECT_EQ(FromFile(""), "");
    // 10 records of one file: one tag for all of them.
    std::vector<orvane::StoredSymbol> syms;
    for (int i = 1; i <= 10; ++i) syms.push_back(Symbol(SYMKIND_POINT, i, 0, 0, {Disc(5000, 5000, 100)}));
    std::vector<ExportEntry> entries;
    for (int i = 0; i < 10; ++i) entries.push_back({&syms[i], "p.sym record " + std::to_string(i + 1)});
    const std::string x = QgisStyleXml(entries, Palette::Default(), 5, {"lib1", NameDigits(10)});
    EXPECT_EQ(Count(x, "tags=\"point,from p.sym\""), 10u);
    EXPECT_TRUE(Has(x, "name=\"lib1-points-0010 (p.sym record 10)\""));
}

// A drawing of one colour carries QGIS's parameters; one of two colours its
// fixed colours.
TEST(QgisParametersTest, OneColourRecolourable) {
    const std::string one = WithQgisParameters(
        "<path d=\"M0,0\" fill=\"none\" stroke=\"#d7191c\" stroke-width=\"400\"/><circle r=\"1\" fill=\"#d7191c\"/>");
    EXPECT_EQ(one, "<path d=\"M0,0\" fill=\"none\" stroke=\"param(fill) #d7191c\" stroke-width=\"param(outline-width) "
                   "400\"/><circle r=\"1\" fill=\"param(fill) #d7191c\"/>");
    double width = 0;
    WithQgisParameters("<a stroke=\"#000000\" stroke-width=\"400.5\"/>", &width);
    EXPECT_DOUBLE_EQ(width, 400.5);
    WithQgisParameters("<a stroke-width=\"1\"/><b stroke-width=\"2\"/>", &width);
    EXPECT_EQ(width, 0);
    // Two widths: the widths stay as they are.
    EXPECT_FALSE(Has(WithQgisParameters("<a stroke-width=\"1\"/><b stroke-width=\"2\"/>"), "param(outline-width)"));
    const orvane::StoredSymbol two = Symbol(SYMKIND_POINT, 1, 0, 0, {Disc(2000, 2000, 1000, 1), Disc(7000, 7000, 1000, 2)});
    const std::string x = QgisStyleXml({{&two, ""}}, Palette::Default(), 5);
    EXPECT_TRUE(Has(x, "base64:" + Base64(ExportSvg(two, GeometryOf(two, 5), Palette::Default())))) << x;
    const orvane::StoredSymbol red = Symbol(SYMKIND_POINT, 1, 0, 0, {Disc(2000, 2000, 1000, 1)});
    const std::string y = QgisStyleXml({{&red, ""}}, Palette::Default(), 5);
    EXPECT_TRUE(Has(y, "base64:" + Base64(WithQgisParameters(ExportSvg(red, GeometryOf(red, 5), Palette::Default())))));
    EXPECT_TRUE(Has(y, "<prop k=\"color\" v=\"215,25,28,255\"/>"));
}
