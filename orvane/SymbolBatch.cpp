// Symbols encoded into a batch, and the batch's checksum.
#include "orvane/SymbolBatch.h"

#include "orvane/LibFile.h"

#include "platform/Sync.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orvane {

uint8_t* SymbolBatch::Room(size_t n) {
    if (m_capacity - m_size < n) {
        const size_t want = std::max({m_size + n, 2 * m_capacity, size_t{32} << 10});
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[want]);
        if (m_size > 0) std::memcpy(bigger.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bigger);
        m_capacity = want;
    }
    return m_bytes.get() + m_size;
}

void SymbolBatch::Begin() {
    if (m_open) m_size = m_openAt;  // one that was begun and never ended
    m_open = false;
    Room(kHeadBytes + kItemCountBytes);
    m_openAt = m_size;
    m_size += kHeadBytes + kItemCountBytes;
    m_openItems = 0;
    m_open = true;
}

void SymbolBatch::Item(const SYMBOLITEM& item, const SYMPOINT* pPoints) {
    const size_t points = item.nPointCount > 0 ? static_cast<size_t>(item.nPointCount) : 0;
    uint8_t* out = Room(kItemHeaderBytes + kPointBytes * points);
    EncodeItemHeader(out, item);
    for (size_t i = 0; i < points; ++i) EncodePoint(out + kItemHeaderBytes + kPointBytes * i, pPoints[i]);
    m_size += kItemHeaderBytes + kPointBytes * points;
    ++m_openItems;
}

size_t SymbolBatch::End(const SYMBOLHEAD& head) {
    m_entries.reserve(m_entries.size() + 1);  // may throw: the symbol stays open
    Entry e;
    e.at = m_openAt;
    e.bytes = m_size - m_openAt;
    e.items = m_openItems;
    e.head = head;
    e.head.lID = 0;
    std::memset(e.head.szName, 0, sizeof e.head.szName);
    uint8_t* p = m_bytes.get() + m_openAt;
    EncodeHead(p, e.head);
    Store32(p + kHeadBytes, static_cast<uint32_t>(m_openItems));
    m_entries.push_back(e);
    m_open = false;
    return m_entries.size() - 1;
}

void SymbolBatch::Seal() {
    if (m_open) m_size = m_openAt;
    m_open = false;
    const size_t total = Bytes();
    m_crc = Crc32(m_bytes.get(), total);
    // From the end back: each symbol's x^(8·n), n the bytes after its id and
    // name, by carrying x^0 through zero bytes (a multiplication by x^8 per
    // byte), then on to the batch's start for the batch's own.
    uint32_t power = kCrcOne;
    size_t from = total;
    for (size_t i = m_entries.size(); i-- > 0;) {
        const size_t to = m_entries[i].at + kFilledAt + kFilledBytes;
        power = Crc32ZeroBytes(power, from - to);
        m_entries[i].shift = power;
        from = to;
    }
    m_shift = Crc32ZeroBytes(power, from);
    m_sealed = true;
}

void SymbolBatch::Fill(size_t i, int32_t lID, const char* pszName12) {
    Entry& e = m_entries[i];
    uint8_t* p = m_bytes.get() + e.at + kFilledAt;
    Store32(p, static_cast<uint32_t>(lID));
    std::memcpy(p + 4, pszName12, kFilledBytes - 4);
    e.filled = true;
}

void SymbolBatch::Clear() {
    m_size = 0;
    m_open = false;
    m_entries.clear();
    m_sealed = false;
}

// The batches that their last holders gave back, for the builder to fill
// again; given back from any thread (the library's writer, mostly), taken
// on the builder's.
class BatchBuilder::Pool {
public:
    static constexpr size_t kKept = 32;
    Pool() { m_free.reserve(kKept); }
    ~Pool() {
        for (SymbolBatch* b : m_free) delete b;
    }
    SymbolBatch* Take() {
        std::lock_guard<mwsync::Mutex> hold(m_lock);
        if (m_free.empty()) return nullptr;
        SymbolBatch* b = m_free.back();
        m_free.pop_back();
        return b;
    }
    void Give(SymbolBatch* b) noexcept {
        {
            std::lock_guard<mwsync::Mutex> hold(m_lock);
            if (m_free.size() < kKept) {
                m_free.push_back(b);  // within the room reserved
                return;
            }
        }
        delete b;
    }

private:
    mwsync::Mutex m_lock;
    std::vector<SymbolBatch*> m_free;
};

std::shared_ptr<SymbolBatch> BatchBuilder::Reused() {
    if (!m_pool) m_pool = std::make_shared<Pool>();
    SymbolBatch* b = m_pool->Take();
    if (b != nullptr)
        b->Clear();
    else
        b = new SymbolBatch();
    // The last holder gives it back. (Should the holder's own allocation
    // fail, the batch is given back at once.)
    return std::shared_ptr<SymbolBatch>(b, [pool = m_pool](SymbolBatch* p) { pool->Give(p); });
}

}  // namespace orvane
