// The conversion that point symbols and patterns share (WholeFile.h): one
// record worked (read, judged, its items built) and finished (skipped, or
// its head set and committed), and the whole-file walk.
#include "subgraph/WholeFile.h"

#include "kit/OrderedWork.h"
#include "kit/ReusedBuffers.h"
#include "kit/SymRecords.h"
#include "oldfile/OldFile.h"
#include "platform/Crew.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphSkip.h"
#include "symindex/IndexLine.h"

#include <optional>
#include <string>
#include <vector>

namespace subgraph {

namespace {

// One record worked: its verdict and, when it converts, its items and the
// elements that yield none.
struct RecordWork {
    RecordVerdict v;
    std::optional<CMapSymbol> symbol;
    std::vector<MW_ELEMENT_NOTE> ignored;
};

void WorkRecord(const SubgraphKind& kind, const ByteReader& file, int16_t nIndex, RecordWork& out,
                       SubgraphScratch& scratch) {
    out.symbol.reset();
    // The one verdict that inspect gives too.
    out.v = JudgeRecord(file, kind.file, nIndex, scratch.rec);
    if (!out.v.Converts()) return;
    out.symbol.emplace(nullptr);
    std::vector<SYMPOINT>& points = scratch.points;
    points.reserve(static_cast<size_t>(kind.nReservePoints));
    EmitItems(*out.symbol, scratch.rec, out.v.t, kind.bDiscBorderAlways, points);
    NoteIgnoredElements(scratch.rec, out.ignored);
}

// Returns what the single conversion returns: 0 for a record that is
// malformed or unfit, 1 otherwise.
short FinishRecord(mwconv::ConvertContext& ctx, const SubgraphKind& kind, int16_t nIndex, RecordWork& w,
                          std::string& line) {
    if (!w.symbol) {
        ctx.ReportSkip(kind.input, nIndex, -1, w.v.skip, w.v.text);
        // A record that holds nothing is done with; a malformed or unfit one is not.
        return ((kind.bUnusedIsDone && w.v.state == ReadState::Unused) || w.v.skip.code == MW_SKIP_NO_ELEMENTS) ? 1
                                                                                                                : 0;
    }
    const Transform& t = w.v.t;
    CMapSymbol& symbol = *w.symbol;
    SYMBOLHEAD head;
    symbol.GetSymbolHead(&head);
    const SYMPOINT anchor = kind.bAnchorFromOrigin ? OriginPoint(t) : SYMPOINT{0, 0};
    FillHead(head, kind.wSymKind, ctx.NextID(), anchor.x, anchor.y);
    symbol.SetSymbolHead(&head);
    ComposeIndexLine(line, kind.nIndexKind, nIndex, head.lID);
    const int32_t nIgnored = static_cast<int32_t>(w.ignored.size());
    ctx.Commit(symbol, line, true, {kind.input, nIndex, -1, head.lID, nIgnored, 0, w.ignored.data(), nIgnored});
    w.symbol.reset();
    return 1;
}

}  // namespace

// One record of the open file hFile, on the caller's thread.
short ConvertRecord(mwconv::ConvertContext& ctx, const SubgraphKind& kind, HFILE hFile, int16_t nIndex) {
    if (hFile == HFILE_ERROR) return 0;
    const OldFileBytes view = OldFileView(hFile);
    ScratchLease<SubgraphScratch> scratch;
    RecordWork w;
    WorkRecord(kind, ByteReader(view.data, view.size), nIndex, w, *scratch);
    return FinishRecord(ctx, kind, nIndex, w, scratch->line);
}

// The work that converting records 1 to nCount - 1 declares
// (SubgraphDeclaredWork), counted in runs of records on `workers` threads
// when more than one: the same figures. Each run is counted on a worker as
// if the limit were nowhere near, and added up here in file order; the run
// in which the total passes the limit is counted again from the exact
// figures before it, and the runs after it add their records' counts alone.
DeclaredWork DeclaredWorkOf(const ByteReader& file, FileKind kind, int16_t nCount, uint64_t limit, int workers) {
    const int length = mwconv::RunLength(nCount - 1, workers);
    if (workers <= 1 || nCount - 1 < 2 * length) return SubgraphDeclaredWork(file, kind, nCount, limit);
    using Run = mwconv::EntryRun;
    struct Count {
        DeclaredWork work;
        uint64_t baseBytes = 0;
    };
    struct Local {};
    DeclaredWork total;
    mwconv::EntryRuns runs(1, nCount, length);
    mwconv::RunOrdered<Run, Count, Local>(
        workers, [&](Run& r) { return runs.Next(r); },
        [&](const Run& r, Count& c, Local&) {
            c = Count{};
            SubgraphDeclaredRun(file, kind, r.from, r.to, UINT64_MAX, c.work, &c.baseBytes);
        },
        [&](const Run& r, Count& c) {
            if (!total.complete) {
                total.visits += c.work.visits;
                total.bytes += c.baseBytes;
            } else if (total.Units() + c.work.Units() <= limit) {
                total.visits += c.work.visits;
                total.bytes += c.work.bytes;
            } else {
                SubgraphDeclaredRun(file, kind, r.from, r.to, limit, total);
            }
        });
    return total;
}

// False when the file cannot be opened, has a verdict that the converter
// refuses, or declares more work than the converter's limit (nothing
// converted). The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
bool ConvertWholeFile(mwconv::ConvertContext& ctx, const SubgraphKind& kind, char* pszPath, HFILE& rhFile,
                             int16_t& rnCount) {
    // One crew of worker threads for every phase of the file (its reading,
    // checks and conversion), joined when the call returns.
    mwcrew::CrewScope crew;
    std::string reason;
    rhFile = OldFileOpen(pszPath, &reason, ctx.Workers());
    if (rhFile == HFILE_ERROR) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return false;
    }
    OldFileGuard guard(rhFile);
    const OldFileBytes view = OldFileView(rhFile);
    const ByteReader file(view.data, view.size);
    const int64_t size = static_cast<int64_t>(view.size);
    int16_t nCount = 0;
    const bool counted = ReadSlotCount(file, nCount);
    const MW_FILE_STATE state = counted ? MW_FILE_OPENED : MW_FILE_TOO_SHORT;
    if (!counted) nCount = 0;
    rnCount = nCount;
    // What the file is, before anything of it is converted. (A file too
    // short for its slot count converts nothing either way.)
    std::string refused;
    if (ctx.Refuses(kind.input, pszPath, file, refused) && counted) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_REFUSED, nCount, size, refused);
        return false;
    }
    // A file that declares more work than the limit is refused before any
    // record is converted.
    const uint64_t limit = ctx.WorkLimit(view.size);
    const DeclaredWork work = DeclaredWorkOf(file, kind.file, nCount, limit, ctx.Workers());
    const std::string tooLarge = ctx.TooLargeText(work, limit, view.size);
    if (!tooLarge.empty()) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_TOO_LARGE, nCount, size, tooLarge);
        return false;
    }
    ctx.ReportFile(true, kind.input, pszPath, state, nCount, size, "");
    int16_t nNext = 1;
    std::string line;
    mwconv::RunOrdered<int16_t, RecordWork, SubgraphScratch>(
        ctx.Workers(),
        [&](int16_t& i) {
            if (nNext >= rnCount) return false;
            i = nNext++;
            return true;
        },
        [&](const int16_t& i, RecordWork& w, SubgraphScratch& scratch) { WorkRecord(kind, file, i, w, scratch); },
        [&](const int16_t& i, RecordWork& w) { (void)FinishRecord(ctx, kind, i, w, line); });
    ctx.ReportFile(false, kind.input, pszPath, state, nCount, size, "");
    return true;
}

}  // namespace subgraph
