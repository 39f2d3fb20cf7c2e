// The old line-style file, decoded from bytes: the style table, a style's
// sub-style table, and the blob of one sub-style with its elements and float
// array. The reader knows only the bytes; it hands plain structs to the
// conversion and says, as a reason value, why a sub-style cannot be had.
//
// Layout (little-endian, packed; every structure is found through an
// absolute offset):
//   offset 0            int16 slot count (slot 0 is the header, 6 bytes)
//   6 * s, s >= 1       style s: int32 lSubTable, int16 nSubCount
//   lSubTable + 6 * j   sub-style j: int32 lBlobOffset, int16 nBlobSize
//   lBlobOffset         blob: int16 nElements, nElements * 6-byte elements
//                       (int8 cType, int8 cWidthIndex, int16 nPoints,
//                       int16 nCoordIndex), then float32s to the blob's end
//
// Nothing here reads outside the bytes it is given: a structure that is not
// wholly there is a reason, never a read past the end.
#pragma once

#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"
#include "oldfile/StructureCheck.h"

#include <cstdint>
#include <vector>

// Element kinds (the type code less the colour flag).
constexpr int LS_SEGMENT = 0;
constexpr int LS_AREA = 1;
constexpr int LS_CIRCLE = 2;
constexpr int LS_DISC = 3;
constexpr int LS_ARC = 4;
constexpr int LS_SEGMENT2 = 5;
constexpr int LS_AREA2 = 6;
// A type code of 32 or more is a coloured element of kind code - 32.
constexpr int LS_COLORED = 32;

// The most points an area item may carry (the item point buffer's room).
constexpr int kLineStyleMaxAreaPoints = 16383;

// Why a sub-style (or a style, for the walk) yields no symbol.
enum class LineStyleReason : uint8_t {
    None = 0,
    StyleOutOfRange,     // style < 1 or style > slot count
    NegativeSubIndex,    // sub-style index below 0
    StyleEntryCut,       // the 6 bytes of the style entry are not all in the file
    SubOutOfRange,       // sub-style index >= nSubCount
    NegativeSubTable,    // lSubTable < 0
    SubEntryCut,         // the 6 bytes of the sub-style entry are not all in the file
    NegativeBlobSize,    // nBlobSize < 0: no blob
    NegativeBlobOffset,  // lBlobOffset < 0
    BlobCut,             // the blob runs past the end of the file
    NoElementCount,      // nBlobSize 0 or 1: no room for nElements
    NoElements,          // nElements == 0
    ElementsCut,         // 2 + 6 * nElements > nBlobSize
    NegativeCoordIndex,  // an element's nCoordIndex < 0
    AreaTooLarge,        // an area element with more than 16383 points
    FloatsCut,           // an element's float block runs past the end of the blob
    OutOfRange,          // a converted value outside -32768..32767, or not a number
};
constexpr int kLineStyleReasonCount = static_cast<int>(LineStyleReason::OutOfRange) + 1;

// Short text for a reason ("no elements", ...), for summaries.
const char* LineStyleReasonText(LineStyleReason reason);

struct LINESTYLEENTRY {
    int32_t lSubTable;
    int16_t nSubCount;
};

struct SUBSTYLEENTRY {
    int32_t lBlobOffset;
    int16_t nBlobSize;
};

struct LINESTYLEELEM {
    int8_t cType;
    int8_t cWidthIndex;
    int16_t nPoints;
    int16_t nCoordIndex;

    // The kind (negative codes stay negative) and the colour flag.
    int Kind() const { return cType >= LS_COLORED ? cType - LS_COLORED : cType; }
    bool Colored() const { return cType >= LS_COLORED; }
    // True for the kinds 0 to 6, which become items.
    bool Convertible() const { return Kind() >= LS_SEGMENT && Kind() <= LS_AREA2; }
    bool IsArea() const { return Kind() == LS_AREA || Kind() == LS_AREA2; }
    // Floats the element's kind reads from nCoordIndex on (0 for the ignored
    // kinds and for an area with a negative nPoints).
    int FloatCount() const;
};

// One sub-style as the conversion needs it: its entries and its decoded blob.
struct LineSubStyle {
    LINESTYLEENTRY style{};
    SUBSTYLEENTRY sub{};
    int16_t nElements = 0;
    std::vector<LINESTYLEELEM> elements;  // empty when nElements <= 0
    std::vector<float> floats;            // the float array, whole floats only
    // The element that the reason names, or -1.
    int nFailedElement = -1;
};

// The slot count at offset 0; 0 when the file holds fewer than 2 bytes.
int16_t ReadLineSlotCount(const ByteReader& file);

// The entry of style s, read at 6 * s. StyleEntryCut when it is not all in the
// file (entry untouched); no range test of s beyond that.
LineStyleReason ReadLineStyleEntry(const ByteReader& file, int16_t style, LINESTYLEENTRY& entry);

// Reads and checks sub-style `sub` of style `style` of a file whose slot count
// is `slotCount`: the range tests (style from 1 to slotCount inclusive, sub
// from 0 to below nSubCount), the entries, the blob, its elements and float
// array, and that every element's float block lies in the array. None when
// the sub-style can be converted; `out` is then filled. A sub-style with a
// negative nElements is convertible and has no elements.
LineStyleReason ReadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out);
// The same reading and the same reason, without decoding the float array
// (out.floats is left empty; its size is checked against the elements): for
// a look that judges a sub-style's layout only.
LineStyleReason ReadLineSubStyleLayout(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                       LineSubStyle& out);

// The work the walk below declares: every sub-style it visits (styles whose
// entry is in the file, nSubCount each when positive), and the bytes of every
// blob that lies wholly in the file, and what its elements build (items and
// points; see DeclaredWork.h). The sub-styles are summed first, from
// the style table alone; the sub-style tables are read only when that sum is
// within `limit`, and only until the total passes it.
DeclaredWork LineStyleDeclaredWork(const ByteReader& file, int16_t slotCount, uint64_t limit);
// The same count in its parts, for a caller that counts in runs: the
// sub-styles summed from the style table (complete false when they pass
// `limit` already)...
DeclaredWork LineStyleDeclaredVisits(const ByteReader& file, int16_t slotCount, uint64_t limit);
// ...then the blobs of styles `from` to `to` - 1 added to `work`, up to the
// one that takes it past `limit` (complete false).
void LineStyleDeclaredRun(const ByteReader& file, int from, int to, uint64_t limit, DeclaredWork& work);

// A look over styles 1 to slotCount - 1 and their sub-styles, within `budget`
// bytes of tables and blobs (StructureBudget): the style table must lie in
// the file, and every sub-style table and blob beyond it; a style without
// sub-styles and a sub-style without elements hold nothing; a sub-style that
// does not read whole is damaged (an area too large for an item is not: it
// is whole); one whose elements are all of unknown kinds is junk.
StructureCheck CheckLineStyleStructure(const ByteReader& file, uint64_t budget);

// The same look in its parts, for a caller that splits it into runs: its
// first steps (the slot count and the style table), false when the file
// fails them (check.fits false, whyNot said; nCount is then of no use)...
bool BeginLineStyleStructure(const ByteReader& file, StructureCheck& check, int16_t& nCount);
// ...then styles `from` to `to` - 1 (1 <= from <= to <= nCount) with their
// sub-styles, a budget test before each sub-style (none before a style
// whose entry is cut or that has no sub-styles).
void CheckLineStyles(const ByteReader& file, int16_t nCount, int from, int to, StructureRun& run);

// Visits styles 1 to slotCount - 1 in order and, within each, sub-styles 0
// to nSubCount - 1: onStyle(style, reason, entry) for every style (reason
// StyleEntryCut when its entry is not all there; the style then has no
// sub-styles), onSub(style, sub) for every sub-style. The one walk that the
// conversion and the summaries share.
template <class OnStyle, class OnSub>
void WalkLineStyles(const ByteReader& file, int16_t slotCount, OnStyle&& onStyle, OnSub&& onSub) {
    for (int style = 1; style < slotCount; ++style) {
        LINESTYLEENTRY entry{0, 0};
        const LineStyleReason r = ReadLineStyleEntry(file, static_cast<int16_t>(style), entry);
        onStyle(static_cast<int16_t>(style), r, entry);
        if (r != LineStyleReason::None) continue;
        for (int sub = 0; sub < entry.nSubCount; ++sub) onSub(static_cast<int16_t>(style), static_cast<int16_t>(sub));
    }
}
