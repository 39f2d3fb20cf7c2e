// What a migration learns of a run, from the converter's events
// alone: per input, how its file was met and what became of every record
// (sub-style for line styles); and the library's save. The summary, the
// exit status, the warnings and the JSON report are all made from this.
#pragma once

#include "MarkweaveObserver.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One record as the converter told it. What few records carry (a skip's
// reason and text, the elements that yield no item) is kept beside the list
// (InputRun's extras), so that an entry holds no heap object and a run of
// many records costs one growing array.
struct RecordOutcome {
    int16_t nIndex;   // record index; line styles: style index
    int16_t nSub;     // line styles: sub-style index; otherwise -1
    MW_OUTCOME outcome;
    int32_t nNewID;
    uint32_t extra;   // its entry in InputRun::extras, or kNoExtra
};

constexpr uint32_t kNoExtra = UINT32_MAX;

// A record's skip and its texts, where it has them (InputRun::extras).
struct RecordExtra {
    MW_SKIP skip;
    size_t textAt, textSize;    // in InputRun::texts
    size_t notesAt, notesSize;  // in InputRun::notes
};

struct StyleCut {
    int16_t nStyle;
    MW_SKIP skip;
};

struct InputRun {
    MW_INPUT_KIND kind = MW_INPUT_POINTS;
    std::string path;
    bool run = false;               // the conversion was called
    bool met = false;               // the converter told how it met the file
    MW_FILE_STATE state = MW_FILE_NOT_OPENED;
    std::string fileText;           // not opened: why
    int16_t nSlotCount = 0;
    int64_t nSize = -1;
    // What the converter judged the file to be, before it converted any of it.
    MW_VERDICT verdict = MW_VERDICT_NONE;
    MW_LOOKS_LIKE looksLike = MW_LOOKS_AS_GIVEN;
    std::string verdictText;        // follows the file's name

    std::vector<RecordOutcome> records;
    std::vector<RecordExtra> extras;
    std::string texts;                    // skipped records: why, one after another
    std::vector<MW_ELEMENT_NOTE> notes;   // committed or refused: the elements that yield no item
    int32_t looked = -1;                  // the verdict's entries looked at (-1: not heard)
    // Line styles: the styles met, those whose entry is cut short (they have
    // no sub-styles), and those without sub-styles.
    uint64_t styles = 0;
    std::vector<StyleCut> stylesCut;
    uint64_t stylesEmpty = 0;

    uint64_t committed = 0;
    uint64_t skipped = 0;
    uint64_t skippedLosing = 0;     // skipped records that held something
    uint64_t damaged = 0;           // skipped because their bytes do not decode
    uint64_t refused = 0;
    uint64_t elementsIgnored = 0;
    uint64_t elementsEmpty = 0;

    // What the input's records amount to for the checks that judge it:
    // sub-styles plus cut style entries for line styles, records otherwise.
    uint64_t Visited() const { return records.size() + stylesCut.size(); }
    uint64_t Damaged() const { return damaged + stylesCut.size(); }

    // A record's skip (code MW_SKIP_NONE where it has none), why it was
    // skipped ("" where it was not) and its elements that yield no item.
    MW_SKIP SkipOf(const RecordOutcome& r) const;
    std::string_view TextOf(const RecordOutcome& r) const;
    std::span<const MW_ELEMENT_NOTE> IgnoredOf(const RecordOutcome& r) const;
    // Keeps a record told by the converter; returns its entry.
    const RecordOutcome& Add(const MW_RECORD_EVENT& e);
};

class ReportStream;

class RunObserver final : public CMarkweaveObserver {
public:
    // Every record heard goes to `stream` too, as it is heard (null: none).
    void StreamTo(ReportStream* stream) { m_stream = stream; }
    // Every record heard goes to `hook` too, once it is kept.
    void OnEachRecord(std::function<void(const InputRun&, const RecordOutcome&)> hook) { m_hook = std::move(hook); }

    // Starts the next input; events until the next call belong to it.
    InputRun& Begin(MW_INPUT_KIND kind, const std::string& path);

    void OnFileBegin(const MW_FILE_EVENT& e) override;
    void OnStyle(const MW_STYLE_EVENT& e) override;
    void OnRecord(const MW_RECORD_EVENT& e) override;
    void OnSave(const MW_SAVE_EVENT& e) override;
    void OnVerdict(const MW_VERDICT_EVENT& e) override;

    std::vector<InputRun>& Inputs() { return m_inputs; }
    const std::vector<InputRun>& Inputs() const { return m_inputs; }
    bool SaveHeard() const { return m_saveHeard; }
    long SaveResult() const { return m_saveResult; }
    const std::string& SaveText() const { return m_saveText; }

private:
    std::vector<InputRun> m_inputs;
    ReportStream* m_stream = nullptr;
    std::function<void(const InputRun&, const RecordOutcome&)> m_hook;
    bool m_saveHeard = false;
    long m_saveResult = 0;
    std::string m_saveText;
};

// The input kind's name in reports and messages: "points", "patterns", "lines".
const char* InputKindName(MW_INPUT_KIND kind);

// The command-line option that gives an input of the kind: "--points", ...
const char* OptionOf(MW_INPUT_KIND kind);

// The verdicts that a migration refuses by default, as convert does (bits
// 1 << MW_VERDICT_*): an input that is no old file, or an old file of
// another kind; a damaged one unless `acceptDamaged` (--accept-damaged).
// inspect applies the same.
unsigned RefusedVerdicts(bool acceptDamaged);

// What a migration says of an input that it refuses for its verdict, and
// of one too short for its slot count.
std::string VerdictRefusalText(const std::string& path, MW_VERDICT verdict, const std::string& verdictText);
std::string TooShortText(const std::string& path, int64_t size);
