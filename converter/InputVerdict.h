// The verdict on a whole old file, from the structure checks of both
// readers: what the file is before anything of it is converted (see
// MW_VERDICT in MarkweaveObserver.h). One place for the rules, which every
// whole-file conversion and the tool's readers share.
#pragma once

#include "MarkweaveObserver.h"
#include "oldfile/ByteReader.h"
#include "oldfile/StructureCheck.h"

#include <cstdint>
#include <string>

namespace mwcrew {
class Crew;
}

struct InputVerdict {
    MW_VERDICT verdict = MW_VERDICT_NONE;
    MW_LOOKS_LIKE looksLike = MW_LOOKS_AS_GIVEN;
    StructureCheck own;  // the check of the kind given
    std::string text;    // the sentence after the file's name
};

// Judges `file` given as `kind`. With more than one worker the structure
// checks are split over that many threads (joined before it returns), the
// jobs of `crew` when one is given; the verdict is the same for any number.
InputVerdict JudgeOldFile(const ByteReader& file, MW_INPUT_KIND kind, int workers = 1, mwcrew::Crew* crew = nullptr);
// The same, given the structure check of `file` as `kind` within
// StructureBudget(file.Size()) (`own`, as CheckOldFile makes it), for a
// caller that made it in its own walk of the file.
InputVerdict JudgeOldFile(const ByteReader& file, MW_INPUT_KIND kind, const StructureCheck& own, int workers,
                          mwcrew::Crew* crew = nullptr);

// The structure check of `file` read as `kind` within `budget` bytes, on
// `workers` threads when more than one: every figure as the walk on one
// thread gives it, the place where the budget stops it included. (The same
// look as the conversions', without the count of the declared work.)
StructureCheck CheckOldFile(const ByteReader& file, MW_INPUT_KIND kind, uint64_t budget, int workers,
                            mwcrew::Crew* crew = nullptr);
