// Decoding subgraph records from the bytes of an old point-symbol or pattern
// file. Reads in the record's own order: index entry, record offset, counts,
// elements, part-length table, coordinates; then walks the elements once to
// place each one's points and parts and to check that the counts agree.
#include "subgraph/SubgraphReader.h"

#include <cstdio>
#include <cstring>

namespace subgraph {

namespace {

// Joins the bytes unsigned and then takes the sign: FE FF becomes 0xFFFE, which is -2. The caller
// must already have checked that both bytes are held.
int16_t I16At(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Built by shifts, so the host's byte order does not matter; memcpy then moves the bits into a
// float without breaking the aliasing rules. 00 00 80 3F gives 1.0.
float F32At(const uint8_t* p) {
    const uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// What a to d mean depends on the fault, as listed at the enum. DescribeProblem and SkipOf read
// them by that list, so a change of order here must be made there too.
ReadResult Malformed(Fault f, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0) {
    ReadResult r;
    r.state = ReadState::Malformed;
    r.problem.fault = f;
    r.problem.a = a;
    r.problem.b = b;
    r.problem.c = c;
    r.problem.d = d;
    return r;
}

// The record ran out of bytes: where the read that failed wanted to start.
ReadResult Cut(const ByteReader& file, int64_t recordOffset, const ByteReader::Cursor& c) {
    return Malformed(Fault::RecordCut, recordOffset, static_cast<int64_t>(c.FailedAt()),
                     static_cast<int64_t>(file.Size()), static_cast<int64_t>(c.FailedWant()));
}

}  // namespace

// nCount is written only on success; on failure the caller keeps the value it had.
bool ReadSlotCount(const ByteReader& file, int16_t& nCount) {
    ByteReader::Cursor c(0);
    const int16_t n = file.I16(c);
    if (!c.Ok()) return false;
    nCount = n;
    return true;
}

namespace {

// withFloats false: the coordinates are checked to lie in the file, and
// not decoded (rec.floats is left empty).
ReadResult Read(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec, bool withFloats) {
    const int64_t fileSize = static_cast<int64_t>(file.Size());

    // 1. The index entry.
    const int64_t entrySize = (kind == FileKind::Points) ? 4 : 6;
    // A negative index gives a negative position (-1 gives -4 in a point file), which the next
    // test turns away before the cast to size_t could make it huge. Index 5 of a pattern file lies
    // at 30.
    const int64_t entryAt = entrySize * static_cast<int64_t>(nIndex);
    if (entryAt < 0 || !file.Has(static_cast<size_t>(entryAt), static_cast<size_t>(entrySize)))
        return Malformed(Fault::IndexEntryCut, entryAt, entrySize, fileSize);
    ByteReader::Cursor ce(static_cast<size_t>(entryAt));
    // The entry was just found to lie in the file, so this read cannot run out. In a pattern file
    // the entry's last two bytes are not read.
    const int64_t recordOffset = file.I32(ce);

    // 2. The counts at the record offset.
    if (recordOffset < 0 || recordOffset >= fileSize) return Malformed(Fault::OffsetPastEnd, recordOffset, 0, fileSize);
    ByteReader::Cursor c(static_cast<size_t>(recordOffset));
    // Both counts are read before the cursor is tested; one test covers the two.
    rec.nElemCount = file.I16(c);
    rec.nFloatCount = file.I16(c);
    if (!c.Ok()) return Cut(file, recordOffset, c);

    // 3. A negative element count marks a record with nothing to convert.
    if (rec.nElemCount < 0) {
        // Decided before the float count is looked at, so an unused record is not reported for a
        // negative one. rec.nElemCount is already set for the caller's message, but the vectors
        // still hold whatever an earlier record left there.
        ReadResult r;
        r.state = ReadState::Unused;
        return r;
    }
    if (rec.nFloatCount < 0) return Malformed(Fault::NegativeFloatCount, rec.nFloatCount);

    // 4. The elements.
    const size_t nElems = static_cast<size_t>(rec.nElemCount);
    // Five 16-bit fields make 10 bytes per element. The whole block is checked before the resize,
    // so a large count in a short file ends as a cut record and allocates nothing.
    const uint8_t* pe = file.Bytes(c, 10 * nElems);
    if (pe == nullptr) return Cut(file, recordOffset, c);
    rec.elements.resize(nElems);
    int32_t nParts = 0;
    for (size_t e = 0; e < nElems; ++e) {
        SUBGRAPHELEM& el = rec.elements[e];
        const uint8_t* p = pe + 10 * e;
        el.nType = I16At(p);
        el.nFillColor = I16At(p + 2);
        el.nLineColor = I16At(p + 4);
        el.nWidthIndex = I16At(p + 6);
        el.nPartCount = I16At(p + 8);
        // Refused before it is added, so the sum can only grow and no negative count can hide a
        // large one.
        if (el.nPartCount < 0) return Malformed(Fault::NegativePartCount, static_cast<int64_t>(e), el.nPartCount);
        nParts += el.nPartCount;  // at most 32767 * 32767: no overflow in 32 bits
    }

    // 5. The part-length table: P entries, P formed as a 16-bit sum.
    if (nParts > 32767) return Malformed(Fault::PartSumTooLarge, nParts);
    const size_t nTable = static_cast<size_t>(nParts);
    const uint8_t* pt = file.Bytes(c, 2 * nTable);
    if (pt == nullptr) return Cut(file, recordOffset, c);
    rec.partLengths.resize(nTable);
    // The sign is kept through the widening, so the walk below can still find a negative length.
    for (size_t k = 0; k < nTable; ++k) rec.partLengths[k] = I16At(pt + 2 * k);

    // 6. The coordinates.
    const size_t nFloats = static_cast<size_t>(rec.nFloatCount);
    // This check is made whether or not the floats are decoded, so that both ways of reading give
    // the same verdict.
    const uint8_t* pf = file.Bytes(c, 4 * nFloats);
    if (pf == nullptr) return Cut(file, recordOffset, c);
    if (withFloats) {
        rec.floats.resize(nFloats);
        for (size_t k = 0; k < nFloats; ++k) rec.floats[k] = F32At(pf + 4 * k);
    } else {
        // rec may be reused from record to record; clearing keeps an earlier record's coordinates
        // from being taken for this one's.
        rec.floats.clear();
    }

    // Place every element's points and parts and check that the floats hold
    // them all.
    rec.firstPoint.resize(nElems);
    rec.firstPart.resize(nElems);
    int64_t p = 0;
    int32_t q = 0;
    // An arc, a polyline with parts of 4 and 2 points, and a disc, the round ones with a part
    // count of 0, get firstPoint 0, 3, 9 and firstPart 0, 0, 2. The walk ends at p = 12, which
    // needs 24 floats.
    for (size_t e = 0; e < nElems; ++e) {
        const SUBGRAPHELEM& el = rec.elements[e];
        rec.firstPoint[e] = static_cast<int32_t>(p > INT32_MAX ? INT32_MAX : p);
        rec.firstPart[e] = q;
        if (IsRoundType(el.nType)) {
            p += 3;
        } else {
            // Elements of unknown type come this way too: their parts take up points like any
            // other's, so the elements after them are still placed rightly.
            for (int32_t k = q; k < q + el.nPartCount; ++k) {
                if (rec.partLengths[static_cast<size_t>(k)] < 0)
                    return Malformed(Fault::NegativePartLength, static_cast<int64_t>(e), k, 0,
                                     rec.partLengths[static_cast<size_t>(k)]);
                p += rec.partLengths[static_cast<size_t>(k)];
            }
        }
        // Round elements move q as well. Their part counts went into the table's size, so leaving
        // them out would give later elements the wrong lengths.
        q += el.nPartCount;
    }
    // An odd last float holds no point: 7 floats hold 3 points. Floats beyond the claimed points
    // are accepted.
    const int64_t held = rec.nFloatCount / 2;
    if (p > held) return Malformed(Fault::PointsBeyondFloats, p, held, 0, rec.nFloatCount);
    return {};
}

}  // namespace

ReadResult ReadRecord(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec) {
    return Read(file, kind, nIndex, rec, true);
}

ReadResult ReadRecordLayout(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec) {
    return Read(file, kind, nIndex, rec, false);
}

// Returns string literals, so the caller has nothing to free. The switch has no default, which
// lets a compiler warn when a new fault is not named here.
const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::IndexEntryCut: return "index entry past the end of the file";
        case Fault::OffsetPastEnd: return "record offset outside the file";
        case Fault::RecordCut: return "record cut short by the end of the file";
        case Fault::NegativeFloatCount: return "negative float count";
        case Fault::NegativePartCount: return "negative part count";
        case Fault::NegativePartLength: return "negative part length";
        case Fault::PartSumTooLarge: return "part counts add up beyond 32767";
        case Fault::PointsBeyondFloats: return "more points claimed than the coordinates hold";
        case Fault::TooManyParts: return "element with more than 255 parts";
        case Fault::TooManyPoints: return "element too large for one item";
        case Fault::CoordinateOutOfRange: return "coordinate outside the 16-bit range";
        case Fault::Count_: break;
    }
    return "unknown";
}

namespace {
// A value in a message, the same text on every platform: %g, except that a
// NaN is "nan" whatever its sign bit (runtimes differ on "-nan").
std::string ValueText(double v) {
    // Only a NaN differs from itself.
    if (v != v) return "nan";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

std::string DescribeProblem(const Problem& pr) {
    char buf[256];
    // Copied to long long to match %lld, since int64_t is plain long on some platforms.
    const long long a = pr.a, b = pr.b, c = pr.c, d = pr.d;
    switch (pr.fault) {
        case Fault::None: return "no problem";
        case Fault::IndexEntryCut:
            std::snprintf(buf, sizeof buf, "its %lld-byte index entry at offset %lld lies past the end of the file (%lld bytes)",
                          b, a, c);
            break;
        case Fault::OffsetPastEnd:
            // One fault covers both sides; the sign of a picks the words. An offset equal to the
            // file size already counts as past the end.
            std::snprintf(buf, sizeof buf, "record offset %lld lies %s the file (%lld bytes)", a,
                          a < 0 ? "before the start of" : "past the end of", c);
            break;
        case Fault::RecordCut:
            // The arguments follow the sentence, not the field order: a is the record, d the bytes
            // wanted, b where they start and c the file size.
            std::snprintf(buf, sizeof buf,
                          "the record at offset %lld is cut short: %lld bytes wanted at offset %lld, the file has %lld bytes",
                          a, d, b, c);
            break;
        case Fault::NegativeFloatCount:
            std::snprintf(buf, sizeof buf, "its float count is negative (%lld)", a);
            break;
        case Fault::NegativePartCount:
            std::snprintf(buf, sizeof buf, "element %lld has a negative part count (%lld)", a, b);
            break;
        case Fault::NegativePartLength:
            std::snprintf(buf, sizeof buf, "element %lld has a negative part length (%lld, table entry %lld)", a, d, b);
            break;
        case Fault::PartSumTooLarge:
            std::snprintf(buf, sizeof buf, "the part counts of its elements add up to %lld, beyond 32767", a);
            break;
        case Fault::PointsBeyondFloats:
            std::snprintf(buf, sizeof buf, "its elements claim %lld points, its %lld floats hold %lld", a, d, b);
            break;
        case Fault::TooManyParts:
            std::snprintf(buf, sizeof buf, "element %lld has %lld parts, an item holds at most %lld", a, b, d);
            break;
        case Fault::TooManyPoints:
            std::snprintf(buf, sizeof buf,
                          "element %lld needs %lld points with its part ends, an item holds at most %lld", a, b, d);
            break;
        case Fault::CoordinateOutOfRange:
            // Element -1 stands for the anchor, which belongs to no element and so gets its own
            // sentence.
            if (a < 0)
                std::snprintf(buf, sizeof buf, "its anchor (%s before rounding) lies outside -32768 to 32767",
                              ValueText(pr.v).c_str());
            else
                std::snprintf(buf, sizeof buf,
                              "element %lld has a coordinate (%s before rounding) outside -32768 to 32767", a,
                              ValueText(pr.v).c_str());
            break;
        // Returns directly, because buf has not been written on this path.
        default: return "unknown problem";
    }
    return buf;
}

void SubgraphDeclaredRun(const ByteReader& file, FileKind kind, int from, int to, uint64_t limit, DeclaredWork& work,
                         uint64_t* baseBytes) {
    const size_t entrySize = (kind == FileKind::Points) ? 4 : 6;
    for (int i = from; i < to; ++i) {
        // Counted before the tests below, so a record that cannot be read still costs a visit,
        // though no bytes.
        ++work.visits;
        ByteReader::Cursor ce(entrySize * static_cast<size_t>(i));
        const int64_t offset = file.I32(ce);
        if (!ce.Ok() || offset < 0 || offset >= static_cast<int64_t>(file.Size())) continue;
        ByteReader::Cursor c(static_cast<size_t>(offset));
        const int16_t nElems = file.I16(c);
        const int16_t nFloats = file.I16(c);
        if (!c.Ok() || nElems < 0 || nFloats < 0) continue;
        const uint64_t held = file.Size() - static_cast<size_t>(offset);
        // 3 elements and 20 floats span 4 + 30 + 80 = 114 bytes, without the part-length table.
        // Each sum below takes the smaller of the span and the bytes held from the offset to the
        // end of the file.
        uint64_t span = 4 + 10 * static_cast<uint64_t>(nElems) + 4 * static_cast<uint64_t>(nFloats);
        // Taken before the table is added and whatever the limit, so this figure does not depend
        // on where the limit falls.
        if (baseBytes != nullptr) *baseBytes += span < held ? span : held;
        if (work.complete && work.Units() + (span < held ? span : held) <= limit) {
            // Within the limit: the part-length table too, from the elements.
            const uint8_t* pe = file.Bytes(c, 10 * static_cast<size_t>(nElems));
            int64_t nParts = 0;
            // If the elements themselves are cut off, pe is null and no parts are counted. Nothing
            // is lost by that: the span already exceeds what the file holds and is capped below.
            for (int e = 0; pe != nullptr && e < nElems; ++e) {
                const int16_t n = I16At(pe + 10 * e + 8);
                if (n < 0) break;
                nParts += n;
            }
            // A sum beyond 32767 adds nothing, since Read refuses such a record before it reaches
            // the table. Otherwise 5 parts add 10 bytes.
            span += 2 * static_cast<uint64_t>(nParts > 32767 ? 0 : nParts);
        }
        work.bytes += span < held ? span : held;
        // Once cleared, the flag is not set again here, so the records that follow are counted
        // without their tables.
        if (work.Units() > limit) work.complete = false;
    }
}

DeclaredWork SubgraphDeclaredWork(const ByteReader& file, FileKind kind, int16_t slotCount, uint64_t limit) {
    DeclaredWork work;
    // Starts at 1 because the slot count occupies the first bytes of entry 0. A slot count of 1 or
    // less leaves no records to count.
    SubgraphDeclaredRun(file, kind, 1, slotCount, limit, work);
    return work;
}

bool BeginSubgraphStructure(const ByteReader& file, FileKind kind, StructureCheck& check, int16_t& nCount) {
    nCount = 0;
    if (!ReadSlotCount(file, nCount)) {
        check.fits = false;
        check.whyNot = "is too short for an old library file (" + std::to_string(file.Size()) + " bytes)";
        return false;
    }
    const uint64_t entrySize = (kind == FileKind::Points) ? 4 : 6;
    const uint64_t table = entrySize * static_cast<uint64_t>(nCount < 0 ? 0 : nCount);
    if (nCount < 0) {
        check.fits = false;
        check.whyNot = "is not an old library file: its slot count is negative (" + std::to_string(nCount) + ")";
        return false;
    }
    // A table cut short by the end of the file is damage while most of it
    // is there (its missing entries count as damaged records); a table far
    // larger than the file is none of an old file's.
    if (table > file.Size() && 2 * file.Size() < table) {
        // With 1000 slots in a point file the table takes 4000 bytes: a file of 2000 bytes still
        // passes, one of 1999 is refused.
        check.fits = false;
        check.whyNot = "is not an old library file: its slot count " + std::to_string(nCount) + " needs a table of " +
                       std::to_string(table) + " bytes, the file has " + std::to_string(file.Size());
        return false;
    }
    return true;
}

// Each record looked at is counted in at most one of damaged, empty and junk; one that is in none
// of them has a known element type. Since the figures are added to run, consecutive ranges can
// share it.
void CheckSubgraphRecords(const ByteReader& file, FileKind kind, int16_t nCount, int from, int to, StructureRun& run) {
    const uint64_t entrySize = (kind == FileKind::Points) ? 4 : 6;
    const uint64_t table = entrySize * static_cast<uint64_t>(nCount < 0 ? 0 : nCount);
    StructureCheck& check = run.check;
    SUBGRAPH rec;
    // What giveUp has been told of so far. It is passed only the bytes spent since its last call:
    // 180 told and 300 spent give 120.
    uint64_t told = run.spent;
    for (int i = from; i < to; ++i) {
        if (run.giveUp) {
            if (run.giveUp(run.spent - told)) {
                run.givenUp = true;
                return;
            }
            told = run.spent;
        }
        // Set before the budget test, so they also record the test that ends the loop.
        run.tested = true;
        run.lastTest = run.spent;
        // Tested before the record and with >, so the last record looked at may carry the total
        // past the budget.
        if (run.spent > run.budget) {
            check.partial = true;
            break;
        }
        ++check.looked;
        // The look needs the record's layout, not its coordinates' values.
        const ReadResult r = ReadRecordLayout(file, kind, static_cast<int16_t>(i), rec);
        // Records are taken in rising order, so the first one noted is the lowest damaged index of
        // the run.
        const auto damaged = [&] {
            ++check.damaged;
            if (check.firstDamaged < 0) check.firstDamaged = i;
        };
        if (r.state == ReadState::Unused) {
            ++check.empty;
            run.spent += 4;
            continue;
        }
        if (r.state == ReadState::Malformed) {
            damaged();
            run.spent += 4;
            continue;
        }
        // Uses nFloatCount because the layout reading leaves rec.floats empty.
        run.spent += 4 + 10 * rec.elements.size() + 2 * rec.partLengths.size() + 4 * static_cast<size_t>(rec.nFloatCount);
        // A record inside the entry table is none that an old file holds.
        ByteReader::Cursor ce(static_cast<size_t>(entrySize) * static_cast<size_t>(i));
        // The entry is read again since rec does not keep its offset. The reading succeeded, so
        // the offset is not negative and the cast keeps its value. With a table of 400 bytes,
        // offset 396 is damaged and 400 is not.
        if (static_cast<uint64_t>(file.I32(ce)) < table) {
            damaged();
            continue;
        }
        if (rec.elements.empty()) {
            ++check.empty;
            continue;
        }
        // One element of a known type is enough to keep a record from being junk.
        bool known = false;
        for (const SUBGRAPHELEM& e : rec.elements) known = known || (e.nType >= SG_AREA && e.nType <= SG_CIRCLE);
        if (!known) ++check.junk;
    }
}

StructureCheck CheckSubgraphStructure(const ByteReader& file, FileKind kind, uint64_t budget) {
    StructureRun run;
    int16_t nCount = 0;
    // When the first steps fail, the check goes back as they left it, with fits false and the
    // reason in whyNot, and no record is looked at.
    if (!BeginSubgraphStructure(file, kind, run.check, nCount)) return run.check;
    run.budget = budget;
    CheckSubgraphRecords(file, kind, nCount, 1, nCount, run);
    return run.check;
}

}  // namespace subgraph
