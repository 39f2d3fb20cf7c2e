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

// The items of a stored symbol and their point form, as the gallery draws them.
std::vector<DrawItem> ItemsOf(const orvane::StoredSymbol& sym);

// The shifts (in whole cells, i along x and j along y, y up) at which a
// pattern's drawing reaches into its cell, or a line style's into its
// repeat (j 0), in drawing order: rows of j, each along i. A shift is taken
// only when one of the items reaches into the cell at it; (0, 0) is always
// taken.
std::vector<std::pair<int, int>> WrappedCopies(const orvane::StoredSymbol& sym);

// The symbol's standalone SVG over its geometry's box. A pattern's cell also
// carries the parts of items that lie outside it, shifted by whole cells, so
// that its tiles join as the gallery's tiling does: the drawing is written
// once and each shifted copy (WrappedCopies) is a <use> of it.
std::string ExportSvg(const orvane::StoredSymbol& sym, const SymbolGeometry& g, const Palette& palette);

// What a symbol carries besides its drawing: the old record it came from
// ("points.sym record 3"), or empty when it is not known.
struct ExportEntry {
    const orvane::StoredSymbol* sym = nullptr;
    std::string from;
};

// The QGIS style file of the entries, in their order: <symbol> elements named
// by id, tagged with the kind (and the old record), each with one SvgMarker,
// MarkerLine or SVGFill layer carrying the SVG as base64.
std::string QgisStyleXml(const std::vector<ExportEntry>& entries, const Palette& palette, double mmPerSymbol);
// The same file written as it goes: the opening, one symbol at a time, and
// the end.
void QgisStyleBegin(std::ostream& out);
void WriteQgisSymbol(std::ostream& out, const ExportEntry& entry, const Palette& palette, double mmPerSymbol);
void QgisStyleEnd(std::ostream& out);

// The SLD of one symbol, its graphic the SVG file `svgName` beside it.
std::string SymbolSld(const ExportEntry& entry, const std::string& svgName, double mmPerSymbol);

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

// Text for an XML attribute or element: markup escaped, U+FFFD for bytes
// that begin no well-formed UTF-8 sequence and for characters XML does not
// allow.
std::string XmlText(const std::string& s);

// A decimal number with up to 6 decimals and no trailing zeros, "." always.
std::string Decimal(double v);
