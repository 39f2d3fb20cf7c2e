// What a whole-file conversion of an old file will do, counted from the
// file's tables before any record is converted: one visit per record (per
// sub-style of a line-style file) and the bytes that each visit decodes. A
// record or blob that several entries name is counted once for each of them,
// since it is decoded once for each.
//
// A line-style element may name the same floats as its neighbours: what it
// emits is counted too, the bytes of its item and points, so that a file
// whose elements all draw from one run of floats declares what it will
// build.
//
// Work units: kWorkPerVisit per visit plus one per byte decoded or emitted. The converter refuses
// a file that declares more than its limit (see MarkweaveSetWorkLimit).
#pragma once

#include "MarkweaveObserver.h"  // MW_WORK_PER_BYTE, MW_WORK_BASE

#include <cstdint>
#include <string>

constexpr uint64_t kWorkPerVisit = 16;

struct DeclaredWork {
    uint64_t visits = 0;
    uint64_t bytes = 0;
    uint64_t emitted = 0;  // bytes of items and points that the visits build
    // False when the count stopped early, once past the limit it was given:
    // the figures are then a lower bound, already above that limit.
    bool complete = true;

    uint64_t Units() const { return kWorkPerVisit * visits + bytes + emitted; }
};

// The limit of a file of `fileSize` bytes when none is set. (Old files are
// read up to 2 GiB: no overflow.)
inline uint64_t DefaultWorkLimit(uint64_t fileSize) { return MW_WORK_PER_BYTE * fileSize + MW_WORK_BASE; }

// Why a file that declares `work` is refused under `limit`, with the
// reckoning of the default limit when that is the one (`byDefault`). The
// converter and the tool's readers say it alike.
inline std::string TooMuchWorkText(const DeclaredWork& work, uint64_t limit, bool byDefault, uint64_t fileSize) {
    std::string text = std::string("declares ") + (work.complete ? "" : "at least ") + std::to_string(work.Units()) +
                       " units of work (" + std::to_string(work.visits) + " records or sub-styles to visit, " +
                       std::to_string(work.bytes) + " bytes to decode" +
                       (work.emitted > 0 ? ", " + std::to_string(work.emitted) + " bytes of items to build" : "") +
                       "), more than the limit of " + std::to_string(limit);
    if (byDefault)
        text += " for its " + std::to_string(fileSize) + " bytes (" + std::to_string(MW_WORK_PER_BYTE) +
                " per byte + " + std::to_string(MW_WORK_BASE) + ")";
    return text;
}
