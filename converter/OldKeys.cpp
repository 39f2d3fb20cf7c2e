// The owners of old keys in the index file (OldKeys.h).
#include "converter/OldKeys.h"

namespace {

// Records which input first claimed each old key and counts the later repeats by that first owner.
// Claim makes room for all of an input's keys, then claims them one by one, in a flat table by
// index or, for keys with a sub-style, in a hash table.
constexpr size_t kFlatSize = 65536;
constexpr size_t kFirstTable = 1024;

// The casts to 16 bits keep a negative index from spreading over the other fields: kind 3, index
// 5, sub-style 1 gives 0x300050001.
uint64_t KeyOf(MW_INPUT_KIND kind, const RecordOutcome& r) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(kind)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(r.nIndex)) << 16) | static_cast<uint16_t>(r.nSub);
}

size_t Spread(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32); }

}  // namespace

OldKeyOwners::Slot& OldKeyOwners::Find(uint64_t key) {
    // Masking needs a power-of-two size, and the probe ends only because Grow keeps free slots.
    const size_t mask = m_table.size() - 1;
    for (size_t i = Spread(key) & mask;; i = (i + 1) & mask)
        if (m_table[i].owner == 0 || m_table[i].key == key) return m_table[i];
}

void OldKeyOwners::Grow(size_t keys) {
    // For 600 keys, 1024 slots become 2048.
    size_t size = m_table.empty() ? kFirstTable : m_table.size();
    while (size / 2 < keys) size *= 2;
    if (size == m_table.size()) return;
    std::vector<Slot> old(size);
    old.swap(m_table);
    for (const Slot& s : old)
        if (s.owner != 0) Find(s.key) = s;
}

std::vector<uint64_t> OldKeyOwners::Claim(const InputRun& in, size_t me) {
    std::vector<uint64_t> byEarlier(me + 1, 0);
    const size_t kind = static_cast<size_t>(in.kind) < m_flat.size() ? static_cast<size_t>(in.kind) : 0;
    // Room first: for every key this input may add.
    size_t hashed = 0;
    bool flat = false;
    for (const RecordOutcome& r : in.records) {
        if (r.outcome == MW_SKIPPED) continue;
        if (r.nSub == -1)
            flat = true;
        else
            ++hashed;
    }
    if (flat && m_flat[kind].empty()) m_flat[kind].assign(kFlatSize, 0);
    if (hashed > 0) Grow(m_used + hashed);

    const uint32_t owner = static_cast<uint32_t>(me + 1);
    for (const RecordOutcome& r : in.records) {
        if (r.outcome == MW_SKIPPED) continue;  // no index line
        uint32_t* first = nullptr;
        if (r.nSub == -1) {
            first = &m_flat[kind][static_cast<uint16_t>(r.nIndex)];
        } else {
            Slot& s = Find(KeyOf(in.kind, r));
            if (s.owner == 0) {
                s.key = KeyOf(in.kind, r);
                ++m_used;
            }
            first = &s.owner;
        }
        // The first owner stays. Inputs must be claimed in ascending order, or this index could
        // pass the end of byEarlier.
        if (*first == 0)
            *first = owner;
        else
            ++byEarlier[*first - 1];
    }
    return byEarlier;
}
