// What a conversion tells about its work: every old record (every sub-style
// of a line-style file) committed under its new id, skipped with a reason,
// or refused by the library; every input file opened or not; and the result
// of the library's save. A host (or the markweave tool) installs an observer
// on one converter; the converter calls it on the caller's thread, from
// inside the conversion, as things happen.
//
// The converter classes keep their layout: the observer and the save result
// are held beside each converter, not in it, and are dropped when the
// converter is destroyed.
#pragma once

#include "MarkweaveExport.h"

#include <cstdint>

class CMarkweave;

// The kind of old file, numbered as the index file's line kinds.
enum MW_INPUT_KIND : int16_t {
    MW_INPUT_POINTS = 1,
    MW_INPUT_PATTERNS = 2,
    MW_INPUT_LINES = 3,
};

// Why a record (or sub-style) yields no symbol. One vocabulary for all three
// old formats; MarkweaveSkipCode gives each a stable code for reports.
enum MW_SKIP_CODE : int16_t {
    MW_SKIP_NONE = 0,
    // Empty by its own marking: nothing was in it to lose.
    MW_SKIP_UNUSED = 1,              // element count negative: the slot is marked unused
    MW_SKIP_NO_ELEMENTS = 2,         // the record has no elements
    // Damaged: the bytes do not hold a whole, consistent record.
    MW_SKIP_INDEX_OUT_OF_RANGE = 10, // the style or sub-style index lies outside its table
    MW_SKIP_ENTRY_CUT = 11,          // its table entry runs past the end of the file
    MW_SKIP_OFFSET_OUTSIDE = 12,     // its data offset lies outside the file
    MW_SKIP_DATA_CUT = 13,           // its data runs past the end of the file
    MW_SKIP_DATA_TOO_SMALL = 14,     // its declared data size cannot hold the element count
    MW_SKIP_ELEMENTS_CUT = 15,       // its elements run past its declared data size
    MW_SKIP_NEGATIVE_COUNT = 16,     // a count or size that cannot be negative is
    MW_SKIP_NEGATIVE_LENGTH = 17,    // a part length is negative
    MW_SKIP_PART_SUM = 18,           // the part counts add up beyond 32767
    MW_SKIP_POINTS_BEYOND_DATA = 19, // elements claim more coordinates than the record holds
    MW_SKIP_NEGATIVE_COORD_INDEX = 20, // an element's coordinate index is negative
    // Whole, but beyond what the new format holds.
    MW_SKIP_TOO_MANY_PARTS = 30,     // an element has more parts than an item holds
    MW_SKIP_TOO_MANY_POINTS = 31,    // an element has more points than an item holds
    MW_SKIP_OUT_OF_RANGE = 32,       // a coordinate leaves the 16-bit range, or is not a number
};

// A skip reason with its named fields; a field that does not apply to the
// code is -1 (value: 0).
struct MW_SKIP {
    MW_SKIP_CODE code;
    int32_t element;   // the element at fault
    int64_t offset;    // where in the file (entry, record or blob offset)
    int64_t count;     // the count, size or length at fault
    int64_t limit;     // what it may be at most, or what the file holds
    double value;      // the value out of range
};

// What became of one record.
enum MW_OUTCOME : int16_t {
    MW_COMMITTED = 1,  // appended to the library under nNewID
    MW_SKIPPED = 2,    // no symbol: see skip
    MW_REFUSED = 3,    // built, but the library refused it; nNewID is the id it was to take
};

// Why an element of a converted record yields no item.
enum MW_ELEMENT_WHY : int16_t {
    MW_ELEMENT_UNKNOWN_TYPE = 1,    // its type code names no kind of element
    MW_ELEMENT_NEGATIVE_POINTS = 2, // an area with a negative point count
};

// One element of a record that yields no item.
struct MW_ELEMENT_NOTE {
    int32_t nElement;   // its place in the record (from 0)
    int16_t nType;      // its type code as the file holds it
    MW_ELEMENT_WHY why;
};

struct MW_RECORD_EVENT {
    MW_INPUT_KIND kind;
    int16_t nIndex;      // old record index; for line styles the style index
    int16_t nSub;        // line styles: the sub-style index; otherwise -1
    MW_OUTCOME outcome;
    int32_t nNewID;      // committed or refused: the new id; skipped: -1
    MW_SKIP skip;        // skipped: why; otherwise code MW_SKIP_NONE
    const char* pszText; // skipped: a sentence on why, in English (UTF-8); otherwise ""
    int32_t nElementsIgnored; // elements of a kind that yields no item
    int32_t nElementsEmpty;   // elements that yield no item (an area with a negative point count)
    // Committed or refused: those elements of both counts, in order
    // (nIgnoredNotes = nElementsIgnored + nElementsEmpty); otherwise none.
    const MW_ELEMENT_NOTE* pIgnored;
    int32_t nIgnoredNotes;
};

// How a whole-file conversion met its file.
enum MW_FILE_STATE : int16_t {
    MW_FILE_OPENED = 1,     // opened; its slot count is nSlotCount
    MW_FILE_NOT_OPENED = 2, // could not be opened or read: pszText says why
    MW_FILE_TOO_SHORT = 3,  // shorter than its 2-byte slot count: no record read
    MW_FILE_TOO_LARGE = 4,  // declares more work than the converter's limit: nothing
                            // converted, and pszText gives the figures (see
                            // MarkweaveSetWorkLimit)
    MW_FILE_REFUSED = 5,    // its verdict is one the converter was told to refuse
                            // (MarkweaveSetRefusedVerdicts): nothing converted, and
                            // pszText is the verdict's sentence
};

// What a whole file is, judged from its structure before anything of it is
// converted.
enum MW_VERDICT : int16_t {
    MW_VERDICT_NONE = 0,       // no file judged yet
    MW_VERDICT_SOUND = 1,      // a file of the kind given (some records may still fail)
    MW_VERDICT_EMPTY = 2,      // of the kind given, with nothing to convert: no slots,
                               // unused slots, records without elements, styles
                               // without sub-styles
    MW_VERDICT_DAMAGED = 3,    // most of the records that hold something do not decode
    MW_VERDICT_OTHER_KIND = 4, // an old file of another kind: a point-symbol or pattern
                               // file given as line styles, or the reverse; or a file
                               // that reads sound only in the other subgraph layout (a
                               // pattern file given as point symbols, or the reverse)
    MW_VERDICT_NOT_OLD = 5,    // no old library file: the new symbol library, a
                               // symbol index file, text, or bytes whose tables
                               // cannot be
};

// What a file that is not of the kind given looks like.
enum MW_LOOKS_LIKE : int16_t {
    MW_LOOKS_AS_GIVEN = 0,     // sound, empty or damaged: the kind given
    MW_LOOKS_SUBGRAPH = 1,     // a point-symbol or pattern file, given as line styles
    MW_LOOKS_LINE_STYLES = 2,  // a line-style file
    MW_LOOKS_LIBRARY = 3,      // the new symbol library
    MW_LOOKS_INDEX = 4,        // a symbol index file
    MW_LOOKS_TEXT = 5,         // some other text
    MW_LOOKS_UNKNOWN = 6,      // none of these
    MW_LOOKS_POINTS = 7,       // a point-symbol file, given as patterns
    MW_LOOKS_PATTERNS = 8,     // a pattern file, given as point symbols
};

// The verdict on a file, told after it is read and before anything else of
// it (OnFileBegin follows). Counts are of the entries looked at: records, or
// for a line-style file its sub-styles and styles without sub-styles.
struct MW_VERDICT_EVENT {
    MW_INPUT_KIND kind;
    const char* pszPath;
    MW_VERDICT verdict;
    MW_LOOKS_LIKE looksLike;
    int32_t nLooked;       // entries looked at
    int32_t nEmpty;        // of them, holding nothing
    int32_t nDamaged;      // of them, not decoding (or decoding into elements of unknown kinds only)
    const char* pszText;   // a sentence that follows the file's name, in English (UTF-8):
                           // "is not a line-style file; it reads as a point-symbol or pattern file",
                           // "is a point-symbol file, not a pattern file"
};

struct MW_FILE_EVENT {
    MW_INPUT_KIND kind;
    const char* pszPath;
    MW_FILE_STATE state;
    int16_t nSlotCount;    // opened: the slot count (records 1 to count - 1)
    int64_t nSize;         // the file's size in bytes, when read
    const char* pszText;   // not opened: the system's reason; too large: the work it
                           // declares and the limit; otherwise ""
};

// A line style as the line-style walk met it, before its sub-styles.
struct MW_STYLE_EVENT {
    int16_t nStyle;
    int16_t nSubCount;     // its sub-style count (0 or less: none)
    MW_SKIP skip;          // MW_SKIP_ENTRY_CUT when its entry is not all in the file
};

struct MW_SAVE_EVENT {
    long lResult;          // > 0 saved; otherwise the library file was not written
    const char* pszText;   // not saved: why (UTF-8); otherwise ""
};

// The observer. Every callback has an empty default. Texts and paths are
// valid during the call only. A callback must not throw: an exception
// would leave the conversion in the middle of its file.
class MARKWEAVE_API CMarkweaveObserver {
public:
    virtual ~CMarkweaveObserver();
    virtual void OnFileBegin(const MW_FILE_EVENT& e);
    virtual void OnStyle(const MW_STYLE_EVENT& e);
    virtual void OnRecord(const MW_RECORD_EVENT& e);
    virtual void OnFileEnd(const MW_FILE_EVENT& e);
    virtual void OnSave(const MW_SAVE_EVENT& e);
    virtual void OnVerdict(const MW_VERDICT_EVENT& e);
};

// The work limit's terms (MarkweaveSetWorkLimit).
enum : uint64_t {
    MW_WORK_PER_VISIT = 16,
    MW_WORK_PER_BYTE = 16,
    MW_WORK_BASE = 1048576,
};

extern "C" {
// Installs pObserver on the converter (null removes it). Returns the one
// installed before. The converter does not own the observer; it must live
// until it is removed or the converter is destroyed.
MARKWEAVE_API CMarkweaveObserver* MarkweaveSetObserver(CMarkweave* pConverter, CMarkweaveObserver* pObserver);

// The most work a whole-file conversion (Markweave, ConvertPattern,
// ConvertLineSty) takes on. Before converting anything it counts what the
// file declares: MW_WORK_PER_VISIT units for every record (every sub-style)
// it will visit, and one unit for every byte each visit decodes, counted
// again whenever several entries name the same record, sub-style table or
// blob. A file that declares more than the limit is refused: the call returns
// 0, nothing is converted, and the observer hears MW_FILE_TOO_LARGE with the
// figures. nLimit 0 restores the default, MW_WORK_PER_BYTE x the file's size
// + MW_WORK_BASE units, which every file without shared parts meets. Returns
// the limit set before (0: the default).
MARKWEAVE_API uint64_t MarkweaveSetWorkLimit(CMarkweave* pConverter, uint64_t nLimit);

// The verdicts for which a whole-file conversion converts nothing: a mask of
// bits 1 << MW_VERDICT_* (0, the default, converts every file as it is).
// A refused file makes the call return 0, and the observer hears
// MW_FILE_REFUSED. Returns the mask set before.
MARKWEAVE_API unsigned MarkweaveSetRefusedVerdicts(CMarkweave* pConverter, unsigned nMask);

// The verdict on the file of the converter's last whole-file conversion that
// could read its file (MW_VERDICT_NONE before the first).
MARKWEAVE_API MW_VERDICT MarkweaveGetVerdict(const CMarkweave* pConverter);
// Its sentence, which follows the file's name (see MW_VERDICT_EVENT); "" when
// there is none. Valid until the next conversion or the converter's end.
MARKWEAVE_API const char* MarkweaveGetVerdictText(const CMarkweave* pConverter);

// The stable name of a verdict: "sound", "empty", "damaged", "other-kind",
// "not-old" ("none" for MW_VERDICT_NONE).
MARKWEAVE_API const char* MarkweaveVerdictName(MW_VERDICT verdict);

// How many worker threads each whole-file conversion (Markweave,
// ConvertPattern, ConvertLineSty) may use to read, check and build its
// records; the commits, and every observer call, stay on the caller's thread
// and in the file's order, so ids, the index file, the library and every
// event are exactly those of a serial run. 1 (the default) starts no thread;
// values below 1 count as 1, above 8 as 8. Returns the number set before.
MARKWEAVE_API int MarkweaveSetWorkers(CMarkweave* pConverter, int nWorkers);

// With bBuffer non-zero, index lines are kept back and written in blocks of
// about 1 MiB (far fewer system calls) instead of one write each: for an
// index file that nobody reads while the converter runs, such as a
// temporary file that is put in place afterwards. Kept-back lines are
// written when a block is full, by MarkweaveFlushIndex, by SaveNewLibID
// before the trailer, by a second CreateIndexOfSym before it closes the
// first file, when buffering is turned off, and at the latest by the
// destructor (which tells no failure). A failed write then throws
// CFileWriteError from whichever of those calls (or from a conversion)
// wrote the block, and the lines of that block are lost. 0, the default,
// writes the lines of each conversion call (Markweave, ConvertASymbol, ...)
// together before the call returns, also when it is left by an exception:
// between calls the file holds every line. Returns the setting before.
MARKWEAVE_API int MarkweaveSetIndexBuffer(CMarkweave* pConverter, int bBuffer);
// Writes the index lines kept back now. Throws CFileWriteError when the
// write fails.
MARKWEAVE_API void MarkweaveFlushIndex(CMarkweave* pConverter);

// The result of the converter's last SaveLibFile: 1 saved, 0 the save
// failed (or there was no library to save), -1 not saved yet.
MARKWEAVE_API long MarkweaveGetSaveResult(const CMarkweave* pConverter);

// Why the last save failed, in UTF-8 ("" when it did not fail). Valid until
// the next save or the converter's destruction.
MARKWEAVE_API const char* MarkweaveGetSaveError(const CMarkweave* pConverter);

// The stable name of why an element yields no item: "unknown-type",
// "negative-point-count".
MARKWEAVE_API const char* MarkweaveElementWhyName(MW_ELEMENT_WHY why);

// The stable code of a skip reason ("data-cut", "out-of-range", ...), as
// reports write it.
MARKWEAVE_API const char* MarkweaveSkipCode(MW_SKIP_CODE code);
// A few words naming the reason ("record cut short by the end of the
// file"), for counts by reason.
MARKWEAVE_API const char* MarkweaveSkipTitle(MW_SKIP_CODE code);
// Which of the three groups above a reason belongs to. A record skipped for
// an empty reason held nothing; for the other two, something of the old
// library did not come across.
enum MW_SKIP_CLASS { MW_SKIP_CLASS_NONE = 0, MW_SKIP_CLASS_EMPTY = 1, MW_SKIP_CLASS_DAMAGED = 2, MW_SKIP_CLASS_BEYOND = 3 };
MARKWEAVE_API int MarkweaveSkipClass(MW_SKIP_CODE code);
}
