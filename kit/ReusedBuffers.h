// Buffers that the single conversions reuse from one symbol to the next.
//
// A whole-file conversion keeps one set of buffers (ScratchKeeper) for as long
// as it runs; each single conversion it calls leases that set (ScratchLease)
// instead of allocating its own, so the common path allocates nothing per
// symbol or item once the buffers have grown to the largest record. A single
// conversion called on its own, or while the kept set is already leased (a
// conversion started from inside another one), gets a set of its own that it
// releases when it returns. Keepers and leases nest like the calls that hold
// them; the state is per thread, so converters on separate threads share
// nothing.
#pragma once

template <class Buffers>
class ScratchLease;

template <class Buffers>
class ScratchKeeper {
public:
    ScratchKeeper() : m_previous(s_free) { s_free = &m_buffers; }
    ~ScratchKeeper() { s_free = m_previous; }
    ScratchKeeper(const ScratchKeeper&) = delete;
    ScratchKeeper& operator=(const ScratchKeeper&) = delete;

private:
    friend class ScratchLease<Buffers>;
    // The kept set that no lease holds, or null.
    static inline thread_local Buffers* s_free = nullptr;

    Buffers m_buffers;
    Buffers* m_previous;
};

template <class Buffers>
class ScratchLease {
public:
    ScratchLease() : m_taken(ScratchKeeper<Buffers>::s_free) { ScratchKeeper<Buffers>::s_free = nullptr; }
    ~ScratchLease() { ScratchKeeper<Buffers>::s_free = m_taken; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    Buffers& operator*() { return m_taken != nullptr ? *m_taken : m_own; }
    Buffers* operator->() { return &**this; }

private:
    Buffers* m_taken;
    Buffers m_own;
};
