// An old library file decoded without converting it: every record (every
// sub-style of a line-style file) with what the readers made of it and, for
// each that a conversion would skip, the same reason and sentence that the
// converter's observer hears. The verdicts come from the readers and skip
// mappings that the conversions use (JudgeRecord, LoadLineSubStyle,
// WalkLineStyles), never from a reading of our own.
#pragma once

#include "MarkweaveObserver.h"
#include "linestyle/LineStyleReader.h"
#include "subgraph/SubgraphSkip.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OldRecord {
    int16_t nIndex = 0;   // record index; line styles: style index
    int16_t nSub = -1;    // line styles: sub-style index
    MW_SKIP skip{};       // MW_SKIP_NONE: a conversion makes a symbol of it
    std::string text;     // skipped: the sentence of the converter's event
    // Point symbols and patterns: the record (whole when state is Ok) and the
    // transform a conversion applies to it.
    subgraph::ReadState state = subgraph::ReadState::Ok;
    subgraph::SUBGRAPH rec;
    subgraph::Transform t;
    // Line styles: the sub-style as the reader left it.
    LineStyleReason reason = LineStyleReason::None;
    LineSubStyle lines;

    bool Converts() const { return skip.code == MW_SKIP_NONE; }
};

struct OldStyle {
    int16_t nStyle = 0;
    LINESTYLEENTRY entry{0, 0};
    MW_SKIP skip{};       // MW_SKIP_ENTRY_CUT when its entry is not all there
};

struct OldLibrary {
    MW_INPUT_KIND kind = MW_INPUT_POINTS;
    std::string path;
    bool opened = false;
    bool tooLarge = false;  // opened, but it declares more work than the limit
    std::string error;    // not opened: why; too large: what it declares
    bool tooShort = false;
    int16_t nSlotCount = 0;
    int64_t nSize = -1;
    // What the conversions judge the whole file to be, as the kind given,
    // before anything of it converts (JudgeOldFile): once it is opened.
    MW_VERDICT verdict = MW_VERDICT_NONE;
    std::string verdictText;  // follows the file's name
    std::vector<OldRecord> records;
    std::vector<OldStyle> styles;  // line styles only

    size_t Skipped() const;
};

// Reads the file at path, judges the whole file as a conversion does first,
// and then every record. False (with error set)
// when the file cannot be opened, or when it declares more work than
// workLimit (0: the conversions' default for its size, MW_WORK_PER_BYTE per
// byte + MW_WORK_BASE), counted as a conversion counts it before anything is
// decoded: then tooLarge is set and no record is decoded.
bool DecodeOldLibrary(MW_INPUT_KIND kind, const std::string& path, OldLibrary& out, uint64_t workLimit = 0);

// The same, one record at a time: each record (every sub-style of a
// line-style file) goes to `each` as it is decoded, and each line style's
// entry to `eachStyle` (when given); neither is kept in `out`, whose
// records and styles stay empty. A caller that keeps a few bytes of each
// record holds the file's bytes and one decoded record at a time.
bool WalkOldLibrary(MW_INPUT_KIND kind, const std::string& path, OldLibrary& out, uint64_t workLimit,
                    const std::function<void(OldRecord&&)>& each,
                    const std::function<void(OldStyle&&)>& eachStyle = {});

// The message for a library that DecodeOldLibrary did not decode, as convert
// words it: "cannot open PATH: why" or "PATH: refused: it declares ...".
std::string DecodeFailure(const OldLibrary& lib);
