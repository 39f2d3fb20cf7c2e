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

// The work limit of one file and the count held against it: the one place
// where the count stops. A count that passes the limit stops exactly where
// the count on one thread stops, however it was split: runs of entries
// counted elsewhere as if the limit were nowhere near are added in file
// order (AddRun), and the run in which the total would pass the limit is
// counted again from the exact figures before it.
class WorkLimit {
public:
    // How a count goes on once it has passed the limit.
    enum class Past {
        Ends,          // it ends there (nothing more is counted)
        CountsAlone,   // the entries after it add what they declare without their tables
    };

    WorkLimit(uint64_t limit, bool byDefault, uint64_t fileSize)
        : m_limit(limit), m_byDefault(byDefault), m_fileSize(fileSize) {}

    uint64_t Limit() const { return m_limit; }
    // Set by the count of a file's kind before it begins (Ends unless set).
    void GoOnPast(Past past) { m_past = past; }
    // The count so far (all of it, once the count is over).
    const DeclaredWork& Work() const { return m_work; }
    // For a count that runs through here on one thread.
    DeclaredWork& Work() { return m_work; }
    // The count has passed the limit: the file is refused.
    bool Passed() const { return !m_work.complete; }
    // Nothing more changes the count.
    bool Over() const { return Passed() && m_past == Past::Ends; }

    // Adds the run that follows what the count covers: `free`, its figures
    // counted as if no limit were near; `alone`, what it adds once the
    // count has passed the limit (CountsAlone); recount(work, limit) counts
    // the run again into `work`, the exact figures before it, against the
    // limit.
    template <class Recount>
    void AddRun(const DeclaredWork& free, const DeclaredWork& alone, Recount&& recount) {
        if (Passed()) {
            if (m_past == Past::CountsAlone) Add(alone);
        } else if (m_work.Units() + free.Units() <= m_limit) {
            Add(free);
        } else {
            recount(m_work, m_limit);
        }
    }

    // Empty when the count is within the limit; otherwise the sentence that
    // tells why the file is refused, with the figures.
    std::string TooLargeText() const {
        if (m_work.Units() <= m_limit) return "";
        return TooMuchWorkText(m_work, m_limit, m_byDefault, m_fileSize);
    }

private:
    void Add(const DeclaredWork& w) {
        m_work.visits += w.visits;
        m_work.bytes += w.bytes;
        m_work.emitted += w.emitted;
    }

    uint64_t m_limit;
    bool m_byDefault;
    uint64_t m_fileSize;
    Past m_past = Past::Ends;
    DeclaredWork m_work;
};
