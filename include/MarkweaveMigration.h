// A whole migration for a C++ host: old libraries in, in order, one new
// symbol library, its symbol index file and a JSON report out, together or
// not at all, with the checks, verdicts and safe commit of `markweave
// convert`. This is the class a host uses to migrate; CMarkweave
// (Markweave.h) stays for hosts that need its contract (an index file
// written in place as the conversions go, one record at a time).
//
// Calling order: construct; AddInput (in the order the new ids are to be
// given); SetLibrary and the other outputs and options; Plan (writes
// nothing) as often as wanted; Run; destroy. Until Run, nothing is written
// or emptied: an existing output is replaced only with SetForce(true), an
// output that is one of the inputs is refused, and a run that fails or is
// cancelled leaves every earlier file as it was. A run killed on the way is
// finished or undone by the next run on the same library.
//
// Like the other C++ classes, this is for hosts built with the library's
// own compiler; any other host uses mw_migration of markweave_c.h. No
// object of the standard library crosses this interface: texts are
// const char* (UTF-8 messages; paths in the process's code page, as for
// CMarkweave), valid until the next call of Plan or Run or the object's
// end. Throws std::bad_alloc only.
//
// Threads: one thread at a time calls the object, except Cancel, which any
// thread may call at any time. Separate objects may run at once on
// separate libraries.
#pragma once

#include "MarkweaveExport.h"
#include "MarkweaveObserver.h"

#include <cstdint>

// One input as the plan found it.
struct MW_PLAN_INPUT {
    MW_INPUT_KIND kind;
    const char* pszPath;
    int32_t bReached;            // the plan's walk reached it (an earlier failure stops the walk)
    MW_VERDICT verdict;          // MW_VERDICT_NONE: not judged
    const char* pszVerdictName;  // "sound", "other-kind", ... ("none" when not judged)
    const char* pszVerdictText;  // follows the file's name; "" when not judged
    int32_t bRefused;            // its verdict, its size or its work refuses it
    const char* pszError;        // why it fails the run, or ""
    uint64_t nConverts;          // records that become symbols
    uint64_t nSkipped;           // records skipped (by reason: PlanSkipCount)
    uint64_t nRefusedByLibrary;  // records the library refuses
    int32_t bTakesIDs;           // it takes new ids: nFirstID to nLastID (a line style's may be 0)
    int32_t nFirstID, nLastID;
    uint64_t nHighIDs;           // of them past 32767
};

// An input converted and accepted by the run (CMarkweaveMigrationObserver).
struct MW_MIGRATION_INPUT_EVENT {
    MW_INPUT_KIND kind;
    const char* pszPath;
    MW_VERDICT verdict;
    const char* pszVerdictText;
    uint64_t nCommitted;
    uint64_t nSkipped;
    uint64_t nRefused;
};

// What a run or a plan tells as it goes, on the thread that called it.
// Every function has a default that does nothing (and goes on).
class MARKWEAVE_API CMarkweaveMigrationObserver {
public:
    virtual ~CMarkweaveMigrationObserver();
    // An error that fails the run, in words.
    virtual void OnError(const char* pszText);
    // A warning; bAlways: about what the run did to earlier files (a killed
    // run's files put back), which a quiet host should still show.
    virtual void OnWarning(const char* pszText, bool bAlways);
    // An input converted and accepted, before the warnings about it.
    // Returns false to stop the run (nothing is written).
    virtual bool OnInput(const MW_MIGRATION_INPUT_EVENT& e);
    // Every record as the converter tells it. Returns false to stop the run
    // (nothing is written).
    virtual bool OnRecord(const MW_RECORD_EVENT& e);
};

class MARKWEAVE_API CMarkweaveMigration {
public:
    CMarkweaveMigration();
    virtual ~CMarkweaveMigration();
    CMarkweaveMigration(const CMarkweaveMigration&) = delete;
    CMarkweaveMigration& operator=(const CMarkweaveMigration&) = delete;

    // The inputs, converted in the order added.
    void AddInput(MW_INPUT_KIND kind, const char* pszPath);
    // The outputs: the new library (required), the symbol index file and
    // the JSON report (docs/report.md); null or "" for none.
    void SetLibrary(const char* pszPath);
    void SetIndex(const char* pszPath);
    void SetReport(const char* pszPath);
    // The index file's trailer "LibID: <id>" (needs an index file);
    // ClearLibID: none (the default).
    void SetLibID(short nLibID);
    void ClearLibID();
    // The most work units per input (0: the default for its size; see
    // MarkweaveSetWorkLimit in MarkweaveObserver.h).
    void SetWorkLimit(uint64_t nLimit);
    // Worker threads per input (1 to 8).
    void SetWorkers(int nWorkers);
    // The verdicts that fail the run, as bits 1 << MW_VERDICT_*: by default
    // not-old, other-kind and damaged; SetAcceptDamaged(true) converts
    // damaged inputs (and sets that mask).
    void SetRefusedVerdicts(unsigned nMask);
    unsigned GetRefusedVerdicts() const;
    void SetAcceptDamaged(bool bAccept);
    // A skipped or refused record, or a new id past 32767, fails the run.
    void SetStrict(bool bStrict);
    // Existing outputs are replaced (otherwise they fail the run).
    void SetForce(bool bForce);
    // Null: none. The observer must outlive the calls it is set for.
    void SetObserver(CMarkweaveMigrationObserver* pObserver);

    // The run's checks and conversions, writing nothing at all. Returns what
    // Run would return; the plan is read with the functions below until the
    // next Plan or Run.
    int Plan();
    int PlanInputCount() const;
    // False when i is out of range.
    bool PlanInput(int i, MW_PLAN_INPUT* pInput) const;
    // The input's records skipped for the reason.
    uint64_t PlanSkipCount(int i, MW_SKIP_CODE code) const;
    // The reasons its skipped records have, in the order of their codes
    // (nAt from 0; MW_SKIP_NONE past the last).
    MW_SKIP_CODE PlanSkipReason(int i, int nAt) const;
    // Repeated old keys, new ids past 32767, outputs that exist (and are
    // replaced with SetForce), in words; null when out of range.
    int PlanHazardCount() const;
    const char* PlanHazard(int i) const;
    // Symbols the library would hold.
    uint64_t PlanSymbols() const;

    // Runs the migration. Returns 0 done; 1 failed or cancelled (every
    // earlier file is as it was, unless a message says otherwise); 2 the
    // settings were refused before anything was looked at.
    int Run();
    // Stops the running Run or Plan between records, or before the commit
    // (the run returns 1 and writes nothing). Any thread, any time; a
    // Cancel while nothing runs stops the next Run or Plan.
    void Cancel();

    // What the last Run or Plan said and did.
    int ErrorCount() const;
    const char* Error(int i) const;  // null when out of range
    int WarningCount() const;
    const char* Warning(int i) const;
    bool Cancelled() const;
    bool Saved() const;        // the new library is in place
    bool IndexPlaced() const;  // so is the index file
    uint64_t Symbols() const;  // symbols in the new library

private:
    struct Impl;
    Impl* m_pImpl;
};
