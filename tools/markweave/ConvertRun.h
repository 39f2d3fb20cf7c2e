// What `markweave convert` learns of a run, from the converter's events
// alone: per input, how its file was met and what became of every record
// (sub-style for line styles); and the library's save. The summary, the
// exit status, the warnings and the JSON report are all made from this.
#pragma once

#include "MarkweaveObserver.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecordOutcome {
    int16_t nIndex;   // record index; line styles: style index
    int16_t nSub;     // line styles: sub-style index; otherwise -1
    MW_OUTCOME outcome;
    int32_t nNewID;
    MW_SKIP skip;
    std::string text; // skipped: why
    std::vector<MW_ELEMENT_NOTE> ignored;  // committed or refused: the elements that yield no item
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
};

class ReportStream;

class RunObserver final : public CMarkweaveObserver {
public:
    // Every record heard goes to `stream` too, as it is heard (null: none).
    void StreamTo(ReportStream* stream) { m_stream = stream; }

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
    bool m_saveHeard = false;
    long m_saveResult = 0;
    std::string m_saveText;
};

// The input kind's name in reports and messages: "points", "patterns", "lines".
const char* InputKindName(MW_INPUT_KIND kind);

// The command-line option that gives an input of the kind: "--points", ...
const char* OptionOf(MW_INPUT_KIND kind);
