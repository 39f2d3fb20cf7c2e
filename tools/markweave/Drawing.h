// Drawing items as SVG. A drawing is one more sink of the conversions' item
// builders (kit/ItemSink.h): the old record, decoded by the readers
// and walked by the same code that fills the component's symbol, lands here
// as items; the new symbol, read back from the library file, is a list of
// the same items. Both become SVG through the one function below, so old and
// new are drawn by the same rules.
//
// Scale: a symbol's 16-bit units are drawn at kUnitsPerMM (10000 units, the
// larger side of a point symbol or one pattern cell, are 5 mm), and nWidth
// (hundredths of a millimetre) becomes a stroke of nWidth * kUnitsPerMM / 100
// units.
#pragma once

#include "SymbolLib.h"
#include "kit/ItemSink.h"
#include "orvane/LibFile.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/Text.h"

#include <string>
#include <vector>

constexpr double kUnitsPerMM = 2000.0;

// The width an item is drawn at, in hundredths of a millimetre: its nWidth,
// or for a width of 0 or less (no old width gives one) the thinnest old
// width, 5, the width the conversions give a width index without a table
// entry. No item is drawn invisible or with an invalid stroke.
constexpr int kThinnestWidth = 5;
int WidthHundredths(int16_t nWidth);

struct DrawItem {
    SYMBOLITEM header{};
    std::vector<SYMPOINT> points;
};

// How an item's point data is laid out: parts ended by (-1, -1) (point
// symbols and patterns) or one bare list (line styles).
enum class PointForm { Terminated, Bare };

class DrawingSink final : public ItemSink {
public:
    void Item(SYMBOLITEM& item, const SYMPOINT* pPoints) override;
    std::vector<DrawItem> items;
};

// A stored symbol's items, handed to `sink` one by one as a conversion hands
// them over: what the library holds is drawn through the same sink as an old
// record's walk.
void EmitStoredItems(const orvane::StoredSymbol& sym, ItemSink& sink);
// The items of a stored symbol (through a DrawingSink), and their point form:
// bare for a line style, parts ended by (-1, -1) for every other kind.
std::vector<DrawItem> ItemsOf(const orvane::StoredSymbol& sym);
PointForm PointFormOf(const orvane::StoredSymbol& sym);

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in item units, y up
    double W() const { return x1 - x0; }
    double H() const { return y1 - y0; }
};

// An item's stroke width in item units (WidthHundredths at kUnitsPerMM).
double StrokeOf(const DrawItem& it);

// The bounding box of the items (circles and arcs as their whole circle,
// strokes by half their width); empty items give an empty box at (0, 0).
Box ItemsBox(const std::vector<DrawItem>& items, PointForm form);

// The SVG elements of the items, in item order, at coordinates (x, -y): SVG's
// y runs down, the symbols' up. Polygons are filled by the even-odd rule,
// polylines, circles and arcs stroked at their width, discs filled. A dot (a
// polyline part whose points coincide, a circle of radius 0) is a disc of the
// stroke's width, so that every SVG renderer draws it; a disc of radius 0 and
// an arc without a sweep draw nothing in any of them, and are left out.
std::string SvgItems(const std::vector<DrawItem>& items, PointForm form, const Palette& palette);

// A marker for the anchor (or the old origin) at (x, y): a small cross.
std::string SvgAnchor(double x, double y, double size);

// "x y w h" of a box in SVG's coordinates (y flipped).
std::string ViewBox(const Box& b);
