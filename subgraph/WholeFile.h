// The whole-file walk that point symbols and patterns share: open the old
// file into the converter's handle member, read the slot count into its count
// member, convert records 1 to count - 1, and close the file again. The
// converter's observer hears how the file was met, before and after.
#pragma once

#include "converter/ConvertContext.h"
#include "converter/ReusedBuffers.h"
#include "oldfile/OldFile.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphReader.h"

#include <cstdint>
#include <string>

namespace subgraph {

// False when the file cannot be opened, has a verdict that the converter
// refuses, or declares more work than the converter's limit (nothing
// converted). The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
template <class ConvertRecord>
bool ConvertWholeFile(mwconv::ConvertContext& ctx, MW_INPUT_KIND kind, char* pszPath, HFILE& rhFile, int16_t& rnCount,
                      ConvertRecord convert) {
    std::string reason;
    rhFile = OldFileOpen(pszPath, &reason);
    if (rhFile == HFILE_ERROR) {
        ctx.ReportFile(true, kind, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return false;
    }
    OldFileGuard guard(rhFile);
    ScratchKeeper<SubgraphScratch> scratch;  // reused by every record's conversion
    const OldFileBytes view = OldFileView(rhFile);
    const int64_t size = static_cast<int64_t>(view.size);
    int16_t nCount = 0;
    const bool counted = ReadSlotCount(ByteReader(view.data, view.size), nCount);
    const MW_FILE_STATE state = counted ? MW_FILE_OPENED : MW_FILE_TOO_SHORT;
    if (!counted) nCount = 0;
    rnCount = nCount;
    // What the file is, before anything of it is converted. (A file too
    // short for its slot count converts nothing either way.)
    std::string refused;
    if (ctx.Refuses(kind, pszPath, ByteReader(view.data, view.size), refused) && counted) {
        ctx.ReportFile(true, kind, pszPath, MW_FILE_REFUSED, nCount, size, refused);
        return false;
    }
    // A file that declares more work than the limit is refused before any
    // record is converted.
    const uint64_t limit = ctx.WorkLimit(view.size);
    const DeclaredWork work = SubgraphDeclaredWork(ByteReader(view.data, view.size),
                                                   kind == MW_INPUT_POINTS ? FileKind::Points : FileKind::Patterns,
                                                   nCount, limit);
    const std::string tooLarge = ctx.TooLargeText(work, limit, view.size);
    if (!tooLarge.empty()) {
        ctx.ReportFile(true, kind, pszPath, MW_FILE_TOO_LARGE, nCount, size, tooLarge);
        return false;
    }
    ctx.ReportFile(true, kind, pszPath, state, nCount, size, "");
    for (short i = 1; i < rnCount; ++i) convert(i);
    ctx.ReportFile(false, kind, pszPath, state, nCount, size, "");
    return true;
}

}  // namespace subgraph
