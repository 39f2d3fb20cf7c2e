// The rules that every conversion shares when it fills head and item records:
// coordinates to 16 bits, the line-width table, widths and colours, and the
// circle and arc points built from a converted centre.
#pragma once

#include "SymbolLib.h"

#include <cmath>
#include <cstdint>

namespace trig {
class SinCosMemo;  // kit/TrigExact.h
}

constexpr int kLineWidthCount = 33;
extern const double g_dLineWidthMM[kLineWidthCount];

// The width given to an old width index outside 0 to 32: index 0's entry,
// the thinnest line, with byWidthFlag 0 (only index 0 itself sets the flag).
constexpr int kOutOfTableWidthIndex = 0;

namespace coord_detail {
// Truncation toward zero to a 32-bit integer, saturating outside its range.
inline int32_t Trunc32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int16_t Low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}
}  // namespace coord_detail

// Adds 0.5, truncates toward zero and keeps the low 16 bits. Values whose
// sum lies outside the 32-bit range saturate there before the cut (never
// undefined behaviour); NaN gives 0.
inline int16_t RoundCoord(double v) { return coord_detail::Low16(coord_detail::Trunc32(v + 0.5)); }

// Truncates toward zero without adding 0.5, then keeps the low 16 bits, with
// the same saturation as RoundCoord.
inline int16_t TruncCoord(double v) { return coord_detail::Low16(coord_detail::Trunc32(v)); }

// True when v + 0.5 truncated toward zero fits in 16 bits, i.e. RoundCoord
// keeps the value rather than wrapping it.
bool FitsCoord(double v);

// True when v truncated toward zero fits in 16 bits (TruncCoord keeps it);
// false for NaN.
bool FitsTrunc(double v);

// nWidth = trunc(table[index] * 100.0); byWidthFlag = (index == 0).
void SetItemWidth(SYMBOLITEM& item, int index);

// lColor = value (16-bit old colours are sign-extended by the caller's type);
// byColorFlag = (lColor == 0).
void SetItemColor(SYMBOLITEM& item, int32_t value);

// The head fields that every conversion sets: kind, id, name "%d", anchor.
void FillHead(SYMBOLHEAD& head, uint16_t wKind, int32_t lID, int16_t nAnchorX, int16_t nAnchorY);

constexpr double kPi = 3.141592653589793;

// Form D: start and end points of an arc of radius R (not rounded) about the
// converted centre (cx, cy), angles in degrees.
// The same points before rounding: start x, start y, end x, end y.
void ArcPointValues(int16_t cx, int16_t cy, double R, double a1Deg, double a2Deg, double v[4],
                    trig::SinCosMemo* memo = nullptr);
void ArcPoints(int16_t cx, int16_t cy, double R, double a1Deg, double a2Deg, SYMPOINT& start, SYMPOINT& end,
               trig::SinCosMemo* memo = nullptr);
