// What the converter keeps beside each CMarkweave object rather than in it
// (the exported class keeps its layout): the observer a host installed, the
// work limit, the result of the last save, and its conversion session. Entries are made on first use
// and dropped when the converter is destroyed; an entry stays where it is
// for the converter's life, so a conversion looks it up once and keeps a
// pointer to it.
#pragma once

#include "MarkweaveFile.h"
#include "MarkweaveObserver.h"
#include "kit/ConvertSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CMarkweave;

namespace mwconv {

struct State {
    CMarkweaveObserver* observer = nullptr;
    long saveResult = -1;
    std::string saveError;
    uint64_t workLimit = 0;  // 0: the default for the file's size
    unsigned refusedVerdicts = 0;  // bits 1 << MW_VERDICT_*
    MW_VERDICT verdict = MW_VERDICT_NONE;  // the last file's
    std::string verdictText;
    int workers = 1;         // worker threads of a whole-file conversion (1: none)
    // Index lines kept back (MarkweaveSetIndexBuffer) and the file they go
    // to: the converter's own file object, which lives as long as it does.
    bool bufferIndex = false;
    std::string indexBuffer;
    // Exported conversions running on the converter now (one, or more when
    // a host starts one from an observer's callback): while any runs, the
    // lines are kept back too, and written before the outermost returns.
    int callsRunning = 0;
    CFile* indexFile = nullptr;
    // Set by a migration: while it is true, the next record's commit throws
    // Cancelled instead (nothing of the record is written).
    const std::atomic<bool>* cancel = nullptr;
    // The old files it holds open and the buffers its conversions reuse.
    ConvertSession session;
};

// What a commit throws once the run that it belongs to was cancelled.
struct Cancelled {};

// Index lines are written in blocks of about this many bytes when kept back.
constexpr size_t kIndexBlockBytes = size_t{1} << 20;

// Writes one index line to `file`, or keeps it back in the entry's buffer
// (written once the buffer holds a block) while lines are kept back or a
// conversion runs. Throws what the file's write throws.
void WriteIndexLine(State& s, CFile& file, const std::string& line);
// Writes the lines kept back, if any; the buffer is empty afterwards, also
// when the write throws.
void FlushIndexLines(State& s, CFile& file);

// The entry of `conv`, made now if there is none (it may throw for want of
// memory). Only the converter's own thread uses it.
State& StateOf(const CMarkweave* conv);

// The entry of `conv`, or null.
State* FindState(const CMarkweave* conv);

// Keeps a save's result and tells the observer. Allocates nothing when
// `error` is empty and the entry exists (StateOf before the save).
void SetSaveResult(const CMarkweave* conv, long lResult, const std::string& error);

// Drops everything kept for the converter.
void Forget(const CMarkweave* conv);

}  // namespace mwconv
