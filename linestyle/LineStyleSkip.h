// The line-style reader's reasons in the one skip vocabulary that the
// converter's observer and reports use.
#pragma once

#include "MarkweaveObserver.h"
#include "linestyle/LineStyleReader.h"

#include <string>
#include <vector>

// The skip reason of a sub-style (or style) that yields no symbol; the
// failed element, when the reason names one, from `s`.
MW_SKIP LineStyleSkipOf(LineStyleReason reason, const LineSubStyle& s);

// "<reason text>" and, when one is named, " (element N)".
std::string DescribeLineStyleSkip(LineStyleReason reason, const LineSubStyle& s);

// The elements of a converted sub-style that yield no item, in order, into
// `out` (emptied first): those of unknown kinds, and areas with a negative
// point count.
void NoteIgnoredElements(const LineSubStyle& s, std::vector<MW_ELEMENT_NOTE>& out);
