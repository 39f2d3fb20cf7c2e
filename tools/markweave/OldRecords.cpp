// Decoding an old library for inspect and render, through the conversions'
// own readers and verdicts.
#include "tools/markweave/OldRecords.h"

#include "converter/InputVerdict.h"
#include "linestyle/LineStyleSkip.h"
#include "linestyle/LineStyleTransform.h"
#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"
#include "oldfile/OldFile.h"

namespace {

MW_SKIP NoSkip() { return MW_SKIP{MW_SKIP_NONE, -1, -1, -1, -1, 0.0}; }

// Slot 0 is never visited: a count of 5 gives records 1 to 4, and a count of 1 or less gives none.
// Each record is handed over whether or not it converts; its skip tells which.
void DecodeSubgraphs(const ByteReader& file, subgraph::FileKind kind, int16_t nSlotCount,
                     const std::function<void(OldRecord&&)>& each) {
    for (int i = 1; i < nSlotCount; ++i) {
        OldRecord r;
        r.nIndex = static_cast<int16_t>(i);
        const subgraph::RecordVerdict v = subgraph::JudgeRecord(file, kind, r.nIndex, r.rec);
        r.state = v.state;
        r.skip = v.skip;
        r.text = v.text;
        r.t = v.t;
        each(std::move(r));
    }
}

void DecodeLines(const ByteReader& file, int16_t nSlotCount, const std::function<void(OldStyle&&)>& eachStyle,
                 const std::function<void(OldRecord&&)>& each) {
    WalkLineStyles(
        file, nSlotCount,
        [&eachStyle](int16_t style, LineStyleReason r, const LINESTYLEENTRY& entry) {
            OldStyle s;
            s.nStyle = style;
            s.entry = entry;
            // A failure of the style's entry has no sub-style behind it, so the mapping gets a
            // blank one.
            LineSubStyle none;
            s.skip = r == LineStyleReason::None ? NoSkip() : LineStyleSkipOf(r, none);
            // eachStyle may be left out, and calling an empty std::function throws. each is called
            // without such a test, so callers must supply it.
            if (eachStyle) eachStyle(std::move(s));
        },
        [&each, &file, nSlotCount](int16_t style, int16_t sub) {
            OldRecord r;
            r.nIndex = style;
            r.nSub = sub;
            // The reader fills r.lines even when it refuses the sub-style, and the skip and its
            // sentence below are built from what it left there.
            r.reason = LoadLineSubStyle(file, nSlotCount, style, sub, r.lines);
            if (r.reason == LineStyleReason::None) {
                r.skip = NoSkip();
            } else {
                r.skip = LineStyleSkipOf(r.reason, r.lines);
                r.text = DescribeLineStyleSkip(r.reason, r.lines);
            }
            each(std::move(r));
        });
}

DeclaredWork DeclaredWorkOf(const ByteReader& file, MW_INPUT_KIND kind, uint64_t limit) {
    if (kind == MW_INPUT_LINES) return LineStyleDeclaredWork(file, ReadLineSlotCount(file), limit);
    int16_t nCount = 0;
    // A file too short to hold its slot count is counted as having no slots.
    if (!subgraph::ReadSlotCount(file, nCount)) nCount = 0;
    return subgraph::SubgraphDeclaredWork(
        file, kind == MW_INPUT_POINTS ? subgraph::FileKind::Points : subgraph::FileKind::Patterns, nCount, limit);
}

}  // namespace

// Counts only what is kept in records, so it is 0 after WalkOldLibrary, which hands its records
// away; use it after DecodeOldLibrary.
size_t OldLibrary::Skipped() const {
    size_t n = 0;
    for (const OldRecord& r : records)
        if (!r.Converts()) ++n;
    return n;
}

bool WalkOldLibrary(MW_INPUT_KIND kind, const std::string& path, OldLibrary& out, uint64_t workLimit,
                    const std::function<void(OldRecord&&)>& each, const std::function<void(OldStyle&&)>& eachStyle) {
    // Nothing of an earlier library survives in out, even when the open fails. path must not refer
    // to out.path, which this reset empties before it is copied.
    out = OldLibrary{};
    out.kind = kind;
    out.path = path;
    OldFiles files;
    HFILE h = files.Open(path.c_str(), &out.error);
    if (h == HFILE_ERROR) return false;
    // Declared after files, the guard is destroyed before it, so the handle is released while
    // files still exists. Both outlive the decoding below, which reads through the view.
    OldFileGuard guard(files, h);
    // Set before the work check, so a caller can tell a refused file (opened and tooLarge) from
    // one that could not be opened.
    out.opened = true;
    const OldFileBytes view = files.View(h);
    const ByteReader file(view.data, view.size);
    out.nSize = static_cast<int64_t>(view.size);
    // As a conversion does: the verdict on the whole file comes first.
    const InputVerdict verdict = JudgeOldFile(file, kind);
    // The verdict is only recorded: whatever it says, the walk goes on, and acting on it is left
    // to the caller.
    out.verdict = verdict.verdict;
    out.verdictText = verdict.text;
    if (kind == MW_INPUT_LINES) {
        // A line-style file needs 2 bytes for its slot count; one of 0 or 1 bytes is marked too
        // short but is still walked.
        out.tooShort = file.Size() < 2;
        out.nSlotCount = ReadLineSlotCount(file);
    } else {
        int16_t nCount = 0;
        out.tooShort = !subgraph::ReadSlotCount(file, nCount);
        out.nSlotCount = out.tooShort ? 0 : nCount;
    }
    // As a conversion does: what the file declares is counted first, and a
    // file that declares more than the limit is not decoded at all.
    const uint64_t limit = workLimit != 0 ? workLimit : DefaultWorkLimit(view.size);
    const DeclaredWork work = DeclaredWorkOf(file, kind, limit);
    // Exactly the limit still passes. The return comes before the switch, so neither callback has
    // been called for a refused file.
    if (work.Units() > limit) {
        out.tooLarge = true;
        out.error = TooMuchWorkText(work, limit, workLimit == 0, view.size);
        return false;
    }
    switch (kind) {
        case MW_INPUT_POINTS: DecodeSubgraphs(file, subgraph::FileKind::Points, out.nSlotCount, each); break;
        case MW_INPUT_PATTERNS: DecodeSubgraphs(file, subgraph::FileKind::Patterns, out.nSlotCount, each); break;
        case MW_INPUT_LINES: DecodeLines(file, out.nSlotCount, eachStyle, each); break;
    }
    return true;
}

// Runs the walk with callbacks that collect into local vectors, then moves them into out. After a
// failure both lists are empty, while out keeps the error and whatever was learned before it.
bool DecodeOldLibrary(MW_INPUT_KIND kind, const std::string& path, OldLibrary& out, uint64_t workLimit) {
    std::vector<OldRecord> records;
    std::vector<OldStyle> styles;
    const bool ok = WalkOldLibrary(
        kind, path, out, workLimit, [&records](OldRecord&& r) { records.push_back(std::move(r)); },
        [&styles](OldStyle&& s) { styles.push_back(std::move(s)); });
    out.records = std::move(records);
    out.styles = std::move(styles);
    return ok;
}

// Meant for use after a false return, when error is set. tooLarge is tested first because error
// then holds a phrase that continues "it", not the reason an open failed.
std::string DecodeFailure(const OldLibrary& lib) {
    if (lib.tooLarge) return lib.path + ": refused: it " + lib.error + "; --max-work raises the limit";
    return "cannot open " + lib.path + ": " + lib.error;
}
