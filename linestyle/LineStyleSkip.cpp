// Mapping line-style reasons onto skip reasons.
#include "linestyle/LineStyleSkip.h"

namespace {

// Turns a reader reason and the partly filled LineSubStyle into a skip record, a line of text or a
// list of element notes. Several reasons share one skip code, so the record also carries the
// offset, count or limit that the failed test looked at. Those numbers are what ReadLineSubStyle
// had stored when it stopped, so the reason and the sub-style must come from the same call.
MW_SKIP_CODE CodeOf(LineStyleReason r) {
    switch (r) {
        case LineStyleReason::None: return MW_SKIP_NONE;
        case LineStyleReason::StyleOutOfRange:
        case LineStyleReason::NegativeSubIndex:
        case LineStyleReason::SubOutOfRange: return MW_SKIP_INDEX_OUT_OF_RANGE;
        case LineStyleReason::StyleEntryCut:
        case LineStyleReason::SubEntryCut: return MW_SKIP_ENTRY_CUT;
        case LineStyleReason::NegativeSubTable:
        case LineStyleReason::NegativeBlobOffset: return MW_SKIP_OFFSET_OUTSIDE;
        case LineStyleReason::NegativeBlobSize: return MW_SKIP_NEGATIVE_COUNT;
        case LineStyleReason::BlobCut: return MW_SKIP_DATA_CUT;
        case LineStyleReason::NoElementCount: return MW_SKIP_DATA_TOO_SMALL;
        case LineStyleReason::NoElements: return MW_SKIP_NO_ELEMENTS;
        case LineStyleReason::ElementsCut: return MW_SKIP_ELEMENTS_CUT;
        case LineStyleReason::NegativeCoordIndex: return MW_SKIP_NEGATIVE_COORD_INDEX;
        case LineStyleReason::AreaTooLarge: return MW_SKIP_TOO_MANY_POINTS;
        case LineStyleReason::FloatsCut: return MW_SKIP_POINTS_BEYOND_DATA;
        case LineStyleReason::OutOfRange: return MW_SKIP_OUT_OF_RANGE;
    }
    return MW_SKIP_NONE;
}

}  // namespace

MW_SKIP LineStyleSkipOf(LineStyleReason reason, const LineSubStyle& s) {
    // The four integers start at -1, meaning not given, and keep it unless the reason or a failed
    // element fills them.
    MW_SKIP skip{CodeOf(reason), -1, -1, -1, -1, 0.0};
    switch (reason) {
        case LineStyleReason::SubOutOfRange: skip.limit = s.style.nSubCount; break;
        case LineStyleReason::NegativeSubTable:
        case LineStyleReason::SubEntryCut: skip.offset = s.style.lSubTable; break;
        case LineStyleReason::NegativeBlobSize:
        case LineStyleReason::NoElementCount:
            skip.count = s.sub.nBlobSize;
            break;
        case LineStyleReason::NegativeBlobOffset:
        case LineStyleReason::BlobCut:
            skip.offset = s.sub.lBlobOffset;
            skip.count = s.sub.nBlobSize;
            break;
        // Count is in elements but limit in bytes: 10 elements in a 40-byte blob are reported as
        // 10 and 40, though they need 62 bytes.
        case LineStyleReason::ElementsCut:
            skip.count = s.nElements;
            skip.limit = s.sub.nBlobSize;
            break;
        case LineStyleReason::AreaTooLarge: skip.limit = kLineStyleMaxAreaPoints; break;
        default: break;
    }
    // Applies to whatever reason left an index, including OutOfRange, where CheckLineStyleRange
    // sets it.
    if (s.nFailedElement >= 0) skip.element = s.nFailedElement;
    return skip;
}

std::string DescribeLineStyleSkip(LineStyleReason reason, const LineSubStyle& s) {
    std::string text = LineStyleReasonText(reason);
    if (s.nFailedElement >= 0) text += " (element " + std::to_string(s.nFailedElement) + ")";
    return text;
}

void NoteIgnoredElements(const LineSubStyle& s, std::vector<MW_ELEMENT_NOTE>& out) {
    out.clear();
    // The index noted is the position in the blob's element order. A negative element count leaves
    // the array empty and so yields no notes, and an area of exactly 0 points gets none either.
    for (size_t i = 0; i < s.elements.size(); ++i) {
        const LINESTYLEELEM& e = s.elements[i];
        if (!e.Convertible())
            out.push_back(MW_ELEMENT_NOTE{static_cast<int32_t>(i), e.cType, MW_ELEMENT_UNKNOWN_TYPE});
        else if (e.IsArea() && e.nPoints < 0)
            out.push_back(MW_ELEMENT_NOTE{static_cast<int32_t>(i), e.cType, MW_ELEMENT_NEGATIVE_POINTS});
    }
}
