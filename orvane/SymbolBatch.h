// Symbols encoded for the library away from the thread that appends them.
//
// A worker encodes each symbol of a batch of records straight into the
// bytes the library file will hold (head, item count, items), one after
// another in one buffer. Only the fields that depend on the order of the
// commits, the id and the name, are left zero; the append (AppendEncoded,
// orvane/Library.h) fills them in, in order, and the library takes the
// batch's buffer as it is, without copying it. A batch sealed on a worker
// carries the checksum of its bytes as built and what each symbol's id and
// name will change of it, so that the checksum of the library's bytes is
// joined from the batches' instead of being taken again over every byte.
#pragma once

#include "SymbolLib.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

// Where in a symbol's head the fields that its append fills in lie: the id
// (4 bytes) and the name (12 bytes).
constexpr size_t kFilledAt = 16;
constexpr size_t kFilledBytes = 16;

class SymbolBatch {
public:
    struct Entry {
        size_t at = 0;      // where the symbol's head begins
        size_t bytes = 0;   // head, item count and items
        uint64_t items = 0;
        SYMBOLHEAD head{};  // as built: id 0, name empty
        uint32_t shift = 0; // sealed: x^(8·n) for the n bytes after its id and name
        bool filled = false;  // appended: its id and name are in the bytes
        bool sent = false;    // written to the library's file
    };

    SymbolBatch() = default;
    SymbolBatch(const SymbolBatch&) = delete;
    SymbolBatch& operator=(const SymbolBatch&) = delete;

    // ---- Building, on one thread ----

    // Begins the next symbol (a symbol begun and never ended is dropped).
    // May throw for want of memory.
    void Begin();
    // One item of the symbol begun: its header and header.nPointCount
    // points. May throw; the symbol is then dropped at the next Begin.
    void Item(const SYMBOLITEM& item, const SYMPOINT* pPoints);
    // Ends the symbol with `head` (its id and name are not taken); returns
    // its number in the batch. May throw.
    size_t End(const SYMBOLHEAD& head);
    // Takes the checksum of the bytes as built (a symbol begun and not
    // ended is dropped first). Without it the library takes the checksum
    // when it writes the bytes.
    void Seal();

    // ---- Read by the library ----

    size_t Count() const { return m_entries.size(); }
    Entry& At(size_t i) { return m_entries[i]; }
    const Entry& At(size_t i) const { return m_entries[i]; }
    uint8_t* Data() { return m_bytes.get(); }
    // The bytes of the ended symbols.
    size_t Bytes() const { return m_entries.empty() ? 0 : m_entries.back().at + m_entries.back().bytes; }
    bool Sealed() const { return m_sealed; }
    // Sealed: the CRC-32 of the bytes as built, and x^(8·Bytes()).
    uint32_t BuiltCrc() const { return m_crc; }
    uint32_t Shift() const { return m_shift; }
    // Fills in the id and name of symbol i (the append).
    void Fill(size_t i, int32_t lID, const char* pszName12);

    // Empty again, keeping its room.
    void Clear();

private:
    uint8_t* Room(size_t n);

    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;      // bytes written, the open symbol's included
    size_t m_capacity = 0;
    size_t m_openAt = 0;    // where the open symbol begins
    bool m_open = false;
    uint64_t m_openItems = 0;
    std::vector<Entry> m_entries;
    bool m_sealed = false;
    uint32_t m_crc = 0;
    uint32_t m_shift = 0;
};

// One symbol of a batch; the batch lives as long as anything holds it (the
// record that it was built for, the library until it has written it).
struct EncodedSymbol {
    std::shared_ptr<SymbolBatch> batch;
    size_t index = 0;
    explicit operator bool() const { return batch != nullptr; }
};

// The batch a worker fills: a new one for each batch of records it works,
// one of its earlier batches again once nothing else holds that one any
// more (its room, already had, is filled again): the last holder to let a
// batch go gives it back to the builder's pool.
class BatchBuilder {
public:
    SymbolBatch& Open() {
        if (!m_open) m_open = Reused();
        return *m_open;
    }
    // The symbol just ended in the open batch.
    EncodedSymbol Ended(size_t index) const { return EncodedSymbol{m_open, index}; }
    // The batch is done: sealed when `seal` (its checksum taken here, on a
    // worker), and the next symbol begins another.
    void EndBatch(bool seal) {
        if (!m_open) return;
        if (seal) m_open->Seal();
        m_open.reset();
    }

    class Pool;

private:
    std::shared_ptr<SymbolBatch> Reused();

    std::shared_ptr<SymbolBatch> m_open;
    std::shared_ptr<Pool> m_pool;  // lives as long as the builder or any of its batches
};

}  // namespace orvane
