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
#include "kit/EntryLook.h"
#include "kit/ItemSink.h"
#include "kit/ConvertSession.h"
#include "kit/OrderedWork.h"
#include "kit/SymRecords.h"
#include "kit/TrigExact.h"
#include "linestyle/LineStyleExtent.h"
#include "linestyle/LineStyleItems.h"
#include "linestyle/LineStyleReader.h"
#include "linestyle/LineStyleSkip.h"
#include "linestyle/LineStyleTransform.h"
#include "oldfile/ByteReader.h"
#include "oldfile/OldFile.h"
#include "platform/Crew.h"
#include "symindex/IndexLine.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace {

// What a line-style conversion reuses from sub-style to sub-style while
// ConvertLineSty runs (see kit/ConvertSession.h); one set per worker.
struct LineStyleScratch {
    LineSubStyle sub;
    std::vector<SYMPOINT> points;  // the item point buffer
    trig::SinCosMemo memo;         // the arcs' angles, from the range check to the items
    orvane::BatchBuilder batch;    // the symbols are encoded into
    void EndBatch(bool onWorker) { batch.EndBatch(onWorker); }
};

// One step of the walk: a style's entry, or one of its sub-styles.
struct WalkStep {
    int16_t nStyle = 0;
    int16_t nSub = -1;  // -1: the style's entry
    int16_t nSubCount = 0;
    LineStyleReason entryReason = LineStyleReason::None;
};

// One sub-style worked: why it is dropped (and, when `described`, the skip
// the observer hears), or its items.
struct SubStyleWork {
    LineStyleReason reason = LineStyleReason::None;
    bool described = false;
    MW_SKIP skip{};
    std::string text;
    orvane::EncodedSymbol symbol;  // in the worker's batch, all but its id
    int32_t nIgnored = 0;
    int32_t nEmpty = 0;
    std::vector<MW_ELEMENT_NOTE> ignored;  // the elements that yield no item
};

// bDescribe: work out the skip and its text for a dropped sub-style (only
// an observer hears them).
void WorkSubStyle(const ByteReader& file, int16_t nCount, int16_t nStyle, int16_t nSub, bool bDescribe,
                  SubStyleWork& out, LineStyleScratch& scratch) {
    out.symbol = {};
    out.described = false;
    LineSubStyle& sub = scratch.sub;
    out.reason = LoadLineSubStyle(file, nCount, nStyle, nSub, sub, &scratch.memo);
    if (out.reason != LineStyleReason::None) {
        if (bDescribe) {
            out.skip = LineStyleSkipOf(out.reason, sub);
            out.text = DescribeLineStyleSkip(out.reason, sub);
            out.described = true;
        }
        return;
    }
    orvane::SymbolBatch& batch = scratch.batch.Open();
    batch.Begin();
    // The item point buffer: room for 16383 points, reused by every item.
    // Allocated only once a sub-style is converted: a file may declare
    // millions of sub-styles that are all dropped.
    std::vector<SYMPOINT>& points = scratch.points;
    if (points.size() < static_cast<size_t>(kLineStyleMaxAreaPoints)) points.resize(kLineStyleMaxAreaPoints);
    LineStyleExtent extent;
    out.nIgnored = 0;
    out.nEmpty = 0;
    mwconv::BatchItemSink sink(batch);
    EmitLineStyleItems(sink, sub, points.data(), extent, out.nIgnored, out.nEmpty, &scratch.memo);
    NoteIgnoredElements(sub, out.ignored);
    // The head after the items, but for its id and name, which the commit
    // gives it.
    SYMBOLHEAD head{};
    FillHead(head, SYMKIND_LINESTYLE, 0, 0, extent.AnchorY());
    out.symbol = scratch.batch.Ended(batch.End(head));
}

void FinishSubStyle(mwconv::ConvertContext& ctx, int16_t nStyle, int16_t nSub, SubStyleWork& w, std::string& line) {
    if (!w.symbol) {
        if (w.described && ctx.Observer() != nullptr) ctx.ReportSkip(MW_INPUT_LINES, nStyle, nSub, w.skip, w.text);
        return;
    }
    const bool bFirst = (nStyle == 1 && nSub == 0);
    const int32_t lID = bFirst ? 0 : ctx.NextID();
    ComposeLineStyleIndexLine(line, nStyle, nSub, lID);
    ctx.Commit(w.symbol, line, !bFirst,
               {MW_INPUT_LINES, nStyle, nSub, lID, w.nIgnored, w.nEmpty, w.ignored.data(),
                static_cast<int32_t>(w.ignored.size())});
    w.symbol = {};
}

// The steps of WalkLineStyles one at a time: each style's entry, then its
// sub-styles.
class WalkCursor {
public:
    WalkCursor(const ByteReader& file, int16_t nCount) : m_file(file), m_nCount(nCount) {}

    bool Next(WalkStep& step) {
        if (m_nSub < m_entry.nSubCount && m_entryOk) {
            step = WalkStep{static_cast<int16_t>(m_nStyle), static_cast<int16_t>(m_nSub), 0, LineStyleReason::None};
            ++m_nSub;
            return true;
        }
        if (++m_nStyle >= m_nCount) {
            m_nStyle = m_nCount;  // stays at the end
            return false;
        }
        m_entry = LINESTYLEENTRY{0, 0};
        const LineStyleReason r = ReadLineStyleEntry(m_file, static_cast<int16_t>(m_nStyle), m_entry);
        m_entryOk = r == LineStyleReason::None;
        m_nSub = 0;
        step = WalkStep{static_cast<int16_t>(m_nStyle), -1, m_entry.nSubCount, r};
        return true;
    }

private:
    const ByteReader& m_file;
    int m_nCount;
    int m_nStyle = 0;
    int m_nSub = 0;
    LINESTYLEENTRY m_entry{0, 0};
    bool m_entryOk = false;
};

}  // namespace

namespace linestyle {

void LookAtStyles(const ByteReader& file, int workers, mwconv::StructureLook* structure, WorkLimit* work,
                  mwcrew::Crew* crew) {
    const int16_t nCount = ReadLineSlotCount(file);
    int16_t nChecked = 0;
    if (structure != nullptr && !BeginLineStyleStructure(file, structure->check, nChecked)) structure = nullptr;
    // The sub-styles to visit are summed from the style table first; the
    // blobs are counted only while that sum is within the limit.
    if (work != nullptr) {
        work->GoOnPast(WorkLimit::Past::Ends);
        work->Work() = LineStyleDeclaredVisits(file, nCount, work->Limit());
    }
    mwconv::LookAtEntries(
        nCount, workers, crew, structure, work,
        [&](int from, int to, StructureRun& run) { CheckLineStyles(file, nCount, from, to, run); },
        [&](int from, int to, uint64_t limit, DeclaredWork& w, DeclaredWork&) {
            LineStyleDeclaredRun(file, from, to, limit, w);
        });
}

short ConvertLineStyleFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount) {
    // Every phase of the file (its reading, checks and conversion) runs on
    // the crew of the converter's call.
    mwconv::ConvertSession& session = ctx.Session();
    std::string reason;
    OldFiles& files = session.Files();
    rhFile = files.Open(pszPath, &reason, ctx.Workers(), session.Crew());
    if (rhFile == HFILE_ERROR) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_NOT_OPENED, 0, -1, reason);
        return 0;
    }
    // Closes the file and sets the handle back to -1 on every way out,
    // exceptions from the index file or the component included.
    OldFileGuard guard(files, rhFile);
    const OldFileBytes bytes = files.View(rhFile);
    const ByteReader file(bytes.data, bytes.size);
    rnCount = ReadLineSlotCount(file);
    const int16_t nCount = rnCount;
    // A file without its slot count holds no style, as for the other kinds.
    const MW_FILE_STATE state = bytes.size < 2 ? MW_FILE_TOO_SHORT : MW_FILE_OPENED;
    const int64_t size = static_cast<int64_t>(bytes.size);
    // One look over the styles, before anything of them is converted: what
    // the file is (a file too short for its slot count converts nothing
    // either way), and the work it declares: a file that declares more than
    // the limit is refused before any sub-style is converted.
    mwconv::StructureLook look{StructureBudget(bytes.size), {}};
    WorkLimit work = ctx.LimitOf(bytes.size);
    LookAtStyles(file, ctx.Workers(), &look, &work, session.Crew());
    std::string refused;
    if (ctx.Refuses(MW_INPUT_LINES, pszPath, file, look.check, refused) && state == MW_FILE_OPENED) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_REFUSED, nCount, size, refused);
        return 0;
    }
    const std::string tooLarge = work.TooLargeText();
    if (!tooLarge.empty()) {
        ctx.ReportFile(true, MW_INPUT_LINES, pszPath, MW_FILE_TOO_LARGE, nCount, size, tooLarge);
        return 0;
    }
    ctx.ReportFile(true, MW_INPUT_LINES, pszPath, state, nCount, size, "");
    // Whether dropped sub-styles are described is settled here, for the
    // whole file: only an observer hears of them.
    const bool observed = ctx.Observer() != nullptr;
    WalkCursor cursor(file, nCount);
    std::string line;
    mwconv::RunOrdered<WalkStep, SubStyleWork, LineStyleScratch>(
        ctx.Workers(), [&](WalkStep& step) { return cursor.Next(step); },
        [&](const WalkStep& step, SubStyleWork& w, LineStyleScratch& scratch) {
            if (step.nSub >= 0) WorkSubStyle(file, nCount, step.nStyle, step.nSub, observed, w, scratch);
        },
        [&](const WalkStep& step, SubStyleWork& w) {
            if (step.nSub >= 0) {
                FinishSubStyle(ctx, step.nStyle, step.nSub, w, line);
                return;
            }
            if (!observed) return;
            LineSubStyle none;
            const MW_SKIP skip =
                step.entryReason == LineStyleReason::None ? mwconv::NoSkip() : LineStyleSkipOf(step.entryReason, none);
            ctx.ReportStyle(MW_STYLE_EVENT{step.nStyle, step.nSubCount, skip});
        },
        session.Crew());
    ctx.ReportFile(false, MW_INPUT_LINES, pszPath, state, nCount, size, "");
    return 1;
}

short ConvertLineStyleRecord(mwconv::ConvertContext& ctx, HFILE hFile, int16_t nCount, short nStyle, short nSub) {
    // Only while a whole-file conversion holds the file open.
    if (hFile == HFILE_ERROR) return 0;
    const OldFileBytes bytes = ctx.Session().Files().View(hFile);
    mwconv::ScratchSets::Lease<LineStyleScratch> scratch(ctx.Session().Scratch());
    SubStyleWork w;
    WorkSubStyle(ByteReader(bytes.data, bytes.size), nCount, nStyle, nSub, ctx.Observer() != nullptr, w, *scratch);
    scratch->batch.EndBatch(false);
    std::string line;
    FinishSubStyle(ctx, nStyle, nSub, w, line);
    return 1;
}

}  // namespace linestyle
