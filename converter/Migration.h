// A whole migration: old libraries in, in order, one new symbol library, its
// symbol index file and a JSON report out, together or not at all.
//
// The settings are plain data (MigrationSettings); what the run finds is
// told as it goes to an observer (errors and warnings in words, each input
// once it is converted, every record) and returned as plain data at the end
// (MigrationResult). A run, in order:
//
//  1. what runs killed on the library left is finished or undone (the
//     commit's journal, converter/Commit.h);
//  2. the checks, before anything is written: an output that is an input or
//     another output (by identity, links followed), an existing output
//     without `force`, an input that cannot be read, an index file that
//     another program holds;
//  3. the conversions, one walk per input, through the converter: an input
//     is judged before anything of it converts, and the verdicts in
//     `refusedVerdicts` fail the run; repeated old keys, ids past 32767 and
//     (with `strict`) skipped or refused records are judged from what the
//     walk told;
//  4. the commit: the library, the report and the index file go in
//     together, their temporary files held from creation until renamed.
//
// Plan() runs the same checks and the same walks, but into a library that
// keeps nothing and without an index file, and writes nothing at all (no
// temporary file, no journal, no report, no recovery): its counts are the
// run's. Cancel() (any thread) or an observer's OnRecord returning false
// stops a run between records and before the commit; a run that is
// cancelled or fails leaves every earlier file as it was.
#pragma once

#include "MarkweaveObserver.h"
#include "converter/MigrationChecks.h"
#include "converter/MigrationReport.h"
#include "converter/MigrationRun.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mwmig {

struct MigrationInput {
    MW_INPUT_KIND kind = MW_INPUT_POINTS;
    std::string path;
};

struct MigrationSettings {
    std::vector<MigrationInput> inputs;  // converted in this order
    std::string library;                 // the new symbol library (required)
    std::string index;                   // the symbol index file; empty: none
    std::string report;                  // the JSON report; empty: none
    std::optional<int> libId;            // the index file's trailer (needs an index file)
    std::optional<uint64_t> workLimit;   // per input; none: the default for its size
    int workers = 1;
    // Bits 1 << MW_VERDICT_*: inputs judged so fail the run.
    unsigned refusedVerdicts = RefusedVerdicts(false);
    bool strict = false;  // a skipped or refused record, or a new id past 32767, fails the run
    bool force = false;   // existing outputs are replaced only when set
};

// What a migration tells as it goes. Every call comes on the thread that
// runs it.
class MigrationObserver {
public:
    virtual ~MigrationObserver() = default;
    // An error that fails the run, in words (without a program's name).
    virtual void OnError(const std::string& /*text*/) {}
    // A warning; `always`: it is about what this run did to earlier files
    // (a killed run's put back), which a quiet caller should still say.
    virtual void OnWarning(const std::string& /*text*/, bool /*always*/) {}
    // An input converted and accepted, before the warnings about it.
    virtual void OnInputDone(const InputRun& /*in*/) {}
    // Every record as the converter tells it; false stops the run: no more
    // records are told, and the run fails and writes nothing.
    virtual bool OnRecord(const InputRun& /*in*/, const RecordOutcome& /*r*/) { return true; }
    // The conversions are done and the commit begins: the last moment at
    // which the caller may need memory for what it will say of a success.
    virtual void OnCommitting() {}
};

struct MigrationResult {
    // 0 done; 1 failed (nothing of it stays); 2 the settings were refused
    // before anything was looked at (usage).
    int exitCode = 0;
    bool cancelled = false;
    bool saved = false;        // the new library is in place
    bool indexPlaced = false;  // so is the index file
    uint64_t symbols = 0;      // symbols in the new library
    std::vector<std::string> errors;    // in the order said
    std::vector<std::string> warnings;
    std::vector<InputRun> inputs;       // the inputs that ran, in order
};

// One input as the plan sees it.
struct PlannedInput {
    MW_INPUT_KIND kind = MW_INPUT_POINTS;
    std::string path;
    bool run = false;        // the walk reached it (an earlier failure stops the run)
    MW_VERDICT verdict = MW_VERDICT_NONE;
    std::string verdictText;
    bool refused = false;    // its verdict, its size or its work refuses it
    std::string error;       // why it fails the run, or empty
    uint64_t converts = 0;   // records that become symbols
    uint64_t refusedByLibrary = 0;
    uint64_t skipped = 0;
    std::map<MW_SKIP_CODE, uint64_t> skippedBy;  // by reason
    bool takesIds = false;                       // it takes new ids: from firstId to lastId
    int32_t firstId = 0, lastId = 0;
    uint64_t highIds = 0;                        // of them past 32767
};

struct MigrationPlan {
    int exitCode = 0;  // what the run would return
    std::vector<PlannedInput> inputs;
    std::vector<std::string> errors;   // what would fail the run
    std::vector<std::string> hazards;  // warnings, and outputs that would be replaced
    uint64_t symbols = 0;
};

class Migration {
public:
    explicit Migration(MigrationSettings settings);
    ~Migration();
    Migration(const Migration&) = delete;
    Migration& operator=(const Migration&) = delete;

    const MigrationSettings& Settings() const { return m_settings; }
    void SetObserver(MigrationObserver* observer) { m_observer = observer; }

    // Writes nothing; the same checks and walks as Run.
    MigrationPlan Plan();
    // Runs the migration once.
    MigrationResult Run();
    // Stops a run between records, or before its commit; from any thread.
    void Cancel() { m_cancel.store(true); }
    bool Cancelled() const { return m_cancel.load(); }

private:
    class Runner;
    MigrationSettings m_settings;
    MigrationObserver* m_observer = nullptr;
    std::atomic<bool> m_cancel{false};
};

// The plan in words, one line each: its inputs, then its hazards and errors.
std::vector<std::string> PlanLines(const MigrationSettings& settings, const MigrationPlan& plan);

}  // namespace mwmig
