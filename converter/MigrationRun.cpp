// Gathering a run from the converter's events.
#include "converter/MigrationRun.h"

#include "converter/MigrationReport.h"

#include <algorithm>
#include <cstring>

// Gathers the converter's events into one InputRun per input and words the names and refusals that
// messages use. RunObserver::Begin opens an input, and the file, verdict, style and record events
// that follow go to the last one opened; before the first Begin they are ignored. Records are
// small entries that point by position into side lists shared by the whole input, which SkipOf,
// TextOf and IgnoredOf resolve.
MW_SKIP InputRun::SkipOf(const RecordOutcome& r) const {
    return r.extra == kNoExtra ? MW_SKIP{} : extras[r.extra].skip;
}

std::string_view InputRun::TextOf(const RecordOutcome& r) const {
    if (r.extra == kNoExtra) return {};
    const RecordExtra& x = extras[r.extra];
    // The view points into texts, so it holds only until the next Add, which may move that string.
    // Stored positions survive such a move, where pointers would not.
    return std::string_view(texts).substr(x.textAt, x.textSize);
}

std::span<const MW_ELEMENT_NOTE> InputRun::IgnoredOf(const RecordOutcome& r) const {
    if (r.extra == kNoExtra) return {};
    const RecordExtra& x = extras[r.extra];
    return std::span<const MW_ELEMENT_NOTE>(notes).subspan(x.notesAt, x.notesSize);
}

// The returned reference is good until the next Add, which may reallocate records.
const RecordOutcome& InputRun::Add(const MW_RECORD_EVENT& e) {
    const size_t textSize = e.pszText != nullptr ? std::strlen(e.pszText) : 0;
    const size_t notesSize = e.pIgnored != nullptr ? static_cast<size_t>(std::max<int32_t>(e.nIgnoredNotes, 0)) : 0;
    uint32_t extra = kNoExtra;
    // Only records with something to tell get a side entry. If the first text has 10 bytes, the
    // next entry's textAt is 10.
    if (e.outcome == MW_SKIPPED || e.skip.code != MW_SKIP_NONE || textSize != 0 || notesSize != 0) {
        // The side storage first: should it fail, no entry names it.
        extras.push_back({e.skip, texts.size(), textSize, notes.size(), notesSize});
        texts.append(e.pszText != nullptr ? e.pszText : "", textSize);
        notes.insert(notes.end(), e.pIgnored, e.pIgnored + notesSize);
        extra = static_cast<uint32_t>(extras.size() - 1);
    }
    records.push_back({e.nIndex, e.nSub, e.outcome, e.nNewID, extra});
    return records.back();
}

// The returned reference is good until the next Begin, since adding an input may move the earlier
// ones.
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
    // Room for the records it will tell, once: the slot count says how many
    // a point-symbol or pattern file has; for line styles, the verdict's
    // look counted the sub-styles (and the styles without any).
    if (e.state == MW_FILE_OPENED) {
        // A slot count of 101 makes room for 100 records. For line styles the verdict must have
        // been heard first; otherwise looked is still -1 and nothing is reserved.
        const int64_t expected = in.kind == MW_INPUT_LINES ? in.looked : e.nSlotCount - 1;
        // The test also keeps a negative number from turning into a huge size in the cast.
        if (expected > 0) in.records.reserve(in.records.size() + static_cast<size_t>(expected));
    }
}

void RunObserver::OnStyle(const MW_STYLE_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    ++in.styles;
    // A cut style is not counted as empty as well, whatever sub-style count the event gives.
    if (e.skip.code != MW_SKIP_NONE)
        in.stylesCut.push_back({e.nStyle, e.skip});
    else if (e.nSubCount <= 0)
        ++in.stylesEmpty;
}

void RunObserver::OnRecord(const MW_RECORD_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    const RecordOutcome& r = in.Add(e);
    // The stream gets the record before the counts below include it; that does no harm, as the
    // report writes the counts only in EndInput. The hook, called last, sees them with this record
    // added.
    if (m_stream != nullptr) m_stream->Record(in, r);
    in.elementsIgnored += static_cast<uint64_t>(e.nElementsIgnored);
    in.elementsEmpty += static_cast<uint64_t>(e.nElementsEmpty);
    switch (e.outcome) {
        case MW_COMMITTED: ++in.committed; break;
        case MW_REFUSED: ++in.refused; break;
        case MW_SKIPPED:
            ++in.skipped;
            // The counts nest: a damaged record adds to skipped, skippedLosing and damaged alike.
            if (MarkweaveSkipClass(e.skip.code) != MW_SKIP_CLASS_EMPTY) ++in.skippedLosing;
            if (MarkweaveSkipClass(e.skip.code) == MW_SKIP_CLASS_DAMAGED) ++in.damaged;
            break;
    }
    if (m_hook) m_hook(in, r);
}

void RunObserver::OnVerdict(const MW_VERDICT_EVENT& e) {
    if (m_inputs.empty()) return;
    InputRun& in = m_inputs.back();
    in.verdict = e.verdict;
    in.looksLike = e.looksLike;
    in.verdictText = e.pszText;
    in.looked = e.nLooked;
}

void RunObserver::OnSave(const MW_SAVE_EVENT& e) {
    // Tells a save heard with result 0 from no save event at all, as m_saveResult starts at 0. A
    // save belongs to no input, so none needs to be open.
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

unsigned RefusedVerdicts(bool acceptDamaged) {
    // One bit per verdict, so a caller tests a verdict by shifting 1 by it and masking.
    unsigned refused = (1u << MW_VERDICT_NOT_OLD) | (1u << MW_VERDICT_OTHER_KIND);
    if (!acceptDamaged) refused |= 1u << MW_VERDICT_DAMAGED;
    return refused;
}

std::string VerdictRefusalText(const std::string& path, MW_VERDICT verdict, const std::string& verdictText) {
    return path + " " + verdictText +
           (verdict == MW_VERDICT_DAMAGED ? "; --accept-damaged converts what can be converted" : "");
}

std::string TooShortText(const std::string& path, int64_t size) {
    return path + ": too short for an old library file (" + std::to_string(size) +
           " bytes; its slot count alone takes 2)";
}
