// What one converter object keeps for its conversions: the worker threads
// of the call that runs (its crew), the old files it holds open under their
// handles, and the scratch buffers that the conversions reuse. The converter owns one session
// (beside it, in its entry: converter/ConverterState.h) and hands it down
// through the context, so that nothing of it is per thread or shared between
// converters.
//
// A conversion leases a set of buffers (ScratchSets::Lease) for as long as
// it works: the first lease of a kind makes the set, later ones get a set
// back that an earlier one returned, with its room, so the common path
// allocates nothing per symbol or item once the buffers have grown to the
// largest record. A lease taken while every set of its kind is leased (each
// worker of a whole-file conversion holds one; a conversion started from
// inside another one holds a second) makes a set of its own, kept for later
// leases too.
//
// The crew lives as long as the outermost call that holds it (CrewHold): a
// call made from inside another one on the same converter (from an
// observer's callback) takes the same threads, and no thread outlives the
// call that started it. A session is used by one thread at a time, apart from the
// leases, which the workers of a conversion take and return at once.
#pragma once

#include "oldfile/OldFile.h"
#include "platform/Crew.h"
#include "platform/Sync.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mwconv {

class ScratchSets {
    // A set of buffers of one kind, as the sets hold it.
    struct Slot {
        explicit Slot(const void* k) : kind(k) {}
        virtual ~Slot() = default;
        const void* kind;
    };
    template <class Buffers>
    struct Held final : Slot {
        Held() : Slot(&kKind<Buffers>) {}
        Buffers buffers;
    };
    template <class Buffers>
    static constexpr char kKind = 0;  // its address names the kind

public:
    ScratchSets() = default;
    ScratchSets(const ScratchSets&) = delete;
    ScratchSets& operator=(const ScratchSets&) = delete;

    template <class Buffers>
    class Lease {
    public:
        explicit Lease(ScratchSets& sets) : m_sets(sets), m_held(sets.Take<Buffers>()) {}
        ~Lease() { m_sets.Give(std::move(m_held)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Buffers& operator*() { return static_cast<Held<Buffers>&>(*m_held).buffers; }
        Buffers* operator->() { return &**this; }

    private:
        ScratchSets& m_sets;
        std::unique_ptr<Slot> m_held;
    };

    // How many sets of every kind the sets hold that no lease holds.
    size_t Free() const {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        return m_free.size();
    }

private:

    template <class Buffers>
    std::unique_ptr<Slot> Take() {
        {
            std::lock_guard<mwsync::Mutex> hold(m_lock);
            for (size_t i = m_free.size(); i-- > 0;) {
                if (m_free[i]->kind != &kKind<Buffers>) continue;
                std::unique_ptr<Slot> s = std::move(m_free[i]);
                m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(i));
                return s;
            }
            // Room for every set made to come back, made while it can still throw.
            m_free.reserve(m_made + 1);
            ++m_made;
        }
        try {
            return std::make_unique<Held<Buffers>>();
        } catch (...) {
            std::lock_guard<mwsync::Mutex> hold(m_lock);
            --m_made;
            throw;
        }
    }
    void Give(std::unique_ptr<Slot> s) noexcept {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        m_free.push_back(std::move(s));  // within the room made for it
    }

    mutable mwsync::Mutex m_lock;
    std::vector<std::unique_ptr<Slot>> m_free;
    size_t m_made = 0;  // sets made, free or leased
};

class ConvertSession {
public:
    ConvertSession() = default;
    ConvertSession(const ConvertSession&) = delete;
    ConvertSession& operator=(const ConvertSession&) = delete;

    // Keeps a crew for as long as it lives, unless an outer call keeps one.
    class CrewHold {
    public:
        explicit CrewHold(ConvertSession& session) : m_session(session), m_made(!session.m_crew) {
            if (m_made) session.m_crew.emplace();
        }
        ~CrewHold() {
            if (m_made) m_session.m_crew.reset();  // ends and joins its threads
        }
        CrewHold(const CrewHold&) = delete;
        CrewHold& operator=(const CrewHold&) = delete;

    private:
        ConvertSession& m_session;
        const bool m_made;
    };

    // The crew that a call holds, or null (jobs then get threads of their own).
    mwcrew::Crew* Crew() { return m_crew ? &*m_crew : nullptr; }
    // The old files the converter holds open.
    OldFiles& Files() { return m_files; }
    ScratchSets& Scratch() { return m_scratch; }

private:
    std::optional<mwcrew::Crew> m_crew;  // starts no thread until a job asks for one
    OldFiles m_files;
    ScratchSets m_scratch;
};

}  // namespace mwconv
