// Which input of a migration wrote each old key into the index file
// first. Lookups by old index take the first line that matches, so a later
// input's key that repeats an earlier one's can never be found: the run
// warns of those, counted by the input that holds the key.
//
// A key is the input's kind, the record's index (a line style's style
// index) and its sub-style (-1 for point symbols and patterns). Keys
// without a sub-style sit in a flat table per kind, one slot per 16-bit
// index; the others in one open-addressing table, made large enough for an
// input's records before they are claimed. Claiming a record's key
// allocates nothing.
#pragma once

#include "converter/MigrationRun.h"

#include <array>
#include <cstdint>
#include <vector>

class OldKeyOwners {
public:
    // Claims the keys of the records of `in` (input number `me`, counted
    // from 0 in the order of the run) that have an index line, that is all
    // but the skipped. Returns for every input up to `me` how many of
    // them it had claimed before.
    std::vector<uint64_t> Claim(const InputRun& in, size_t me);

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t owner = 0;  // input number + 1; 0: free
    };

    // The slot of `key` in the open-addressing table: its own or the free
    // one where it belongs.
    Slot& Find(uint64_t key);
    void Grow(size_t keys);

    std::array<std::vector<uint32_t>, 4> m_flat;  // by kind, by index: owner + 1, 0 none
    std::vector<Slot> m_table;                    // a power of two long, at most half full
    size_t m_used = 0;
};
