// The reader of the old subgraph files (point symbols and fill patterns).
//
// It knows only the bytes: the int16 slot count at offset 0, the index entry
// of record i (4 bytes at 4*i in a point-symbol file, 6 bytes at 6*i in a
// pattern file, the record offset first), and the record at that offset:
// nElemCount, nFloatCount, the elements, the part-length table and the float
// coordinates. Every field is decoded from bytes, little-endian, through a
// bounds-checked ByteReader over the file held in memory.
//
// A record that cannot be read whole, or whose counts contradict each other,
// comes back as a Problem value; nothing is read outside the bytes held and
// nothing is thrown (except std::bad_alloc).
#pragma once

#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"
#include "oldfile/StructureCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace subgraph {

enum class FileKind : uint8_t { Points, Patterns };

// Element type codes.
constexpr int16_t SG_AREA = 0;
constexpr int16_t SG_BORDERED_AREA = 1;
constexpr int16_t SG_POLYLINE = 2;
constexpr int16_t SG_ARC = 3;
constexpr int16_t SG_DISC = 4;
constexpr int16_t SG_BORDERED_DISC = 5;
constexpr int16_t SG_CIRCLE = 6;

// True for the types whose geometry is a centre, radius and angles (3 to 6):
// they consume exactly three points whatever their nPartCount.
inline bool IsRoundType(int16_t nType) { return nType >= SG_ARC && nType <= SG_CIRCLE; }

struct SUBGRAPHELEM {
    int16_t nType;
    int16_t nFillColor;
    int16_t nLineColor;
    int16_t nWidthIndex;
    int16_t nPartCount;
};

// One decoded record. partLengths holds P entries widened to 32 bits;
// floats holds F values. firstPoint/firstPart give, per element, where its
// points (in pairs of floats) and its part lengths start.
struct SUBGRAPH {
    int16_t nElemCount = 0;
    int16_t nFloatCount = 0;
    std::vector<SUBGRAPHELEM> elements;
    std::vector<int32_t> partLengths;
    std::vector<float> floats;
    std::vector<int32_t> firstPoint;
    std::vector<int32_t> firstPart;
};

// What is wrong with a record (or, for the last three, what the new format
// cannot hold; see SubgraphLimits.h).
enum class Fault : uint8_t {
    None,
    IndexEntryCut,       // a: entry offset, b: entry size, c: file size
    OffsetPastEnd,       // a: record offset, c: file size
    RecordCut,           // a: record offset, b: where the missing bytes start, d: how many wanted, c: file size
    NegativeFloatCount,  // a: nFloatCount
    NegativePartCount,   // a: element, b: nPartCount
    NegativePartLength,  // a: element, b: entry in the part-length table, d: its value
    PartSumTooLarge,     // a: the sum of the part counts
    PointsBeyondFloats,  // a: points claimed, b: points held, d: nFloatCount
    TooManyParts,        // a: element, b: its part count, d: the limit
    TooManyPoints,       // a: element, b: points needed, d: the limit
    CoordinateOutOfRange,// a: element (-1 for the anchor), v: the value before rounding
    Count_
};

struct Problem {
    Fault fault = Fault::None;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
    int64_t d = 0;
    double v = 0.0;
};

// How reading record i went.
enum class ReadState : uint8_t {
    Ok,          // record decoded (it may still have 0 elements)
    Unused,      // nElemCount is negative: the record yields nothing
    Malformed,   // see the problem
};

struct ReadResult {
    ReadState state = ReadState::Ok;
    Problem problem;
};

// The work a whole-file conversion of records 1 to slotCount - 1 declares:
// one visit per record, and the bytes each record that can be read spans
// (its counts, elements, part-length table and coordinates, cut at the end of
// the file). The part-length tables are sized from the elements only while
// the total is within `limit`; past it, the count goes on from the records'
// counts alone and is then a lower bound.
DeclaredWork SubgraphDeclaredWork(const ByteReader& file, FileKind kind, int16_t slotCount, uint64_t limit);
// The same count over records `from` to `to` - 1 only, added to `work` (the
// figures of the records before them); with baseBytes, what the records
// span without their part-length tables is added there too (for a caller
// that counts in runs and learns only later where the limit falls).
void SubgraphDeclaredRun(const ByteReader& file, FileKind kind, int from, int to, uint64_t limit, DeclaredWork& work,
                         uint64_t* baseBytes = nullptr);

// A look over records 1 to slotCount - 1 of the file read as `kind`, within
// `budget` bytes of records (StructureBudget): the entry table must lie in
// the file and every record's offset beyond it; a record marked unused or
// without elements holds nothing; one that does not read whole is damaged;
// one whose elements are all of unknown types is junk.
StructureCheck CheckSubgraphStructure(const ByteReader& file, FileKind kind, uint64_t budget);

// The same look in its parts, for a caller that splits it into runs: its
// first steps (the slot count and the entry table), false when the file
// fails them (check.fits false, whyNot said; nCount is then of no use)...
bool BeginSubgraphStructure(const ByteReader& file, FileKind kind, StructureCheck& check, int16_t& nCount);
// ...then records `from` to `to` - 1 (1 <= from <= to <= nCount), a budget
// test before each one.
void CheckSubgraphRecords(const ByteReader& file, FileKind kind, int16_t nCount, int from, int to, StructureRun& run);

// The slot count at offset 0; false when the file is shorter than 2 bytes.
bool ReadSlotCount(const ByteReader& file, int16_t& nCount);

// Decodes record i (a signed 16-bit index; positions from its value widened
// with its sign) into rec. rec is complete only when the state is Ok.
ReadResult ReadRecord(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec);
// The same reading and the same verdict, without decoding the coordinates
// (rec.floats is left empty; their place in the file is checked): for a look
// that judges a record's layout only.
ReadResult ReadRecordLayout(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec);

// A sentence for the problem, e.g. "record offset 91234 lies past the end of
// the file (40960 bytes)".
std::string DescribeProblem(const Problem& problem);

// A few words naming the kind of problem, for counts by reason.
const char* FaultName(Fault fault);

}  // namespace subgraph
