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

namespace trig {
class SinCosMemo;  // kit/TrigExact.h
}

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
// - circles, discs and arcs: the centre must, and so must every other value
//   the conversion stores: the rim x of a circle or disc (centre x + R,
//   truncated), an arc's start and end points, and the values that the
//   vertical extent takes from centre y plus and minus R (run in element
//   order, as the conversion runs it); an arc's angles must be finite.
// OutOfRange (with s.nFailedElement set) or None.
LineStyleReason CheckLineStyleRange(LineSubStyle& s, trig::SinCosMemo* memo = nullptr);

// ReadLineSubStyle, then CheckLineStyleRange: the whole verdict on one
// sub-style, as the conversion and the summaries take it.
LineStyleReason LoadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out, trig::SinCosMemo* memo = nullptr);
