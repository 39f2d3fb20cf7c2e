/*
 * Fills the record fields that conversions share and computes arc end points. The setters write
 * straight into the caller's record and keep no state. Arc points stay doubles until the last step
 * narrows them to 16 bits, and the range checks tell beforehand whether that wraps.
 */
#include "kit/SymRecords.h"

#include "symindex/IndexLine.h"
#include "kit/TrigExact.h"

#include <cmath>
#include <cstring>

const double g_dLineWidthMM[kLineWidthCount] = {
    0.05, 0.05, 0.08, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5,
    0.6,  0.7,  0.8,  0.9, 1.0,  1.1, 1.2,  1.3, 1.4,  1.5, 1.6,
    1.7,  1.8,  1.9,  2.0, 2.1,  2.2, 2.3,  2.4, 2.5,  2.6, 2.7,
};

// The open lower bound admits -32768.9, which truncates to -32768.
bool FitsTrunc(double v) { return v > -32769.0 && v < 32768.0; }

bool FitsCoord(double v) {
    int32_t t = coord_detail::Trunc32(v + 0.5);
    // Trunc32 turns NaN into 0, which would pass the range test alone.
    return !std::isnan(v) && t >= -32768 && t <= 32767;
}

void SetItemWidth(SYMBOLITEM& item, int index) {
    const int row = (index >= 0 && index < kLineWidthCount) ? index : kOutOfTableWidthIndex;
    // The cast drops any fraction: index 28 gives 229, as 2.3 * 100.0 falls just below 230.
    item.nWidth = static_cast<int16_t>(static_cast<int32_t>(g_dLineWidthMM[row] * 100.0));
    item.byWidthFlag = (index == 0) ? 1 : 0;
}

void SetItemColor(SYMBOLITEM& item, int32_t value) {
    item.lColor = value;
    item.byColorFlag = (value == 0) ? 1 : 0;
}

void FillHead(SYMBOLHEAD& head, uint16_t wKind, int32_t lID, int16_t nAnchorX, int16_t nAnchorY) {
    head.wKind = wKind;
    head.lID = lID;
    // "%d" of a 32-bit value takes at most 11 characters: it always fits
    // with its terminating zero.
    char name[SYMBOL_NAME_BYTES] = {};
    FormatDecimal(name, lID);
    // Copying the whole zero-filled array clears old bytes after the name.
    std::memcpy(head.szName, name, sizeof name);
    head.nAnchorX = nAnchorX;
    head.nAnchorY = nAnchorY;
}

void ArcPointValues(int16_t cx, int16_t cy, double R, double a1Deg, double a2Deg, double v[4],
                    trig::SinCosMemo* memo) {
    const double a1 = a1Deg / 180.0 * kPi;
    const double a2 = a2Deg / 180.0 * kPi;
    double s1, c1, s2, c2;
    trig::SinCosExact(a1, s1, c1, memo);
    trig::SinCosExact(a2, s2, c2, memo);
    v[0] = cx + R * c1;
    v[1] = cy + R * s1;
    v[2] = cx + R * c2;
    v[3] = cy + R * s2;
}

void ArcPoints(int16_t cx, int16_t cy, double R, double a1Deg, double a2Deg, SYMPOINT& start, SYMPOINT& end,
               trig::SinCosMemo* memo) {
    double v[4];
    ArcPointValues(cx, cy, R, a1Deg, a2Deg, v, memo);
    // Out-of-range values wrap: 40000.0 becomes -25536.
    start.x = RoundCoord(v[0]);
    start.y = RoundCoord(v[1]);
    end.x = RoundCoord(v[2]);
    end.y = RoundCoord(v[3]);
}
