// The fixed coordinate transform of line styles and its 16-bit range test.
//
// Every style uses the same transform: X = RoundCoord(x * 10000),
// Y = RoundCoord((y - 5000) * 10000), a radius r becomes R = r * 10000 (a
// double, not rounded). The range test decides, from the decoded floats
// alone, whether every value that the conversion stores in 16 bits keeps its
// value; a sub-style for which it does not is dropped rather than wrapped.
// It lives beside the reader so that the tool's summary reaches the same
// verdict as the conversion.
#pragma once

#include "linestyle/LineStyleReader.h"

constexpr double kLineStyleFactor = 10000.0;
constexpr double kLineStyleYOffset = 5000.0;

inline double LineStyleX(float x) { return static_cast<double>(x) * kLineStyleFactor; }
inline double LineStyleY(float y) { return (static_cast<double>(y) - kLineStyleYOffset) * kLineStyleFactor; }
inline double LineStyleRadius(float r) { return static_cast<double>(r) * kLineStyleFactor; }

// True when v + 0.5, truncated toward zero, lies in -32768..32767 (so
// RoundCoord keeps it); false for NaN. Implies that v truncated fits too.
bool LineStyleRoundFits(double v);

// The range test over every convertible element, in order:
// - segment and area points: X and Y must round into 16 bits;
// - circles, discs and arcs: the centre must, and so must the whole circle,
//   centre X and Y (as rounded) plus and minus |R| -- which covers the rim
//   point, the arc points and the values the vertical extent stores;
//   an arc's angles must be finite numbers.
// OutOfRange (with s.nFailedElement set) or None.
LineStyleReason CheckLineStyleRange(LineSubStyle& s);

// ReadLineSubStyle, then CheckLineStyleRange: the whole verdict on one
// sub-style, as the conversion and the summaries take it.
LineStyleReason LoadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out);
