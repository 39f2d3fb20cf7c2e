// Writes the bundled sample libraries: old point-symbol, fill-pattern and
// line-style files of the kinds a topographic map uses, with a few entries
// damaged on purpose so that the report and the gallery have something to
// tell.
//   mw_make_samples OUTDIR
//
// Colour numbers follow the gallery's default palette (docs/gallery.md):
// 0 black, 1 red, 2 blue, 3 green, 4 purple, 5 orange, 6 brown, 7 pink,
// 8 grey, 9 teal, 10 navy, 11 lime, 12 ochre, 13 light blue, 14 dark grey,
// 15 yellow.
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace mwtest;

namespace {

using Pts = std::vector<std::pair<float, float>>;

// One subgraph record, element by element.
class Sg {
public:
    // SG_AREA: a filled area of one or more parts (even-odd).
    Sg& Area(int16_t fill, std::vector<Pts> parts) { return Parts(0, fill, 0, 0, std::move(parts)); }
    // SG_BORDERED_AREA.
    Sg& BorderedArea(int16_t fill, int16_t line, int16_t width, std::vector<Pts> parts) {
        return Parts(1, fill, line, width, std::move(parts));
    }
    // SG_POLYLINE: one line per part.
    Sg& Line(int16_t line, int16_t width, std::vector<Pts> parts) { return Parts(2, 0, line, width, std::move(parts)); }
    Sg& Arc(int16_t line, int16_t width, float cx, float cy, float r, float a1, float a2) {
        return Round(3, 0, line, width, {cx, cy, r, a1, a2, 0});
    }
    Sg& Disc(int16_t fill, float cx, float cy, float r) { return Round(4, fill, 0, 0, {cx, cy, r, 0, 0, 0}); }
    Sg& BorderedDisc(int16_t fill, int16_t line, int16_t width, float cx, float cy, float r) {
        return Round(5, fill, line, width, {cx, cy, r, 0, 0, 0});
    }
    Sg& Circle(int16_t line, int16_t width, float cx, float cy, float r) {
        return Round(6, 0, line, width, {cx, cy, r, 0, 0, 0});
    }
    // An element of a type that draws nothing (it still owns its points).
    Sg& Unknown(int16_t type, std::vector<Pts> parts) { return Parts(type, 0, 0, 0, std::move(parts)); }

    SgRecord Record() const { return SgRecordOf(m_elements, m_parts, m_floats); }

private:
    Sg& Parts(int16_t type, int16_t fill, int16_t line, int16_t width, std::vector<Pts> parts) {
        m_elements.push_back({type, fill, line, width, static_cast<int16_t>(parts.size())});
        for (const Pts& p : parts) {
            m_parts.push_back(static_cast<int16_t>(p.size()));
            for (const auto& [x, y] : p) m_floats.push_back(x), m_floats.push_back(y);
        }
        return *this;
    }
    Sg& Round(int16_t type, int16_t fill, int16_t line, int16_t width, std::vector<float> six) {
        m_elements.push_back({type, fill, line, width, 0});
        m_floats.insert(m_floats.end(), six.begin(), six.end());
        return *this;
    }
    std::vector<SgElement> m_elements;
    std::vector<int16_t> m_parts;
    std::vector<float> m_floats;
};

Pts Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Pts Closed(Pts p) {
    p.push_back(p.front());
    return p;
}
// A regular polygon of n corners about (cx, cy), the first at angle a0.
Pts Ngon(int n, float cx, float cy, float r, float a0 = 90) {
    Pts p;
    for (int i = 0; i < n; ++i) {
        const double a = (a0 + 360.0 * i / n) * 3.141592653589793 / 180.0;
        p.push_back({cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))});
    }
    return p;
}

SgFile Points() {
    std::vector<SgRecord> r;
    // 1 triangulation point: a triangle with a dot at its centre
    r.push_back(Sg().Line(0, 5, {Closed(Ngon(3, 0, 0, 10))}).Disc(0, 0, 0, 1.5f).Record());
    // 2 church: a circle with a cross above it
    r.push_back(Sg().Circle(0, 5, 0, 0, 4).Line(0, 5, {{{0, 4}, {0, 14}}, {{-4, 10}, {4, 10}}}).Record());
    // 3 chapel: a small cross on a dot
    r.push_back(Sg().Disc(0, 0, 0, 2).Line(0, 4, {{{0, 2}, {0, 10}}, {{-3, 7}, {3, 7}}}).Record());
    // 4 well: a blue ring with a blue dot
    r.push_back(Sg().Circle(2, 6, 0, 0, 5).Disc(2, 0, 0, 1.5f).Record());
    // 5 spring: a light-blue disc bordered in blue, with its outflow
    r.push_back(Sg().BorderedDisc(13, 2, 5, 0, 0, 3)
                    .Line(2, 5, {{{3, 0}, {5, 1}, {7, -1}, {9, 1}, {11, -1}}})
                    .Record());
    // 6 deciduous tree: a green crown on a brown trunk
    r.push_back(Sg().Line(6, 8, {{{0, -6}, {0, 0}}}).Disc(3, 0, 2, 4).Record());
    // 7 conifer: a green triangle on a trunk
    r.push_back(Sg().Line(6, 8, {{{0, -6}, {0, -2}}}).Area(3, {{{-4, -2}, {4, -2}, {0, 8}}}).Record());
    // 8 mine: crossed hammers (two strokes) under an arc
    r.push_back(Sg().Line(0, 7, {{{-5, -5}, {5, 5}}, {{5, -5}, {-5, 5}}})
                    .Arc(0, 7, 0, 0, 7, 30, 150)
                    .Record());
    // 9 windmill: a ring with four sails
    r.push_back(Sg().Circle(0, 5, 0, 0, 3)
                    .Line(0, 6, {{{-9, -9}, {-2, -2}}, {{9, 9}, {2, 2}}, {{-9, 9}, {-2, 2}}, {{9, -9}, {2, -2}}})
                    .Record());
    // 10 lighthouse: a bordered tower with its light
    r.push_back(Sg().BorderedArea(15, 0, 4, {{{-3, -8}, {3, -8}, {1, 4}, {-1, 4}}}).Disc(1, 0, 6, 2).Record());
    // 11 cave: a half ring over its floor
    r.push_back(Sg().Arc(6, 8, 0, 0, 6, 0, 180).Line(6, 8, {{{-8, 0}, {8, 0}}}).Record());
    // 12 monument: a plinth and an obelisk
    r.push_back(Sg().Area(14, {Rect(-4, -8, 4, -5)}).Area(14, {{{-2, -5}, {2, -5}, {0, 8}}}).Record());
    // 13 tower: a square outline with a dot
    r.push_back(Sg().Line(0, 6, {Closed(Rect(-5, -5, 5, 5))}).Disc(0, 0, 0, 1.5f).Record());
    // 14 chimney: a tall thin column
    r.push_back(Sg().Area(8, {Rect(-1.5f, -10, 1.5f, 10)}).Record());
    // 15 spot height: a dot
    r.push_back(Sg().Disc(6, 0, 0, 1).Record());
    // 16 ruin: a square in broken strokes (one polyline of four parts)
    r.push_back(Sg().Line(0, 5, {{{-5, -5}, {2, -5}}, {{5, -5}, {5, 2}}, {{5, 5}, {-2, 5}}, {{-5, 5}, {-5, -2}}})
                    .Record());
    // 17 school: a house with a flag
    r.push_back(Sg().BorderedArea(12, 0, 4, {{{-6, -6}, {6, -6}, {6, 2}, {0, 7}, {-6, 2}}})
                    .Line(0, 4, {{{0, 7}, {0, 12}}})
                    .Area(1, {{{0, 12}, {4, 11}, {0, 10}}})
                    .Record());
    // 18 hospital: a red square with a cross-shaped hole (two parts, even-odd)
    r.push_back(Sg().BorderedArea(1, 14, 3,
                                  {Rect(-6, -6, 6, 6), {{-1, -4}, {1, -4}, {1, -1}, {4, -1}, {4, 1}, {1, 1}, {1, 4},
                                                        {-1, 4}, {-1, 1}, {-4, 1}, {-4, -1}, {-1, -1}}})
                    .Record());
    // 19 post office: an envelope
    r.push_back(Sg().BorderedArea(15, 0, 4, {Rect(-7, -4, 7, 4)}).Line(0, 4, {{{-7, 4}, {0, -1}, {7, 4}}}).Record());
    // 20 bus stop: a bordered disc whose two colours are the same (one item)
    r.push_back(Sg().BorderedDisc(4, 4, 5, 0, 0, 4).Line(15, 6, {{{-2, 0}, {2, 0}}}).Record());
    // 21 railway station: a grey block with a black border
    r.push_back(Sg().BorderedArea(8, 0, 5, {Rect(-8, -3, 8, 3)}).Record());
    // 22 parking: a blue square with a white-less P in yellow
    r.push_back(Sg().Area(2, {Rect(-5, -5, 5, 5)})
                    .Line(15, 8, {{{-2, -3}, {-2, 3}, {1, 3}, {2, 2}, {2, 1}, {1, 0}, {-2, 0}}})
                    .Record());
    // 23 campsite: a tent
    r.push_back(Sg().Line(3, 7, {{{-7, -4}, {0, 6}, {7, -4}, {-7, -4}}, {{0, 6}, {0, -4}}}).Record());
    // 24 viewpoint: a fan of rays under an arc
    r.push_back(Sg().Arc(4, 5, 0, 0, 8, 45, 135)
                    .Line(4, 5, {{{0, 0}, {5.66f, 5.66f}}, {{0, 0}, {0, 8}}, {{0, 0}, {-5.66f, 5.66f}}})
                    .Disc(4, 0, 0, 1.2f)
                    .Record());
    // 25 bridge: two rails with their wing ends
    r.push_back(Sg().Line(0, 6, {{{-8, 4}, {-6, 2}, {6, 2}, {8, 4}}, {{-8, -4}, {-6, -2}, {6, -2}, {8, -4}}}).Record());
    // 26 dam: a wall with teeth
    r.push_back(Sg().Line(14, 7, {{{-9, 0}, {9, 0}}, {{-6, 0}, {-6, -3}}, {{0, 0}, {0, -3}}, {{6, 0}, {6, -3}}})
                    .Record());
    // 27 quarry: an arc opening downward with its hatching
    r.push_back(Sg().Arc(6, 6, 0, 0, 7, 200, 340)
                    .Line(6, 4, {{{-4, -3}, {-3, -6}}, {{0, -3}, {0, -7}}, {{4, -3}, {3, -6}}})
                    .Record());
    // 28 memorial stone: a bordered disc in pink, border red
    r.push_back(Sg().BorderedDisc(7, 1, 6, 0, 0, 4).Record());
    // 29 border stone: a small square
    r.push_back(Sg().Area(0, {Rect(-2, -2, 2, 2)}).Record());
    // 30 waterfall: a river line with two falling arcs
    r.push_back(Sg().Line(2, 7, {{{-9, 3}, {0, 3}}})
                    .Arc(2, 5, 0, -1, 4, 0, 90)
                    .Arc(2, 5, 3, -1, 4, 0, 90)
                    .Record());
    // 31 power pylon: a square with its diagonals
    r.push_back(Sg().Line(0, 5, {Closed(Rect(-4, -4, 4, 4)), {{-4, -4}, {4, 4}}, {{4, -4}, {-4, 4}}}).Record());
    // 32 radio mast: a mast with rings of signal, and a marker element of an
    //    unknown type (it draws nothing)
    r.push_back(Sg().Line(0, 6, {{{0, -8}, {0, 4}}})
                    .Unknown(9, {{{0, 0}, {1, 1}}})
                    .Circle(1, 3, 0, 4, 2)
                    .Circle(1, 3, 0, 4, 4)
                    .Disc(1, 0, 4, 0.8f)
                    .Record());
    // 33 wind turbine: a hexagon hub with three blades
    r.push_back(Sg().Area(8, {Ngon(6, 0, 0, 1.5f)})
                    .Line(0, 5, {{{0, 0}, {0, 9}}, {{0, 0}, {7.8f, -4.5f}}, {{0, 0}, {-7.8f, -4.5f}}, {{0, 0}, {0, -10}}})
                    .Record());
    // Damaged on purpose:
    // 34 an unused slot (element count -1)
    r.push_back(Sg().Disc(0, 0, 0, 1).Record());
    r.back().elemCount = -1;
    // 35 a record without elements
    r.push_back(SgRecordOf({}, {}, {}));
    // 36 a polyline that claims more points than its record holds
    r.push_back(SgRecordOf({{2, 0, 1, 1, 1}}, {40}, {0, 0, 1, 1}));
    // 37 drawn so far from its origin that the anchor leaves 16 bits
    r.push_back(Sg().Line(0, 5, {{{-100, 1}, {-99, 2}}}).Record());
    SgFile f = SgFileOf(false, std::move(r));
    // 38 an entry whose record offset lies past the end of the file
    f.entries.push_back(SgEntry{-1, 0x00100000});
    f.slotCount = static_cast<int16_t>(f.entries.size() + 1);
    return f;
}

SgFile Patterns() {
    std::vector<SgRecord> r;
    // 1 hatch: one diagonal across the cell
    r.push_back(Sg().Line(0, 3, {{{0, 0}, {1, 1}}}).Record());
    // 2 cross-hatch
    r.push_back(Sg().Line(0, 3, {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}}).Record());
    // 3 dots
    r.push_back(Sg().Disc(0, 0.5f, 0.5f, 0.08f).Record());
    // 4 bricks: courses and staggered joints
    r.push_back(Sg().Line(1, 3, {{{0, 0}, {1, 0}}, {{0, 0.5f}, {1, 0.5f}}, {{0.5f, 0}, {0.5f, 0.5f}},
                                 {{0, 0.5f}, {0, 1}}, {{1, 0.5f}, {1, 1}}})
                    .Record());
    // 5 marsh: water dashes and a tuft of reeds
    r.push_back(Sg().Line(2, 3, {{{0.1f, 0.3f}, {0.9f, 0.3f}}, {{0.3f, 0.7f}, {0.7f, 0.7f}}})
                    .Line(3, 3, {{{0.5f, 0.3f}, {0.5f, 0.55f}}, {{0.5f, 0.3f}, {0.38f, 0.5f}}, {{0.5f, 0.3f}, {0.62f, 0.5f}}})
                    .Record());
    // 6 orchard: a tree in a bordered disc (a pattern keeps both items, even
    //   in one colour) on a trunk
    r.push_back(Sg().Line(6, 4, {{{0.5f, 0.2f}, {0.5f, 0.45f}}}).BorderedDisc(3, 3, 3, 0.5f, 0.55f, 0.18f).Record());
    // 7 vineyard: rows of small rings
    r.push_back(Sg().Circle(4, 3, 0.25f, 0.25f, 0.12f).Circle(4, 3, 0.75f, 0.75f, 0.12f).Record());
    // 8 woodland: a deciduous crown and a conifer
    r.push_back(Sg().Disc(3, 0.3f, 0.3f, 0.15f).Area(3, {{{0.6f, 0.55f}, {0.9f, 0.55f}, {0.75f, 0.95f}}}).Record());
    // 9 sand: scattered grains
    r.push_back(Sg().Disc(12, 0.15f, 0.2f, 0.04f)
                    .Disc(12, 0.6f, 0.1f, 0.04f)
                    .Disc(12, 0.4f, 0.55f, 0.04f)
                    .Disc(12, 0.85f, 0.6f, 0.04f)
                    .Disc(12, 0.2f, 0.85f, 0.04f)
                    .Record());
    // 10 scree: small rock triangles
    r.push_back(Sg().BorderedArea(8, 14, 2, {{{0.1f, 0.1f}, {0.35f, 0.1f}, {0.2f, 0.3f}},
                                             {{0.55f, 0.5f}, {0.85f, 0.55f}, {0.65f, 0.8f}}})
                    .Record());
    // 11 heath: an arc of a tussock
    r.push_back(Sg().Arc(11, 4, 0.5f, 0.3f, 0.2f, 0, 180).Record());
    // Damaged on purpose:
    // 12 drawn far outside its cell: 5 units is beyond what 16 bits hold
    r.push_back(Sg().Line(0, 1, {{{0, 0}, {5, 5}}}).Record());
    // 13 a negative float count
    r.push_back(Sg().Line(0, 1, {{{0, 0}, {1, 1}}}).Record());
    r.back().floatCount = -4;
    return SgFileOf(true, std::move(r));
}

// One line-style sub-style, element by element; x runs along the line (one
// unit a repeat), y across it about 5000.
class Ls {
public:
    Ls& Segment(int16_t width, float x0, float y0, float x1, float y1, bool coloured = false, bool second = false) {
        return Add(second ? 5 : 0, coloured, width, 0, {x0, Y(y0), x1, Y(y1)});
    }
    Ls& Area(int16_t width, Pts pts, bool coloured = false, bool second = false) {
        std::vector<float> f;
        for (const auto& [x, y] : pts) f.push_back(x), f.push_back(Y(y));
        return Add(second ? 6 : 1, coloured, width, static_cast<int16_t>(pts.size()), f);
    }
    Ls& Circle(int16_t width, float cx, float cy, float r, bool coloured = false) {
        return Add(2, coloured, width, 0, {cx, Y(cy), r});
    }
    Ls& Disc(float cx, float cy, float r, bool coloured = false) { return Add(3, coloured, 0, 0, {cx, Y(cy), r}); }
    Ls& Arc(int16_t width, float cx, float cy, float r, float a1, float a2, bool coloured = false) {
        return Add(4, coloured, width, 0, {cx, Y(cy), r, a1, a2});
    }
    LsSub Sub() const {
        LsSub s;
        s.blob = m_blob;
        return s;
    }
    LsBlob& Blob() { return m_blob; }

private:
    static float Y(float y) { return 5000.0f + y; }
    Ls& Add(int kind, bool coloured, int16_t width, int16_t points, std::vector<float> f) {
        m_blob.elems.push_back({LsType(kind, coloured), static_cast<int8_t>(width), points,
                                static_cast<int16_t>(m_blob.floats.size())});
        m_blob.floats.insert(m_blob.floats.end(), f.begin(), f.end());
        return *this;
    }
    LsBlob m_blob;
};

LineStyleFile Lines() {
    std::vector<Ls> s;
    // 1 solid line
    s.push_back(std::move(Ls().Segment(5, 0, 0, 1, 0)));
    // 2 dashed
    s.push_back(std::move(Ls().Segment(5, 0, 0, 0.6f, 0)));
    // 3 dash-dot, in colour
    s.push_back(std::move(Ls().Segment(5, 0, 0, 0.5f, 0, true).Disc(0.75f, 0, 0.03f, true)));
    // 4 railway: a thick line with cross ties
    s.push_back(std::move(Ls().Segment(10, 0, 0, 1, 0).Segment(5, 0.25f, -0.06f, 0.25f, 0.06f).Segment(
        5, 0.75f, -0.06f, 0.75f, 0.06f, false, true)));
    // 5 fence: a line with rings at its posts
    s.push_back(std::move(Ls().Segment(4, 0, 0, 1, 0).Circle(4, 0.5f, 0, 0.05f)));
    // 6 boundary: dash, dot, dot, in colour
    s.push_back(std::move(Ls().Segment(6, 0, 0, 0.5f, 0, true).Disc(0.65f, 0, 0.025f, true).Disc(0.85f, 0, 0.025f, true)));
    // 7 embankment: a line with its slope ticks below it
    s.push_back(std::move(Ls().Segment(5, 0, 0, 1, 0)
                              .Segment(3, 0.125f, 0, 0.125f, -0.1f)
                              .Segment(3, 0.375f, 0, 0.375f, -0.1f)
                              .Segment(3, 0.625f, 0, 0.625f, -0.1f)
                              .Segment(3, 0.875f, 0, 0.875f, -0.1f)));
    // 8 hedge: a line with half-ring bushes on it
    s.push_back(std::move(Ls().Segment(3, 0, 0, 1, 0).Arc(4, 0.5f, 0, 0.1f, 0, 180, true)));
    // 9 power line: a line with a pylon triangle (an area of the second kind)
    s.push_back(std::move(
        Ls().Segment(3, 0, 0, 1, 0).Area(0, {{0.45f, -0.06f}, {0.55f, -0.06f}, {0.5f, 0.06f}}, true, true)));
    // 10 path: dots along the way
    s.push_back(std::move(Ls().Disc(0.25f, 0, 0.03f).Disc(0.75f, 0, 0.03f)));
    // 11 cliff: a line with triangular teeth (areas)
    s.push_back(std::move(Ls().Segment(5, 0, 0, 1, 0)
                              .Area(0, {{0.1f, 0}, {0.3f, 0}, {0.2f, -0.12f}})
                              .Area(0, {{0.6f, 0}, {0.8f, 0}, {0.7f, -0.12f}})));

    LineStyleFile f;
    for (const Ls& l : s) {
        LsStyle st;
        st.subs.push_back(l.Sub());
        f.styles.push_back(std::move(st));
    }
    // Style 12, damaged on purpose: a sub-style that is fine, one whose
    // element names a negative coordinate index, one without elements, and
    // one whose blob is declared longer than the file.
    LsStyle bad;
    bad.subs.push_back(Ls().Segment(8, 0, 0, 1, 0, true).Sub());
    Ls negative;
    negative.Segment(5, 0, 0, 1, 0);
    negative.Blob().elems[0].coord = -2;
    bad.subs.push_back(negative.Sub());
    bad.subs.push_back(Ls().Sub());
    LsSub cut = Ls().Segment(5, 0, 0, 1, 0).Sub();
    cut.blobSize = 30000;
    bad.subs.push_back(cut);
    f.styles.push_back(std::move(bad));
    // Style 13: no sub-styles.
    LsStyle none;
    none.subCount = -1;
    f.styles.push_back(std::move(none));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mw_make_samples OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    WriteSubgraphFile(dir + "/points.sym", Points());
    WriteSubgraphFile(dir + "/patterns.pat", Patterns());
    Lines().Write(dir + "/lines.lin");
    return 0;
}
