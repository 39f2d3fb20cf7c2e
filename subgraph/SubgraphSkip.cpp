// Mapping subgraph faults onto skip reasons.
#include "subgraph/SubgraphSkip.h"

namespace subgraph {

namespace {

// -1 marks a figure that does not apply, so each call gives only what its code has. The narrowing
// of element loses nothing, as element indices come from a 16-bit count.
MW_SKIP Skip(MW_SKIP_CODE code, int64_t element = -1, int64_t offset = -1, int64_t count = -1, int64_t limit = -1,
             double value = 0.0) {
    return MW_SKIP{code, static_cast<int32_t>(element), offset, count, limit, value};
}

}  // namespace

// Sorts each fault's a to d into element, offset, count and limit, following the list at the Fault
// enum. A part sum of 40000 becomes count 40000 with limit 32767.
MW_SKIP SkipOf(const Problem& p) {
    switch (p.fault) {
        case Fault::None: break;
        case Fault::IndexEntryCut: return Skip(MW_SKIP_ENTRY_CUT, -1, p.a, p.b, p.c);
        case Fault::OffsetPastEnd: return Skip(MW_SKIP_OFFSET_OUTSIDE, -1, p.a, -1, p.c);
        // The offset is the record's own; where the missing bytes start (p.b) appears only in the
        // text. The count is the bytes wanted and the limit is the file size.
        case Fault::RecordCut: return Skip(MW_SKIP_DATA_CUT, -1, p.a, p.d, p.c);
        case Fault::NegativeFloatCount: return Skip(MW_SKIP_NEGATIVE_COUNT, -1, -1, p.a);
        case Fault::NegativePartCount: return Skip(MW_SKIP_NEGATIVE_COUNT, p.a, -1, p.b);
        case Fault::NegativePartLength: return Skip(MW_SKIP_NEGATIVE_LENGTH, p.a, -1, p.d);
        case Fault::PartSumTooLarge: return Skip(MW_SKIP_PART_SUM, -1, -1, p.a, 32767);
        case Fault::PointsBeyondFloats: return Skip(MW_SKIP_POINTS_BEYOND_DATA, -1, -1, p.a, p.b);
        case Fault::TooManyParts: return Skip(MW_SKIP_TOO_MANY_PARTS, p.a, -1, p.b, p.d);
        case Fault::TooManyPoints: return Skip(MW_SKIP_TOO_MANY_POINTS, p.a, -1, p.b, p.d);
        // An anchor's -1 passes through as the element and so reads as no element.
        case Fault::CoordinateOutOfRange: return Skip(MW_SKIP_OUT_OF_RANGE, p.a, -1, -1, -1, p.v);
        case Fault::Count_: break;
    }
    return Skip(MW_SKIP_NONE);
}

MW_SKIP SkipUnused(int16_t nElemCount) { return Skip(MW_SKIP_UNUSED, -1, -1, nElemCount); }

MW_SKIP SkipNoElements() { return Skip(MW_SKIP_NO_ELEMENTS, -1, -1, 0); }

std::string DescribeUnused(int16_t nElemCount) {
    return "its element count is negative (" + std::to_string(nElemCount) + "), which marks it unused";
}

std::string DescribeNoElements() { return "it has no elements"; }

int32_t CountIgnoredElements(const SUBGRAPH& rec) {
    int32_t n = 0;
    for (const SUBGRAPHELEM& e : rec.elements)
        if (e.nType < SG_AREA || e.nType > SG_CIRCLE) ++n;
    return n;
}

void NoteIgnoredElements(const SUBGRAPH& rec, std::vector<MW_ELEMENT_NOTE>& out) {
    // The list is replaced, not extended, so one vector can serve record after record.
    out.clear();
    for (size_t i = 0; i < rec.elements.size(); ++i) {
        const SUBGRAPHELEM& e = rec.elements[i];
        if (e.nType < SG_AREA || e.nType > SG_CIRCLE)
            out.push_back(MW_ELEMENT_NOTE{static_cast<int32_t>(i), e.nType, MW_ELEMENT_UNKNOWN_TYPE});
    }
}

// Runs from the reading to the range check and stops at the first reason to skip. On the way it
// fills rec and v.t, which the items are later made from.
RecordVerdict JudgeRecord(const ByteReader& file, FileKind kind, int16_t nIndex, SUBGRAPH& rec,
                          trig::SinCosMemo* memo) {
    RecordVerdict v;
    v.skip = Skip(MW_SKIP_NONE);
    const ReadResult rr = ReadRecord(file, kind, nIndex, rec);
    v.state = rr.state;
    if (rr.state == ReadState::Malformed) {
        v.skip = SkipOf(rr.problem);
        v.text = DescribeProblem(rr.problem);
        return v;
    }
    if (rr.state == ReadState::Unused) {
        v.skip = SkipUnused(rec.nElemCount);
        v.text = DescribeUnused(rec.nElemCount);
        return v;
    }
    // Comes before the transform, so no extent is taken of a record without elements.
    if (rec.nElemCount == 0) {
        v.skip = SkipNoElements();
        v.text = DescribeNoElements();
        return v;
    }
    // A point symbol's transform comes from its own extent, while a pattern's does not depend on
    // the record.
    v.t = kind == FileKind::Points ? NormalisePoints(ComputeExtent(rec)) : PatternTransform();
    const Problem problem = CheckRecord(rec, kind, v.t, memo);
    if (problem.fault != Fault::None) {
        // v.state stays Ok here, as it tells only how the reading went. A caller must look at
        // v.skip too before it converts the record.
        v.skip = SkipOf(problem);
        v.text = DescribeProblem(problem);
    }
    return v;
}

}  // namespace subgraph
