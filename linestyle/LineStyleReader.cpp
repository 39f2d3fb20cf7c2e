// Decoding the old line-style file (see LineStyleReader.h for the layout).
#include "linestyle/LineStyleReader.h"

#include <string>

namespace {

// Sizes as the fields lie in the file, not sizeof, which padding could raise. A style entry and a
// sub-style entry are each a 4-byte offset and a 2-byte number; an element is two single bytes and
// two 2-byte numbers.
constexpr std::size_t kEntryBytes = 6;
constexpr std::size_t kElemBytes = 6;
constexpr std::size_t kFloatBytes = 4;

}  // namespace

const char* LineStyleReasonText(LineStyleReason reason) {
    switch (reason) {
        case LineStyleReason::None: return "converted";
        case LineStyleReason::StyleOutOfRange: return "style index outside 1 to the slot count";
        case LineStyleReason::NegativeSubIndex: return "negative sub-style index";
        case LineStyleReason::StyleEntryCut: return "style entry runs past the end of the file";
        case LineStyleReason::SubOutOfRange: return "sub-style index not below the style's sub-style count";
        case LineStyleReason::NegativeSubTable: return "negative sub-style table offset";
        case LineStyleReason::SubEntryCut: return "sub-style entry runs past the end of the file";
        case LineStyleReason::NegativeBlobSize: return "negative blob size (no blob)";
        case LineStyleReason::NegativeBlobOffset: return "negative blob offset";
        case LineStyleReason::BlobCut: return "blob runs past the end of the file";
        case LineStyleReason::NoElementCount: return "blob too short for its element count";
        case LineStyleReason::NoElements: return "no elements (element count 0)";
        case LineStyleReason::ElementsCut: return "blob too short for its elements";
        case LineStyleReason::NegativeCoordIndex: return "negative coordinate index in an element";
        case LineStyleReason::AreaTooLarge: return "area element with more than 16383 points";
        case LineStyleReason::FloatsCut: return "element's floats run past the end of the blob";
        case LineStyleReason::OutOfRange: return "converted value outside -32768 to 32767, or not a number";
    }
    return "unknown reason";
}

// How many floats from nCoordIndex on the element reads: two x, y pairs for a segment, x, y and
// radius for a circle or disc, two angles more for an arc. An area of 3 points needs 6.
// CheckElements tests this figure, and the item builder then indexes the floats without a test, so
// the two must change together.
int LINESTYLEELEM::FloatCount() const {
    switch (Kind()) {
        case LS_SEGMENT:
        case LS_SEGMENT2: return 4;
        case LS_AREA:
        case LS_AREA2: return nPoints > 0 ? 2 * static_cast<int>(nPoints) : 0;
        case LS_CIRCLE:
        case LS_DISC: return 3;
        case LS_ARC: return 5;
        default: return 0;
    }
}

// The count occupies the first two bytes of what would be slot 0, which is why styles start at 1.
// It is returned as read, so it can be negative; loops that run from 1 up to it then do nothing.
int16_t ReadLineSlotCount(const ByteReader& file) {
    ByteReader::Cursor c(0);
    const int16_t n = file.I16(c);
    return c.Ok() ? n : 0;
}

LineStyleReason ReadLineStyleEntry(const ByteReader& file, int16_t style, LINESTYLEENTRY& entry) {
    // Offsets are formed from the sign-widened index; a negative one is
    // never asked for by the callers, and would be refused here as cut.
    if (style < 0) return LineStyleReason::StyleEntryCut;
    // Style 3, for example, has its entry at bytes 18 to 23.
    ByteReader::Cursor c(kEntryBytes * static_cast<std::size_t>(style));
    const int32_t lSubTable = file.I32(c);
    const int16_t nSubCount = file.I16(c);
    if (!c.Ok()) return LineStyleReason::StyleEntryCut;
    // Stored only after both reads succeeded: on failure the caller's entry keeps its values.
    // Callers that preset it to {0, 0} thus see a sub-style count of 0 for a cut entry.
    entry.lSubTable = lSubTable;
    entry.nSubCount = nSubCount;
    return LineStyleReason::None;
}

namespace {

LineStyleReason ReadSubEntry(const ByteReader& file, const LINESTYLEENTRY& style, int16_t sub, SUBSTYLEENTRY& entry) {
    // Tested before the cast below, which would turn a negative offset into a huge one. With a
    // table at 100, sub-style 2 has its entry at 112. The callers pass no negative sub.
    if (style.lSubTable < 0) return LineStyleReason::NegativeSubTable;
    ByteReader::Cursor c(static_cast<std::size_t>(style.lSubTable) + kEntryBytes * static_cast<std::size_t>(sub));
    const int32_t lBlobOffset = file.I32(c);
    const int16_t nBlobSize = file.I16(c);
    if (!c.Ok()) return LineStyleReason::SubEntryCut;
    entry.lBlobOffset = lBlobOffset;
    entry.nBlobSize = nBlobSize;
    return LineStyleReason::None;
}

// Decodes the blob (already known to lie in the file) into `out`, its float
// array only when withFloats; floatCount: how many whole floats it holds.
LineStyleReason DecodeBlob(const ByteReader& file, std::size_t offset, std::size_t size, LineSubStyle& out,
                           bool withFloats, std::size_t& floatCount) {
    floatCount = 0;
    if (size < 2) return LineStyleReason::NoElementCount;
    // A reader over the blob alone, so that counts inside it are measured against the blob's end
    // and not the file's. The caller has to have shown that offset and size lie in the file, as
    // the pointer is formed without a test.
    const ByteReader blob(file.Data() + offset, size);
    ByteReader::Cursor c(0);
    const int16_t nElements = blob.I16(c);
    // Kept before the verdicts below, because a negative count is not refused: it comes back as
    // None with an empty element list, and CheckLineStyles tells that case by this field.
    out.nElements = nElements;
    if (nElements == 0) return LineStyleReason::NoElements;
    std::size_t floatStart = 2;
    if (nElements > 0) {
        const std::size_t n = static_cast<std::size_t>(nElements);
        // Before the resize, so that the count cannot ask for more elements than the blob has
        // bytes for: at most 5460 in the largest blob of 32767 bytes. It also keeps the
        // subtraction for floatCount from going below zero.
        if (!blob.Has(2, kElemBytes * n)) return LineStyleReason::ElementsCut;
        out.elements.resize(n);
        for (LINESTYLEELEM& e : out.elements) {
            e.cType = blob.I8(c);
            e.cWidthIndex = blob.I8(c);
            e.nPoints = blob.I16(c);
            e.nCoordIndex = blob.I16(c);
        }
        floatStart += kElemBytes * n;
    }
    // A negative nElements holds no elements; its float array is never used.
    if (nElements > 0) {
        // Whole floats only: a blob of 37 bytes with 2 elements has its floats from byte 14, and
        // the 23 bytes left give 5 floats, the last 3 bytes being ignored. The count is set
        // without withFloats too, since CheckElements needs it either way.
        floatCount = (size - floatStart) / kFloatBytes;
        if (withFloats) {
            out.floats.resize(floatCount);
            // The cursor already stands at floatStart, having just read the elements.
            for (float& f : out.floats) f = blob.F32(c);
        }
    }
    return LineStyleReason::None;
}

// Every element in order: a negative nCoordIndex (any kind) drops the
// sub-style; so does a convertible element whose float block is not wholly
// in the float array.
LineStyleReason CheckElements(LineSubStyle& out, std::size_t floatCount) {
    for (std::size_t i = 0; i < out.elements.size(); ++i) {
        const LINESTYLEELEM& e = out.elements[i];
        // Set ahead of the tests, so that whichever of them returns leaves the index of its
        // element behind. Reasons found before this function leave the -1 that ReadSub put there.
        out.nFailedElement = static_cast<int>(i);
        if (e.nCoordIndex < 0) return LineStyleReason::NegativeCoordIndex;
        if (!e.Convertible()) continue;
        // The conversion's point buffer has room for exactly this many points, and the item
        // builder fills it without a test of its own.
        if (e.IsArea() && e.nPoints > kLineStyleMaxAreaPoints) return LineStyleReason::AreaTooLarge;
        const std::size_t need = static_cast<std::size_t>(e.FloatCount());
        if (need == 0) continue;  // an area with a negative nPoints reads nothing
        const std::size_t k = static_cast<std::size_t>(e.nCoordIndex);
        // k counts floats, not bytes or points. Testing k first keeps floatCount - k from
        // wrapping. With 10 floats, a circle (3 floats) at index 7 just fits, and one at 8 is cut.
        if (k > floatCount || need > floatCount - k) return LineStyleReason::FloatsCut;
    }
    out.nFailedElement = -1;
    return LineStyleReason::None;
}

// The tests run in the order in which each value becomes readable, and the first that fails names
// the reason. Each also guards the step after it: signs before the casts to size_t, the blob's
// place in the file before DecodeBlob forms a pointer to it.
LineStyleReason ReadSub(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub, LineSubStyle& out,
                        bool withFloats) {
    // Start afresh, keeping the room of the element and float arrays for a
    // caller that reuses `out` from one sub-style to the next.
    out.style = {};
    out.sub = {};
    out.nElements = 0;
    out.elements.clear();
    out.floats.clear();
    out.nFailedElement = -1;
    // The range test admits style == slotCount: its entry is the 6 bytes
    // after the last slot.
    if (style < 1 || style > slotCount) return LineStyleReason::StyleOutOfRange;
    if (sub < 0) return LineStyleReason::NegativeSubIndex;
    LineStyleReason r = ReadLineStyleEntry(file, style, out.style);
    if (r != LineStyleReason::None) return r;
    // Also catches a style whose sub-style count is zero or negative, as sub is at least 0 here.
    if (sub >= out.style.nSubCount) return LineStyleReason::SubOutOfRange;
    r = ReadSubEntry(file, out.style, sub, out.sub);
    if (r != LineStyleReason::None) return r;
    if (out.sub.nBlobSize < 0) return LineStyleReason::NegativeBlobSize;
    if (out.sub.lBlobOffset < 0) return LineStyleReason::NegativeBlobOffset;
    const std::size_t offset = static_cast<std::size_t>(out.sub.lBlobOffset);
    const std::size_t size = static_cast<std::size_t>(out.sub.nBlobSize);
    if (!file.Has(offset, size)) return LineStyleReason::BlobCut;
    std::size_t floatCount = 0;
    r = DecodeBlob(file, offset, size, out, withFloats, floatCount);
    if (r != LineStyleReason::None) return r;
    return CheckElements(out, floatCount);
}

}  // namespace

LineStyleReason ReadLineSubStyle(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                 LineSubStyle& out) {
    return ReadSub(file, slotCount, style, sub, out, true);
}

LineStyleReason ReadLineSubStyleLayout(const ByteReader& file, int16_t slotCount, int16_t style, int16_t sub,
                                       LineSubStyle& out) {
    return ReadSub(file, slotCount, style, sub, out, false);
}

namespace {

// The bytes of the items and points that the elements of a blob (wholly in
// the file) build: a 16-byte item and 4 bytes a point.
uint64_t EmittedBytes(const ByteReader& file, std::size_t offset, std::size_t size) {
    const ByteReader blob(file.Data() + offset, size);
    ByteReader::Cursor c(0);
    const int16_t nElements = blob.I16(c);
    // A blob that DecodeBlob would refuse for its element count, or that holds no elements, builds
    // nothing.
    if (!c.Ok() || nElements <= 0 || !blob.Has(2, kElemBytes * static_cast<std::size_t>(nElements))) return 0;
    uint64_t emitted = 0;
    for (int i = 0; i < nElements; ++i) {
        LINESTYLEELEM e;
        e.cType = blob.I8(c);
        e.cWidthIndex = blob.I8(c);
        e.nPoints = blob.I16(c);
        e.nCoordIndex = blob.I16(c);
        if (!e.Convertible()) continue;
        // Segments, circles and discs have 2 points, so 24 bytes; an arc has 28 and an area of 100
        // points 416. nCoordIndex is not tested: several elements may name the same floats, so the
        // output can far exceed the blob's size, and a sub-style dropped later still counts.
        uint64_t points = 2;
        if (e.IsArea()) points = e.nPoints > 0 ? static_cast<uint64_t>(e.nPoints) : 0;
        else if (e.Kind() == LS_ARC) points = 3;
        emitted += 16 + 4 * points;
    }
    return emitted;
}

}  // namespace

// Two passes, the cheap one first: the visits come from the style table alone, and the blobs are
// read only while that sum is within the limit. The second pass adds to the same figures, so the
// limit holds for both together.
DeclaredWork LineStyleDeclaredWork(const ByteReader& file, int16_t slotCount, uint64_t limit) {
    DeclaredWork work = LineStyleDeclaredVisits(file, slotCount, limit);
    if (work.complete) LineStyleDeclaredRun(file, 1, slotCount, limit, work);
    return work;
}

DeclaredWork LineStyleDeclaredVisits(const ByteReader& file, int16_t slotCount, uint64_t limit) {
    DeclaredWork work;
    for (int style = 1; style < slotCount; ++style) {
        LINESTYLEENTRY entry{0, 0};
        // A negative count must not reach the cast, which would make it enormous. A 6-byte entry
        // can declare 32767 visits, and they count even if those sub-styles are all dropped later.
        if (ReadLineStyleEntry(file, static_cast<int16_t>(style), entry) == LineStyleReason::None && entry.nSubCount > 0)
            work.visits += static_cast<uint64_t>(entry.nSubCount);
    }
    if (work.Units() > limit) work.complete = false;
    return work;
}

// Covers styles from to to - 1 and adds to work without resetting it. Sub-styles whose entry or
// blob cannot be read add nothing.
void LineStyleDeclaredRun(const ByteReader& file, int from, int to, uint64_t limit, DeclaredWork& work) {
    for (int style = from; style < to; ++style) {
        LINESTYLEENTRY entry{0, 0};
        if (ReadLineStyleEntry(file, static_cast<int16_t>(style), entry) != LineStyleReason::None) continue;
        for (int sub = 0; sub < entry.nSubCount; ++sub) {
            SUBSTYLEENTRY se{0, 0};
            if (ReadSubEntry(file, entry, static_cast<int16_t>(sub), se) != LineStyleReason::None) continue;
            if (se.lBlobOffset < 0 || se.nBlobSize < 2) continue;
            if (!file.Has(static_cast<std::size_t>(se.lBlobOffset), static_cast<std::size_t>(se.nBlobSize))) continue;
            work.bytes += static_cast<uint64_t>(se.nBlobSize);
            work.emitted += EmittedBytes(file, static_cast<std::size_t>(se.lBlobOffset), static_cast<std::size_t>(se.nBlobSize));
            // Tested after each blob, so the figures pass the limit by one blob at most; they are
            // then partial, which complete = false tells the caller.
            if (work.Units() > limit) {
                work.complete = false;
                return;
            }
        }
    }
}

// Judges the file by its size and slot count alone. False means that the verdict is already in
// check and no style needs a look; true leaves the slot count in nCount for CheckLineStyles.
bool BeginLineStyleStructure(const ByteReader& file, StructureCheck& check, int16_t& nCount) {
    nCount = 0;
    if (file.Size() < 2) {
        check.fits = false;
        check.whyNot = "is too short for an old library file (" + std::to_string(file.Size()) + " bytes)";
        return false;
    }
    nCount = ReadLineSlotCount(file);
    if (nCount < 0) {
        check.fits = false;
        check.whyNot = "is not an old library file: its slot count is negative (" + std::to_string(nCount) + ")";
        return false;
    }
    // With 100 slots the table takes 600 bytes: a file of 300 bytes still goes on to the look, one
    // of 299 is refused.
    const uint64_t table = kEntryBytes * static_cast<uint64_t>(nCount);
    // A table cut short by the end of the file is damage while most of it
    // is there (its missing entries count as damaged); a table far larger
    // than the file is none of an old file's.
    if (table > file.Size() && 2 * file.Size() < table) {
        check.fits = false;
        check.whyNot = "is not an old library file: its slot count " + std::to_string(nCount) + " needs a table of " +
                       std::to_string(table) + " bytes, the file has " + std::to_string(file.Size());
        return false;
    }
    return true;
}

// Looks at styles from to to - 1 and adds its counts to run. It ends early in two ways: the budget
// is used up (partial), or giveUp says so (givenUp).
void CheckLineStyles(const ByteReader& file, int16_t nCount, int from, int to, StructureRun& run) {
    const uint64_t table = kEntryBytes * static_cast<uint64_t>(nCount < 0 ? 0 : nCount);
    StructureCheck& check = run.check;
    LineSubStyle sub;
    uint64_t told = run.spent;
    // Passes giveUp just the bytes spent since the last call; told remembers how far that was
    // reported. It starts at run.spent so that earlier spending is not reported again.
    const auto givingUp = [&] {
        if (!run.giveUp) return false;
        run.givenUp = run.giveUp(run.spent - told);
        told = run.spent;
        return run.givenUp;
    };
    for (int style = from; style < to && !check.partial; ++style) {
        if (givingUp()) return;
        LINESTYLEENTRY entry{0, 0};
        if (ReadLineStyleEntry(file, static_cast<int16_t>(style), entry) != LineStyleReason::None) {
            ++check.looked;  // its entry is cut short
            ++check.damaged;
            // Style and sub-style packed in one number, style 3 and sub-style 2 giving 196610; a
            // cut style entry has 0 as its sub-style. The largest index still fits in 32 bits.
            // Styles are taken in rising order, so the first one stored is the lowest of this run.
            if (check.firstDamaged < 0) check.firstDamaged = style * 65536;
            run.spent += kEntryBytes;
            continue;
        }
        if (entry.nSubCount <= 0) {
            ++check.looked;
            ++check.empty;
            run.spent += kEntryBytes;
            continue;
        }
        for (int j = 0; j < entry.nSubCount; ++j) {
            // For the first sub-style the question was asked at the head of the style loop, with
            // nothing spent since.
            if (j > 0 && givingUp()) return;
            run.tested = true;
            run.lastTest = run.spent;
            // Tested before a sub-style is read, so spending can pass the budget by one sub-style.
            // The break leaves the inner loop, and partial then ends the outer one.
            if (run.spent > run.budget) {
                check.partial = true;
                break;
            }
            ++check.looked;
            const auto damaged = [&] {
                ++check.damaged;
                if (check.firstDamaged < 0) check.firstDamaged = style * 65536 + j;
            };
            // The look needs the sub-style's layout, not its floats' values.
            const LineStyleReason r =
                ReadLineSubStyleLayout(file, nCount, static_cast<int16_t>(style), static_cast<int16_t>(j), sub);
            // The blob is charged only when its layout was accepted, which also proves its size
            // positive; otherwise the entry's 6 bytes are charged.
            run.spent += kEntryBytes + (r == LineStyleReason::None ? static_cast<uint64_t>(sub.sub.nBlobSize) : 0);
            if (r == LineStyleReason::NoElements) {
                ++check.empty;
                continue;
            }
            // Too large to convert but no sign of damage, so it counts as looked at and nothing
            // else.
            if (r == LineStyleReason::AreaTooLarge) continue;
            if (r != LineStyleReason::None) {
                damaged();
                continue;
            }
            // Tables and blobs lie beyond the style table in an old file.
            if (static_cast<uint64_t>(entry.lSubTable) < table || static_cast<uint64_t>(sub.sub.lBlobOffset) < table) {
                damaged();
                continue;
            }
            // Has to come before the junk test: the element list is empty here, so the sub-style
            // would otherwise count as junk.
            if (sub.nElements < 0) {
                ++check.empty;
                continue;
            }
            // One element of a convertible kind is enough; a sub-style with none is junk, not
            // damaged.
            bool known = false;
            for (const LINESTYLEELEM& e : sub.elements) known = known || e.Convertible();
            if (!known) ++check.junk;
        }
    }
}

// The whole look in one run. When the first step already refuses the file, its verdict is returned
// as it stands; with a slot count of 0 or 1 there is no style to visit.
StructureCheck CheckLineStyleStructure(const ByteReader& file, uint64_t budget) {
    StructureRun run;
    int16_t nCount = 0;
    if (!BeginLineStyleStructure(file, run.check, nCount)) return run.check;
    run.budget = budget;
    CheckLineStyles(file, nCount, 1, nCount, run);
    return run.check;
}
