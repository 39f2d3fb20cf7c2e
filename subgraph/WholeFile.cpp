// The conversion that point symbols and patterns share (WholeFile.h): one
// record worked (read, judged, its items built) and finished (skipped, or
// its head set and committed), and the whole-file walk.
#include "subgraph/WholeFile.h"

#include "kit/EntryLook.h"
#include "kit/ItemSink.h"
#include "kit/OrderedWork.h"
#include "kit/ConvertSession.h"
#include "kit/SymRecords.h"
#include "oldfile/OldFile.h"
#include "platform/Crew.h"
#include "subgraph/SubgraphItems.h"
#include "subgraph/SubgraphSkip.h"
#include "symindex/IndexLine.h"

#include <string>
#include <vector>

namespace subgraph {

namespace {

// One record worked: its verdict and, when it converts, its symbol (encoded
// in the worker's batch, all but its id) and the elements that yield none.
struct RecordWork {
    RecordVerdict v;
    orvane::EncodedSymbol symbol;
    std::vector<MW_ELEMENT_NOTE> ignored;
};

// A worker's buffers and the batch its symbols are encoded into.
struct RecordLocal {
    SubgraphScratch scratch;
    orvane::BatchBuilder batch;
    void EndBatch(bool onWorker) { batch.EndBatch(onWorker); }
};

void WorkRecord(const SubgraphKind& kind, const ByteReader& file, int16_t nIndex, RecordWork& out,
                SubgraphScratch& scratch, orvane::BatchBuilder& batch) {
    out.symbol = {};
    // The one verdict that inspect gives too.
    out.v = JudgeRecord(file, kind.file, nIndex, scratch.rec, &scratch.memo);
    if (!out.v.Converts()) return;
    orvane::SymbolBatch& b = batch.Open();
    b.Begin();
    std::vector<SYMPOINT>& points = scratch.points;
    points.reserve(static_cast<size_t>(kind.nReservePoints));
    mwconv::BatchItemSink sink(b);
    EmitItems(sink, scratch.rec, out.v.t, kind.bDiscBorderAlways, points, &scratch.memo);
    NoteIgnoredElements(scratch.rec, out.ignored);
    // The head but for its id and name, which the commit gives it.
    const Transform& t = out.v.t;
    SYMBOLHEAD head{};
    const SYMPOINT anchor = kind.bAnchorFromOrigin ? OriginPoint(t) : SYMPOINT{0, 0};
    FillHead(head, kind.wSymKind, 0, anchor.x, anchor.y);
    out.symbol = batch.Ended(b.End(head));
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
    const int32_t lID = ctx.NextID();
    ComposeIndexLine(line, kind.nIndexKind, nIndex, lID);
    const int32_t nIgnored = static_cast<int32_t>(w.ignored.size());
    ctx.Commit(w.symbol, line, true, {kind.input, nIndex, -1, lID, nIgnored, 0, w.ignored.data(), nIgnored});
    w.symbol = {};
    return 1;
}

}  // namespace

// One record of the open file hFile, on the caller's thread.
short ConvertRecord(mwconv::ConvertContext& ctx, const SubgraphKind& kind, HFILE hFile, int16_t nIndex) {
    if (hFile == HFILE_ERROR) return 0;
    const OldFileBytes view = ctx.Session().Files().View(hFile);
    mwconv::ScratchSets::Lease<SubgraphScratch> scratch(ctx.Session().Scratch());
    orvane::BatchBuilder batch;
    RecordWork w;
    WorkRecord(kind, ByteReader(view.data, view.size), nIndex, w, *scratch, batch);
    batch.EndBatch(false);
    return FinishRecord(ctx, kind, nIndex, w, scratch->line);
}

void LookAtRecords(const ByteReader& file, FileKind kind, int workers, mwconv::StructureLook* structure,
                   WorkLimit* work, mwcrew::Crew* crew) {
    int16_t nCount = 0;
    if (!ReadSlotCount(file, nCount)) nCount = 0;
    int16_t nChecked = 0;
    if (structure != nullptr && !BeginSubgraphStructure(file, kind, structure->check, nChecked)) structure = nullptr;
    if (work != nullptr) work->GoOnPast(WorkLimit::Past::CountsAlone);
    mwconv::LookAtEntries(
        nCount, workers, crew, structure, work,
        [&](int from, int to, StructureRun& run) { CheckSubgraphRecords(file, kind, nCount, from, to, run); },
        [&](int from, int to, uint64_t limit, DeclaredWork& w, DeclaredWork& alone) {
            const uint64_t visits = w.visits;
            uint64_t baseBytes = 0;
            SubgraphDeclaredRun(file, kind, from, to, limit, w, &baseBytes);
            alone.visits += w.visits - visits;
            alone.bytes += baseBytes;
        });
}

// False when the file cannot be opened, has a verdict that the converter
// refuses, or declares more work than the converter's limit (nothing
// converted). The handle goes back to -1 on every
// way out, exceptions included, so that no later call reads through a closed
// handle. A file too short for its slot count holds no record.
bool ConvertWholeFile(mwconv::ConvertContext& ctx, const SubgraphKind& kind, char* pszPath, HFILE& rhFile,
                             int16_t& rnCount) {
    // Every phase of the file (its reading, checks and conversion) runs on
    // the crew of the converter's call.
    mwconv::ConvertSession& session = ctx.Session();
    std::string reason;
    OldFiles& files = session.Files();
    rhFile = files.Open(pszPath, &reason, ctx.Workers(), session.Crew());
    if (rhFile == HFILE_ERROR) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return false;
    }
    OldFileGuard guard(files, rhFile);
    const OldFileBytes view = files.View(rhFile);
    const ByteReader file(view.data, view.size);
    const int64_t size = static_cast<int64_t>(view.size);
    int16_t nCount = 0;
    const bool counted = ReadSlotCount(file, nCount);
    const MW_FILE_STATE state = counted ? MW_FILE_OPENED : MW_FILE_TOO_SHORT;
    if (!counted) nCount = 0;
    rnCount = nCount;
    // One look over the records, before anything of them is converted:
    // what the file is (a file too short for its slot count converts
    // nothing either way), and the work it declares: a file that declares
    // more than the limit is refused before any record is converted.
    mwconv::StructureLook look{StructureBudget(view.size), {}};
    WorkLimit work = ctx.LimitOf(view.size);
    LookAtRecords(file, kind.file, ctx.Workers(), &look, &work, session.Crew());
    std::string refused;
    if (ctx.Refuses(kind.input, pszPath, file, look.check, refused) && counted) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_REFUSED, nCount, size, refused);
        return false;
    }
    const std::string tooLarge = work.TooLargeText();
    if (!tooLarge.empty()) {
        ctx.ReportFile(true, kind.input, pszPath, MW_FILE_TOO_LARGE, nCount, size, tooLarge);
        return false;
    }
    ctx.ReportFile(true, kind.input, pszPath, state, nCount, size, "");
    int16_t nNext = 1;
    std::string line;
    mwconv::RunOrdered<int16_t, RecordWork, RecordLocal>(
        ctx.Workers(),
        [&](int16_t& i) {
            if (nNext >= rnCount) return false;
            i = nNext++;
            return true;
        },
        [&](const int16_t& i, RecordWork& w, RecordLocal& local) {
            WorkRecord(kind, file, i, w, local.scratch, local.batch);
        },
        [&](const int16_t& i, RecordWork& w) { (void)FinishRecord(ctx, kind, i, w, line); }, session.Crew());
    ctx.ReportFile(false, kind.input, pszPath, state, nCount, size, "");
    return true;
}

}  // namespace subgraph
