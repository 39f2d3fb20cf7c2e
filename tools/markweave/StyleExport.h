// A library as styles that other GIS programs read: one QGIS style file (a
// <qgis_style> of every symbol) or one SE 1.1 StyledLayerDescriptor per
// symbol with its SVG beside it. The SVG of a symbol is drawn by the
// gallery's own code (Drawing.h: the same items, the same palette); what is
// added here is the box each consumer needs and where the anchor falls in it.
//
// Scale: 10000 symbol units are `mmPerSymbol` millimetres (5 by default, the
// gallery's scale); everything in the SVG scales with it, line widths
// included. Lengths for SLD are in pixels of 0.28 mm, the standard rendering
// pixel of SE.
#pragma once

#include "orvane/LibFile.h"
#include "tools/markweave/Drawing.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/Text.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

constexpr double kDefaultMmPerSymbol = 5.0;
constexpr double kSymbolUnits = 10000.0;  // a point symbol's larger side, a pattern cell, a line style's repeat
constexpr double kSldPixelMM = 0.28;

enum class ExportKind { Point, Pattern, Line, Other };

ExportKind ExportKindOf(uint16_t wKind);

// "point", "pattern", "line style", "other".
const char* ExportKindWord(ExportKind kind);

// Where a symbol's drawing goes and how large it is.
struct SymbolGeometry {
    Box box;                 // the SVG's viewBox, in symbol units (y up)
    double widthMM = 0;      // the drawing's width (QGIS: the marker's size, the fill's tile width)
    double heightMM = 0;
    // Point symbols: the centre of the box minus the anchor, in mm, y down
    // (QGIS centres a marker on the point and then moves it by this offset).
    double offsetXMM = 0, offsetYMM = 0;
    // Line styles: the distance between markers (one repeat), and where the
    // first one sits along the line (the middle of the first repeat).
    double intervalMM = 0, firstMM = 0;
};

// Point symbols: the items' box made square about its centre (an empty one a
// whole symbol's side about the anchor). Line styles: exactly one repeat
// along x, and across it as far as the items reach on either side of the
// anchor, so that the anchor is on the middle line. Patterns: exactly one
// cell.
SymbolGeometry GeometryOf(const orvane::StoredSymbol& sym, double mmPerSymbol);

// The items of a stored symbol (ItemsOf) and their point form (PointFormOf)
// are the gallery's (Drawing.h).

// The shifts (in whole cells, i along x and j along y, y up) at which a
// pattern's drawing reaches into its cell, or a line style's into its
// repeat (j 0), in drawing order: rows of j, each along i. A shift is taken
// only when one of the items reaches into the cell at it; (0, 0) is always
// taken.
std::vector<std::pair<int, int>> WrappedCopies(const orvane::StoredSymbol& sym);

// The symbol's standalone SVG over its geometry's box. A pattern's cell also
// carries the parts of items that lie outside it, shifted by whole cells, so
// that its tiles join as the gallery's tiling does: the drawing is written
// once and each shifted copy (WrappedCopies) is a <use> of it. A line
// style's repeat holds its items cut to it (CutToRepeat).
std::string ExportSvg(const orvane::StoredSymbol& sym, const SymbolGeometry& g, const Palette& palette);

// What a symbol carries besides its drawing: the old record it came from
// ("points.sym record 3"), or empty when it is not known.
struct ExportEntry {
    const orvane::StoredSymbol* sym = nullptr;
    std::string from;
};

// How symbols are named: "PREFIX-KIND-ID", the id zero-padded to `digits`
// (so that names sort in id order), then the old record in brackets when it
// is known: "lib7-points-0003 (points.sym record 3)".
struct ExportNaming {
    std::string prefix = "lib";
    int digits = 4;
};

// The digits of the names' ids: at least 4, and as many as `largest` has,
// the largest id of the symbols named (a negative id's size without its
// sign, IdSize).
int NameDigits(uint64_t largest);
uint64_t IdSize(int64_t id);

// "points", "patterns", "lines", "other": the kind in a symbol's name.
const char* ExportNameWord(ExportKind kind);

std::string ExportName(const ExportEntry& entry, const ExportNaming& naming);

// The old file of a `from` text ("points.sym" of "points.sym record 3"), or
// empty: one tag per old file.
std::string FromFile(const std::string& from);

// How one item of a line style becomes a QGIS line layer. A run along the
// line's axis (a horizontal segment) is a SimpleLine with a dash pattern; a
// stroke across it (a segment more across than along, within one repeat) a
// HashLine; a disc or a dot within one repeat a MarkerLine of one
// SimpleMarker circle, a ring one of an SvgMarker of the circle (QGIS's
// symbol colour reaches no SimpleMarker's outline). Everything else (areas, arcs, longer polylines, what
// crosses a repeat's edge) is drawn: one MarkerLine of one SvgMarker holding
// one repeat of it, cut at the repeat's edges. None: an item that draws
// nothing.
enum class LinePart { Run, Hash, Ring, Disc, Dot, Drawn, None };
LinePart LinePartOf(const DrawItem& item);
// The QGIS layer class of a part: "SimpleLine", "HashLine", "MarkerLine".
const char* QgisLayerClassOf(LinePart part);

// The drawn items of a line style cut to one repeat (x from 0 to 10000):
// what lies beyond an edge is shifted by whole repeats into it and cut there,
// circles and arcs that cross an edge as polylines and areas. Bare form.
std::vector<DrawItem> CutToRepeat(const std::vector<DrawItem>& items);

// An SVG's colours made QGIS parameters: every fill and stroke colour
// "param(fill) #rrggbb" (QGIS's symbol colour is its layers' fill colour,
// and recolouring sets that alone), every stroke width "param(outline-width)
// W" when all strokes share one width W, which goes to `strokeWidth` (0
// otherwise): the stroke width that QGIS's layer must then carry. Only for a
// drawing of one colour; other consumers read no parameters.
std::string WithQgisParameters(const std::string& svg, double* strokeWidth = nullptr);

// The QGIS style file of the entries, in their order: <symbol> elements named
// by ExportName, tagged with the kind and the old file, each point symbol an
// SvgMarker, each pattern an SVGFill, each line style QGIS's own line layers
// (LinePartOf) with the SVG of what remains.
std::string QgisStyleXml(const std::vector<ExportEntry>& entries, const Palette& palette, double mmPerSymbol,
                         const ExportNaming& naming = {});
// The same file written as it goes: the opening, one symbol at a time, and
// the end.
void QgisStyleBegin(std::ostream& out);
void WriteQgisSymbol(std::ostream& out, const ExportEntry& entry, const Palette& palette, double mmPerSymbol,
                     const ExportNaming& naming = {});
void QgisStyleEnd(std::ostream& out);

// The SLD of one symbol, its graphic the SVG file `svgName` beside it. A line
// style whose items are all runs along the axis is a dashed line per run,
// which QGIS and MapServer read; any other line style a GraphicStroke.
std::string SymbolSld(const ExportEntry& entry, const std::string& svgName, double mmPerSymbol,
                      const ExportNaming& naming = {}, const Palette& palette = Palette::Default());
