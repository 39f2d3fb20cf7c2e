// Line-style conversion: every sub-style of an old line-style file becomes one
// symbol of kind SYMKIND_LINESTYLE. Items first, then the head (anchored at
// the middle of the vertical extent), then the commit. Sub-style (1, 0) takes
// id 0 and never moves the id counter.
//
// What drops a sub-style is decided by the reader and the range test
// (LoadLineSubStyle); this file turns a sub-style that passed into items.
#include "Markweave.h"

#include "SymbolLib.h"
#include "converter/ConverterState.h"
#include "converter/ReusedBuffers.h"
#include "converter/SymRecords.h"
#include "linestyle/LineStyleExtent.h"
#include "linestyle/LineStyleReader.h"
#include "linestyle/LineStyleSkip.h"
#include "linestyle/LineStyleTransform.h"
#include "oldfile/ByteReader.h"
#include "oldfile/OldFile.h"
#include "symindex/IndexLine.h"

#include <string>
#include <vector>

namespace {

using Extent = LineStyleExtent;

// What a line-style conversion reuses from sub-style to sub-style while
// ConvertLineSty runs (see converter/ReusedBuffers.h).
struct LineStyleScratch {
    LineSubStyle sub;
    std::vector<SYMPOINT> points;  // the item point buffer
    std::string line;              // the index line
};

SYMPOINT Point(float x, float y) { return SYMPOINT{RoundCoord(LineStyleX(x)), RoundCoord(LineStyleY(y))}; }

// Fills `item` and `pts` for one convertible element and widens the extent.
// False when the element yields no item (an area with a negative nPoints).
bool BuildItem(const LINESTYLEELEM& e, const std::vector<float>& f, SYMBOLITEM& item, SYMPOINT* pts,
               Extent& extent) {
    const std::size_t k = static_cast<std::size_t>(e.nCoordIndex);
    switch (e.Kind()) {
        case LS_SEGMENT:
        case LS_SEGMENT2:
            item.byKind = SYMITEM_POLYLINE;
            item.byPartCount = 1;
            item.nPointCount = 2;
            pts[0] = Point(f[k], f[k + 1]);
            pts[1] = Point(f[k + 2], f[k + 3]);
            extent.Point(pts[0].y);
            extent.Point(pts[1].y);
            return true;
        case LS_AREA:
        case LS_AREA2:
            // No item with a negative point count reaches the component.
            if (e.nPoints < 0) return false;
            item.byKind = SYMITEM_POLYGON;
            item.byPartCount = 1;
            item.nPointCount = e.nPoints;
            for (int j = 0; j < e.nPoints; ++j) {
                pts[j] = Point(f[k + 2 * j], f[k + 2 * j + 1]);
                extent.Point(pts[j].y);
            }
            return true;
        case LS_CIRCLE:
        case LS_DISC: {
            item.byKind = (e.Kind() == LS_CIRCLE) ? SYMITEM_CIRCLE : SYMITEM_DISC;
            item.byPartCount = 0;
            item.nPointCount = 2;
            pts[0] = Point(f[k], f[k + 1]);
            const double R = LineStyleRadius(f[k + 2]);
            // The rim is truncated without the 0.5 term; its y is the centre's.
            pts[1] = SYMPOINT{TruncCoord(pts[0].x + R), pts[0].y};
            (void)extent.Circle(pts[0].y, R);  // the range test has seen that it fits
            return true;
        }
        case LS_ARC: {
            item.byKind = SYMITEM_ARC;
            item.byPartCount = 0;
            item.nPointCount = 3;
            pts[0] = Point(f[k], f[k + 1]);
            const double R = LineStyleRadius(f[k + 2]);
            ArcPoints(pts[0].x, pts[0].y, R, f[k + 3], f[k + 4], pts[1], pts[2]);
            // The whole circle counts; the angles play no part.
            (void)extent.Circle(pts[0].y, R);
            return true;
        }
        default: return false;
    }
}

}  // namespace

short CMarkweave::ConvertLineSty(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    std::string reason;
    m_hLineFile = OldFileOpen(pszPath, &reason);
    if (m_hLineFile == HFILE_ERROR) {
        mwconv::ReportFile(this, true, MW_INPUT_LINES, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return 0;
    }
    // Closes the file and sets the handle back to -1 on every way out,
    // exceptions from the index file or the component included.
    OldFileGuard guard(m_hLineFile);
    const OldFileBytes bytes = OldFileView(m_hLineFile);
    const ByteReader file(bytes.data, bytes.size);
    m_nLineCount = ReadLineSlotCount(file);
    // A file without its slot count holds no style, as for the other kinds.
    const MW_FILE_STATE state = bytes.size < 2 ? MW_FILE_TOO_SHORT : MW_FILE_OPENED;
    const int64_t size = static_cast<int64_t>(bytes.size);
    mwconv::ReportFile(this, true, MW_INPUT_LINES, pszPath, state, m_nLineCount, size, "");
    const bool observed = mwconv::ObserverOf(this) != nullptr;
    ScratchKeeper<LineStyleScratch> scratch;  // reused by every sub-style's conversion
    WalkLineStyles(
        file, m_nLineCount,
        [this, observed](int16_t style, LineStyleReason r, const LINESTYLEENTRY& entry) {
            if (!observed) return;
            LineSubStyle none;
            const MW_SKIP skip = r == LineStyleReason::None ? mwconv::NoSkip() : LineStyleSkipOf(r, none);
            mwconv::ReportStyle(this, MW_STYLE_EVENT{style, entry.nSubCount, skip});
        },
        [this](int16_t style, int16_t sub) { (void)ConvertALineSty(style, sub); });
    mwconv::ReportFile(this, false, MW_INPUT_LINES, pszPath, state, m_nLineCount, size, "");
    return 1;
}

short CMarkweave::ConvertALineSty(short nStyle, short nSub) {
    // Only while ConvertLineSty holds the file open, and with a library.
    if (m_pLib == nullptr || m_hLineFile == HFILE_ERROR) return 0;

    const OldFileBytes bytes = OldFileView(m_hLineFile);
    const ByteReader file(bytes.data, bytes.size);
    ScratchLease<LineStyleScratch> scratch;
    LineSubStyle& sub = scratch->sub;
    const LineStyleReason reason = LoadLineSubStyle(file, m_nLineCount, nStyle, nSub, sub);
    if (reason != LineStyleReason::None) {
        if (mwconv::ObserverOf(this) != nullptr)
            mwconv::ReportSkip(this, MW_INPUT_LINES, nStyle, nSub, LineStyleSkipOf(reason, sub),
                               DescribeLineStyleSkip(reason, sub));
        return 1;
    }

    CMapSymbol symbol(nullptr);
    // The item point buffer: room for 16383 points, reused by every item.
    // Allocated only once a sub-style is converted: a file may declare
    // millions of sub-styles that are all dropped.
    std::vector<SYMPOINT>& points = scratch->points;
    if (points.size() < static_cast<size_t>(kLineStyleMaxAreaPoints)) points.resize(kLineStyleMaxAreaPoints);
    Extent extent;
    int32_t nIgnored = 0;
    int32_t nEmpty = 0;

    for (const LINESTYLEELEM& e : sub.elements) {
        SYMBOLITEM item{};
        SetItemColor(item, e.Colored() ? 1 : 0);
        SetItemWidth(item, e.cWidthIndex);
        if (!e.Convertible()) {
            ++nIgnored;
            continue;
        }
        if (!BuildItem(e, sub.floats, item, points.data(), extent)) {
            ++nEmpty;
            continue;
        }
        (void)symbol.AppendItem(&item, reinterpret_cast<unsigned char*>(points.data()));
    }

    const bool bFirst = (nStyle == 1 && nSub == 0);
    const int32_t lID = bFirst ? 0 : m_nNextID;
    SYMBOLHEAD head;
    (void)symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_LINESTYLE, lID, 0, extent.AnchorY());
    (void)symbol.SetSymbolHead(&head);
    mwconv::SetPending(this, {MW_INPUT_LINES, nStyle, nSub, lID, nIgnored, nEmpty});
    ComposeLineStyleIndexLine(scratch->line, nStyle, nSub, lID);
    CommitSymbol(&symbol, scratch->line, !bFirst);
    return 1;
}
