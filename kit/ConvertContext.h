// What a conversion needs of the converter it works for, and nothing more:
// the id the next symbol takes, the commit step, the observer, the work
// limit and the converter's session. The conversions (subgraph/, linestyle/) are written against this
// interface; the converter object (converter/) implements it over its own
// members and hands it to them, so the conversions never see the object.
#pragma once

#include "MarkweaveObserver.h"
#include "kit/ConvertSession.h"
#include "SymbolLib.h"
#include "kit/ItemSink.h"
#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"
#include "oldfile/StructureCheck.h"
#include "orvane/SymbolBatch.h"

#include <cstdint>
#include <string>

namespace mwconv {

// A skip reason with every field unset.
inline MW_SKIP NoSkip() { return MW_SKIP{MW_SKIP_NONE, -1, -1, -1, -1, 0.0}; }

// The record a commit stands for, as the observer hears of it.
struct RecordDone {
    MW_INPUT_KIND kind;
    int16_t nIndex;
    int16_t nSub;
    int32_t nNewID;  // the id in its head and index line
    int32_t nElementsIgnored;
    int32_t nElementsEmpty;
    const MW_ELEMENT_NOTE* pIgnored;  // those elements, in order
    int32_t nIgnoredNotes;
};

// Encodes every item into the symbol begun in a batch.
class BatchItemSink final : public ItemSink {
public:
    explicit BatchItemSink(orvane::SymbolBatch& batch) : m_batch(batch) {}
    void Item(SYMBOLITEM& item, const SYMPOINT* pPoints) override { m_batch.Item(item, pPoints); }

private:
    orvane::SymbolBatch& m_batch;
};

class ConvertContext {
public:
    // The id that the next committed symbol receives.
    virtual int32_t NextID() const = 0;
    // Writes the index line (when the index file is open), appends the
    // symbol encoded in its batch under the id rec.nNewID (its id and name
    // filled in), advances the id counter when the append succeeded and
    // bAdvance allows it, and tells the observer what became of `rec`.
    // Throws what the index file's write throws.
    virtual void Commit(const orvane::EncodedSymbol& symbol, const std::string& line, bool bAdvance,
                        const RecordDone& rec) = 0;
    // The observer installed on the converter, or null.
    virtual CMarkweaveObserver* Observer() const = 0;
    // The limit set on the converter, or 0 for the default of the file's size.
    virtual uint64_t SetWorkLimit() const = 0;
    // Judges the whole file, given as `kind`, before anything of it is
    // converted, and tells the observer the verdict. `own` is the structure
    // check of the file as `kind` within its budget (StructureBudget), made
    // by the walk that counted its work. True when the converter refuses it
    // (`text`: the verdict's sentence); nothing of it converts.
    virtual bool Refuses(MW_INPUT_KIND kind, const char* pszPath, const ByteReader& file, const StructureCheck& own,
                         std::string& text) = 0;
    // The worker threads a whole-file conversion may use (1: none, the
    // caller's thread does everything).
    virtual int Workers() const = 0;
    // The converter's session: its open old files and reused buffers.
    virtual ConvertSession& Session() const = 0;

    // The work limit for a file of `fileSize` bytes, with its count empty.
    ::WorkLimit LimitOf(uint64_t fileSize) const {
        const uint64_t set = SetWorkLimit();
        return ::WorkLimit(set != 0 ? set : DefaultWorkLimit(fileSize), set == 0, fileSize);
    }

    // Reports a record that yields no symbol.
    void ReportSkip(MW_INPUT_KIND kind, int16_t nIndex, int16_t nSub, const MW_SKIP& skip,
                    const std::string& text) const {
        CMarkweaveObserver* o = Observer();
        if (o == nullptr) return;
        const MW_RECORD_EVENT e{kind, nIndex, nSub, MW_SKIPPED, -1, skip, text.c_str(), 0, 0, nullptr, 0};
        o->OnRecord(e);
    }
    // A whole-file conversion's begin and end.
    void ReportFile(bool bBegin, MW_INPUT_KIND kind, const char* pszPath, MW_FILE_STATE state, int16_t nSlotCount,
                    int64_t nSize, const std::string& text) const {
        CMarkweaveObserver* o = Observer();
        if (o == nullptr) return;
        const MW_FILE_EVENT e{kind, pszPath ? pszPath : "", state, nSlotCount, nSize, text.c_str()};
        if (bBegin)
            o->OnFileBegin(e);
        else
            o->OnFileEnd(e);
    }
    void ReportStyle(const MW_STYLE_EVENT& e) const {
        if (CMarkweaveObserver* o = Observer()) o->OnStyle(e);
    }

protected:
    ~ConvertContext() = default;
};

}  // namespace mwconv
