// What the converter keeps beside each CMarkweave object rather than in it
// (the exported class keeps its layout): the observer a host installed, the
// record being committed, and the result of the last save. Entries are made
// on first use and dropped when the converter is destroyed.
#pragma once

#include "MarkweaveObserver.h"
#include "oldfile/DeclaredWork.h"

#include <cstdint>
#include <string>

class CMarkweave;

namespace mwconv {

// The observer installed on `conv`, or null.
CMarkweaveObserver* ObserverOf(const CMarkweave* conv);

// A skip reason with every field unset.
MW_SKIP NoSkip();

// Reports a record that yields no symbol.
void ReportSkip(const CMarkweave* conv, MW_INPUT_KIND kind, int16_t nIndex, int16_t nSub, const MW_SKIP& skip,
                const std::string& text);

// Set by a single conversion before CommitSymbol: the record it commits.
// CommitSymbol reports it as committed or refused and clears it.
struct PendingRecord {
    MW_INPUT_KIND kind;
    int16_t nIndex;
    int16_t nSub;
    int32_t nNewID;  // the id in its head and index line
    int32_t nElementsIgnored;
    int32_t nElementsEmpty;
};
void SetPending(const CMarkweave* conv, const PendingRecord& rec);
void ReportCommit(const CMarkweave* conv, bool bAdded);

// Whole-file conversions: the file's begin and end.
void ReportFile(const CMarkweave* conv, bool bBegin, MW_INPUT_KIND kind, const char* pszPath, MW_FILE_STATE state,
                int16_t nSlotCount, int64_t nSize, const std::string& text);
void ReportStyle(const CMarkweave* conv, const MW_STYLE_EVENT& e);

// The work limit for a file of `fileSize` bytes: the one set on the converter,
// or the default for that size.
uint64_t WorkLimitOf(const CMarkweave* conv, uint64_t fileSize);

// Empty when `work` is within `limit` (from WorkLimitOf); otherwise the
// sentence that tells why the file is refused, with the figures.
std::string TooLargeText(const CMarkweave* conv, const DeclaredWork& work, uint64_t limit, uint64_t fileSize);

void SetSaveResult(const CMarkweave* conv, long lResult, const std::string& error);

// Makes the entry for `conv` now (it may throw for want of memory), so that
// a SetSaveResult with an empty error after the save allocates nothing.
void Prepare(const CMarkweave* conv);

// Drops everything kept for the converter.
void Forget(const CMarkweave* conv);

}  // namespace mwconv
