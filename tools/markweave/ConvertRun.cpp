// Gathering a run from the converter's events.
#include "tools/markweave/ConvertRun.h"

#include "tools/markweave/ConvertReport.h"

// Collects the converter's events into one InputRun per input, plus the result of the save. Begin
// opens an entry, and the file, style, record and verdict events fill the newest one, so it has to
// be called before each conversion; with no entry yet, those events are dropped. The reference it
// returns points into a vector and may dangle after the next Begin. The save belongs to no input
// and is kept on the observer itself.
InputRun& RunObserver::Begin(MW_INPUT_KIND kind, const std::string& path) {
    m_inputs.emplace_back();
    InputRun& in = m_inputs.back();
    in.kind = kind;
    in.path = path;
    in.run = true;
    return in;
}

void RunObserver::OnFileBegin(const MW_FILE_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    in.met = true;
    in.state = e.state;
    in.fileText = e.pszText;
    in.nSlotCount = e.nSlotCount;
    in.nSize = e.nSize;
}

void RunObserver::OnStyle(const MW_STYLE_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    ++in.styles;
    // A cut style is listed with its reason and not counted as empty, whatever its sub-style count
    // says; `styles` counts both.
    if (e.skip.code != MW_SKIP_NONE)
        in.stylesCut.push_back({e.nStyle, e.skip});
    else if (e.nSubCount <= 0)
        ++in.stylesEmpty;
}

void RunObserver::OnRecord(const MW_RECORD_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    in.records.push_back({e.nIndex, e.nSub, e.outcome, e.nNewID, e.skip, e.pszText,
                          std::vector<MW_ELEMENT_NOTE>(e.pIgnored, e.pIgnored + (e.pIgnored ? e.nIgnoredNotes : 0))});
    // The stream hears of the record before the counters below take it in, so the totals in `in`
    // still stand at the previous record.
    if (m_stream != nullptr) m_stream->Record(in, in.records.back());
    in.elementsIgnored += static_cast<uint64_t>(e.nElementsIgnored);
    in.elementsEmpty += static_cast<uint64_t>(e.nElementsEmpty);
    switch (e.outcome) {
        case MW_COMMITTED: ++in.committed; break;
        case MW_REFUSED: ++in.refused; break;
        case MW_SKIPPED:
            ++in.skipped;
            // These counters nest: a damaged record adds to skipped, skippedLosing and damaged, an
            // empty one to skipped alone.
            if (MarkweaveSkipClass(e.skip.code) != MW_SKIP_CLASS_EMPTY) ++in.skippedLosing;
            if (MarkweaveSkipClass(e.skip.code) == MW_SKIP_CLASS_DAMAGED) ++in.damaged;
            break;
    }
}

void RunObserver::OnVerdict(const MW_VERDICT_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    in.verdict = e.verdict;
    in.looksLike = e.looksLike;
    in.verdictText = e.pszText;
}

void RunObserver::OnSave(const MW_SAVE_EVENT& e) {
    // Tells a save that reported 0 from no save at all, as m_saveResult starts at 0.
    m_saveHeard = true;
    m_saveResult = e.lResult;
    m_saveText = e.pszText;
}

const char* OptionOf(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "--points";
        case MW_INPUT_PATTERNS: return "--patterns";
        case MW_INPUT_LINES: return "--lines";
    }
    return "--points";
}

const char* InputKindName(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "points";
        case MW_INPUT_PATTERNS: return "patterns";
        case MW_INPUT_LINES: return "lines";
    }
    return "unknown";
}
