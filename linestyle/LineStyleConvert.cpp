// Line-style conversion: every sub-style of an old line-style file becomes one
// symbol of kind SYMKIND_LINESTYLE. Items first, then the head (anchored at
// the middle of the vertical extent), then the commit. Sub-style (1, 0) takes
// id 0 and never moves the id counter.
//
// What drops a sub-style is decided by the reader and the range test
// (LoadLineSubStyle); the items of a sub-style that passed are built by
// EmitLineStyleItems (LineStyleItems.cpp) and appended here.
#include "linestyle/LineStyleConvert.h"

#include "SymbolLib.h"
#include "converter/ItemSink.h"
#include "converter/ReusedBuffers.h"
#include "converter/SymRecords.h"
#include "linestyle/LineStyleExtent.h"
#include "linestyle/LineStyleItems.h"
#include "linestyle/LineStyleReader.h"
#include "linestyle/LineStyleSkip.h"
#include "linestyle/LineStyleTransform.h"
#include "oldfile/ByteReader.h"
#include "oldfile/OldFile.h"
#include "symindex/IndexLine.h"

#include <string>
#include <vector>

namespace {

// What a line-style conversion reuses from sub-style to sub-style while
// ConvertLineSty runs (see converter/ReusedBuffers.h).
struct LineStyleScratch {
    LineSubStyle sub;
    std::vector<SYMPOINT> points;  // the item point buffer
    std::string line;              // the index line
    std::vector<MW_ELEMENT_NOTE> ignored;  // the elements that yield no item
};

}  // namespace

namespace linestyle {

short ConvertLineStyleFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    std::string reason;
    rhFile = OldFileOpen(pszPath, &reason);
    if (rhFile == HFILE_ERROR) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return 0;
    }
    // Closes the file and sets the handle back to -1 on every way out,
    // exceptions from the index file or the component included.
    OldFileGuard guard(rhFile);
    const OldFileBytes bytes = OldFileView(rhFile);
    const ByteReader file(bytes.data, bytes.size);
    rnCount = ReadLineSlotCount(file);
    const int16_t nCount = rnCount;
    // A file without its slot count holds no style, as for the other kinds.
    const MW_FILE_STATE state = bytes.size < 2 ? MW_FILE_TOO_SHORT : MW_FILE_OPENED;
    const int64_t size = static_cast<int64_t>(bytes.size);
    // What the file is, before anything of it is converted. (A file too
    // short for its slot count converts nothing either way.)
    std::string refused;
    if (ctx.Refuses(MW_INPUT_LINES, pszPath, file, refused) && state == MW_FILE_OPENED) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_REFUSED, nCount, size, refused);
        return 0;
    }
    // A file that declares more work than the limit is refused before any
    // sub-style is converted.
    const uint64_t limit = ctx.WorkLimit(bytes.size);
    const std::string tooLarge = ctx.TooLargeText(LineStyleDeclaredWork(file, nCount, limit), limit, bytes.size);
    if (!tooLarge.empty()) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_TOO_LARGE, nCount, size, tooLarge);
        return 0;
    }
    ctx.ReportFile(true, MW_INPUT_LINES, pszPath, state, nCount, size, "");
    const bool observed = ctx.Observer() != nullptr;
    ScratchKeeper<LineStyleScratch> scratch;  // reused by every sub-style's conversion
    WalkLineStyles(
        file, nCount,
        [&ctx, observed](int16_t style, LineStyleReason r, const LINESTYLEENTRY& entry) {
            if (!observed) return;
            LineSubStyle none;
            const MW_SKIP skip = r == LineStyleReason::None ? mwconv::NoSkip() : LineStyleSkipOf(r, none);
            ctx.ReportStyle(MW_STYLE_EVENT{style, entry.nSubCount, skip});
        },
        [&ctx, &rhFile, &rnCount](int16_t style, int16_t sub) {
            (void)ConvertLineStyleRecord(ctx, rhFile, rnCount, style, sub);
        });
    ctx.ReportFile(false, MW_INPUT_LINES, pszPath, state, nCount, size, "");
    return 1;
}

short ConvertLineStyleRecord(mwconv::ConvertContext& ctx, HFILE hFile, int16_t nCount, short nStyle, short nSub) {
    // Only while a whole-file conversion holds the file open.
    if (hFile == HFILE_ERROR) return 0;

    const OldFileBytes bytes = OldFileView(hFile);
    const ByteReader file(bytes.data, bytes.size);
    ScratchLease<LineStyleScratch> scratch;
    LineSubStyle& sub = scratch->sub;
    const LineStyleReason reason = LoadLineSubStyle(file, nCount, nStyle, nSub, sub);
    if (reason != LineStyleReason::None) {
        if (ctx.Observer() != nullptr)
            ctx.ReportSkip(MW_INPUT_LINES, nStyle, nSub, LineStyleSkipOf(reason, sub), DescribeLineStyleSkip(reason, sub));
        return 1;
    }

    CMapSymbol symbol(nullptr);
    // The item point buffer: room for 16383 points, reused by every item.
    // Allocated only once a sub-style is converted: a file may declare
    // millions of sub-styles that are all dropped.
    std::vector<SYMPOINT>& points = scratch->points;
    if (points.size() < static_cast<size_t>(kLineStyleMaxAreaPoints)) points.resize(kLineStyleMaxAreaPoints);
    LineStyleExtent extent;
    int32_t nIgnored = 0;
    int32_t nEmpty = 0;
    SymbolItemSink sink(symbol);
    EmitLineStyleItems(sink, sub, points.data(), extent, nIgnored, nEmpty);

    const bool bFirst = (nStyle == 1 && nSub == 0);
    const int32_t lID = bFirst ? 0 : ctx.NextID();
    SYMBOLHEAD head;
    (void)symbol.GetSymbolHead(&head);
    FillHead(head, SYMKIND_LINESTYLE, lID, 0, extent.AnchorY());
    (void)symbol.SetSymbolHead(&head);
    ComposeLineStyleIndexLine(scratch->line, nStyle, nSub, lID);
    NoteIgnoredElements(sub, scratch->ignored);
    ctx.Commit(symbol, scratch->line, !bFirst,
               {MW_INPUT_LINES, nStyle, nSub, lID, nIgnored, nEmpty, scratch->ignored.data(),
                static_cast<int32_t>(scratch->ignored.size())});
    return 1;
}

}  // namespace linestyle
