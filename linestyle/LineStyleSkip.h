// The line-style reader's reasons in the one skip vocabulary that the
// converter's observer and reports use.
#pragma once

#include "MarkweaveObserver.h"
#include "linestyle/LineStyleReader.h"

#include <string>

// The skip reason of a sub-style (or style) that yields no symbol; the
// failed element, when the reason names one, from `s`.
MW_SKIP LineStyleSkipOf(LineStyleReason reason, const LineSubStyle& s);

// "<reason text>" and, when one is named, " (element N)".
std::string DescribeLineStyleSkip(LineStyleReason reason, const LineSubStyle& s);
