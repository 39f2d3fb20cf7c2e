// What a whole-file conversion of an old file will do, counted from the
// file's tables before any record is converted: one visit per record (per
// sub-style of a line-style file) and the bytes that each visit decodes. A
// record or blob that several entries name is counted once for each of them,
// since it is decoded once for each.
//
// Work units: kWorkPerVisit per visit plus one per byte. The converter refuses
// a file that declares more than its limit (see MarkweaveSetWorkLimit).
#pragma once

#include <cstdint>

constexpr uint64_t kWorkPerVisit = 16;

struct DeclaredWork {
    uint64_t visits = 0;
    uint64_t bytes = 0;
    // False when the count stopped early, once past the limit it was given:
    // the figures are then a lower bound, already above that limit.
    bool complete = true;

    uint64_t Units() const { return kWorkPerVisit * visits + bytes; }
};
