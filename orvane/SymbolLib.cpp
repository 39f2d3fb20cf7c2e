// The symbol library component: symbols under construction, the library that
// keeps copies of them, and its save to the library file.
//
// A symbol encodes each item into the bytes the library file will hold as
// the item is appended; the library copies a symbol's head and item bytes
// into a chain of large blocks, in file order, so that the save only streams
// the blocks behind the file head, with the checksum computed on the way.
#include "SymbolLib.h"

#include "orvane/Factory.h"
#include "orvane/LibFile.h"
#include "orvane/Library.h"
#include "orvane/OsFile.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// ---- CMapSymbol ----

CMapSymbol::CMapSymbol(unsigned char* pData) : m_pItems(m_inline), m_nItemBytes(0), m_nItems(0) {
    std::memset(&m_head, 0, sizeof m_head);
    (void)pData;  // only ever called with null: an empty symbol
}

CMapSymbol::~CMapSymbol() = default;

long CMapSymbol::GetSymbolHead(SYMBOLHEAD* pHead) {
    if (pHead == nullptr) return 0;
    std::memcpy(pHead, &m_head, sizeof m_head);
    return 1;
}

long CMapSymbol::SetSymbolHead(SYMBOLHEAD* pHead) {
    if (pHead == nullptr) return 0;
    std::memcpy(&m_head, pHead, sizeof m_head);
    return 1;
}

unsigned char* CMapSymbol::Reserve(std::size_t n) {
    const std::size_t need = m_nItemBytes + n;
    if (m_pItems == m_inline) {
        if (need <= kInlineItemBytes) return m_inline + m_nItemBytes;
        m_heap.reserve(std::max(need, 2 * kInlineItemBytes));
        m_heap.assign(m_inline, m_inline + m_nItemBytes);
    } else if (need > m_heap.capacity()) {
        m_heap.reserve(std::max(need, 2 * m_heap.capacity()));
    }
    m_heap.resize(need);
    m_pItems = m_heap.data();
    return m_pItems + m_nItemBytes;
}

long CMapSymbol::AppendItem(SYMBOLITEM* pItem, unsigned char* pPoints) {
    if (pItem == nullptr || pItem->nPointCount < 0) return 0;
    if (pItem->nPointCount > 0 && pPoints == nullptr) return 0;
    const std::size_t points = static_cast<std::size_t>(pItem->nPointCount);
    const std::size_t bytes = orvane::kItemHeaderBytes + orvane::kPointBytes * points;
    unsigned char* out = Reserve(bytes);
    orvane::EncodeItemHeader(out, *pItem);
    // The point data comes as packed little-endian x, y pairs, which is what
    // the file holds: copied as it is.
    if (points > 0) std::memcpy(out + orvane::kItemHeaderBytes, pPoints, orvane::kPointBytes * points);
    m_nItemBytes += bytes;
    ++m_nItems;
    return 1;
}

// ---- The library ----

namespace {

// The library's bytes in file order, in blocks of kBlockBytes (the last one
// partly filled). Block 0 begins with room for the file head.
class BlockChain {
public:
    static constexpr size_t kBlockBytes = size_t{4} << 20;

    BlockChain() { m_blocks.reserve(64); }

    // Total bytes held, the file head's room included.
    uint64_t Size() const { return m_size; }

    // Appends n bytes. On an allocation failure the chain is unchanged.
    void Append(const uint8_t* data, size_t n) {
        const uint64_t mark = m_size;
        try {
            while (n > 0) {
                size_t room = Room();
                if (room == 0) {
                    AddBlock();
                    room = Room();
                }
                const size_t take = std::min(room, n);
                std::memcpy(Tail(), data, take);
                m_lastUsed += take;
                m_size += take;
                data += take;
                n -= take;
            }
        } catch (...) {
            TruncateTo(mark);
            throw;
        }
    }

    // Drops every byte after the first `size` (size at most Size()). Never
    // allocates.
    void TruncateTo(uint64_t size) {
        const size_t keep = static_cast<size_t>((size + kBlockBytes - 1) / kBlockBytes);
        while (m_blocks.size() > keep) m_blocks.pop_back();
        m_size = size;
        m_lastUsed = keep == 0 ? 0 : static_cast<size_t>(size - static_cast<uint64_t>(keep - 1) * kBlockBytes);
    }

    // Block i and how many of its bytes are used.
    size_t Blocks() const { return m_blocks.size(); }
    uint8_t* Block(size_t i) const { return m_blocks[i].get(); }
    size_t Used(size_t i) const { return i + 1 == m_blocks.size() ? m_lastUsed : kBlockBytes; }

private:
    size_t Room() const { return m_blocks.empty() ? 0 : kBlockBytes - m_lastUsed; }
    uint8_t* Tail() const { return m_blocks.back().get() + m_lastUsed; }
    void AddBlock() {
        std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockBytes]);
        m_blocks.push_back(std::move(block));  // if this throws, the block goes with `block`
        m_lastUsed = 0;
    }
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    size_t m_lastUsed = 0;
    uint64_t m_size = 0;
};

// The ids in a library: an open-addressing hash set of 32-bit values.
class IdSet {
public:
    bool Contains(int32_t id) const {
        if (m_slots.empty()) return false;
        for (size_t i = Home(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (!m_used[i]) return false;
            if (m_slots[i] == id) return true;
        }
    }
    // Makes room for one more id; may throw, and then changes nothing.
    void Reserve() {
        if ((m_count + 1) * 4 <= m_slots.size() * 3) return;
        const size_t size = m_slots.empty() ? 1024 : 2 * m_slots.size();
        std::vector<int32_t> slots(size);
        std::vector<uint8_t> used(size, 0);
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_used[i]) Place(slots, used, m_slots[i]);
        m_slots.swap(slots);
        m_used.swap(used);
    }
    // Adds an id that is not in the set, after Reserve.
    void Insert(int32_t id) {
        Place(m_slots, m_used, id);
        ++m_count;
    }

private:
    size_t Home(int32_t id) const { return Hash(id) & (m_slots.size() - 1); }
    // A mix of all 32 bits into the low ones (any stride of ids spreads).
    static size_t Hash(int32_t id) {
        uint32_t h = static_cast<uint32_t>(id);
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return h;
    }
    static void Place(std::vector<int32_t>& slots, std::vector<uint8_t>& used, int32_t id) {
        size_t i = Hash(id) & (slots.size() - 1);
        while (used[i]) i = (i + 1) & (slots.size() - 1);
        slots[i] = id;
        used[i] = 1;
    }

    std::vector<int32_t> m_slots;
    std::vector<uint8_t> m_used;
    size_t m_count = 0;
};

class CSymbolLibrary final : public MapSymbolLib {
public:
    explicit CSymbolLibrary(std::string path) : m_path(std::move(path)) {
        const uint8_t room[orvane::kFileHeadBytes] = {};
        m_bytes.Append(room, sizeof room);  // the file head, filled in by the save
    }

    // Creates and holds the temporary file the save will write, for the
    // library's whole life: a second library on the same path is refused
    // while this one lives. Empty on success, else why not.
    std::string Hold() { return m_file.Begin(m_path, mwfs::kLibraryTempMarker).Reason(); }

    long AppendSymbol(CMapSymbol* pSymbol) override {
        if (pSymbol == nullptr) return 0;
        const SYMBOLHEAD& head = pSymbol->Head();
        if (m_ids.Contains(head.lID)) return 0;  // ids in a library are unique
        // An item count that the file's 32-bit field cannot hold (64-bit size_t only).
        const uint64_t items = pSymbol->ItemCount();
        if (items > uint64_t{UINT32_MAX} || m_count == UINT32_MAX) return 0;
        m_ids.Reserve();
        uint8_t lead[orvane::kHeadBytes + orvane::kItemCountBytes];
        orvane::EncodeHead(lead, head);
        orvane::Store32(lead + orvane::kHeadBytes, static_cast<uint32_t>(pSymbol->ItemCount()));
        const uint64_t mark = m_bytes.Size();
        try {
            m_bytes.Append(lead, sizeof lead);
            m_bytes.Append(pSymbol->ItemBytes(), pSymbol->ItemByteCount());
        } catch (...) {
            m_bytes.TruncateTo(mark);  // the library holds whole symbols only
            throw;
        }
        m_ids.Insert(head.lID);
        ++m_count;
        return 1;
    }

    long GetSymbolCount() override { return static_cast<long>(m_count); }

    long ReleaseSymbolLib() override {
        delete this;
        return 1;
    }

    long SaveSymbolLib() override {
        m_lastError = Save();
        return m_lastError.empty() ? 1 : 0;
    }

    const std::string& LastError() const { return m_lastError; }

private:
    ~CSymbolLibrary() = default;

    // Streams the file head, the blocks and the checksum into the file;
    // empty on success, else why the library was not written.
    std::string Save() {
        orvane::EncodeFileHead(m_bytes.Block(0), m_count);
        mwfs::AtomicFile& file = m_file;
        if (!file.Begun()) {  // a save after an earlier one
            if (mwfs::Status begun = file.Begin(m_path, mwfs::kLibraryTempMarker); !begun) return begun.Reason();
        }
        orvane::Crc32Stream crc;
        for (size_t i = 0; i < m_bytes.Blocks(); ++i) {
            crc.Update(m_bytes.Block(i), m_bytes.Used(i));
            if (mwfs::Status wrote = file.Write(m_bytes.Block(i), m_bytes.Used(i)); !wrote) return wrote.Reason();
        }
        uint8_t trailer[orvane::kChecksumBytes];
        orvane::Store32(trailer, crc.Value());
        if (mwfs::Status wrote = file.Write(trailer, sizeof trailer); !wrote) return wrote.Reason();
        return file.Commit(m_bytes.Size() + orvane::kChecksumBytes).Reason();
    }

    std::string m_path;
    mwfs::AtomicFile m_file{"the library file"};
    BlockChain m_bytes;
    uint32_t m_count = 0;
    IdSet m_ids;
    std::string m_lastError;
};

orvane::SymbolLibFactory g_factory = nullptr;

}  // namespace

namespace orvane {
SymbolLibFactory SetSymbolLibFactory(SymbolLibFactory factory) {
    SymbolLibFactory previous = g_factory;
    g_factory = factory;
    return previous;
}

std::string LastSaveError(MapSymbolLib* pLib) {
    const auto* lib = dynamic_cast<const CSymbolLibrary*>(pLib);
    return lib != nullptr ? lib->LastError() : std::string();
}
}  // namespace orvane

long CreateSymbolLib(char* pszPath, MapSymbolLib** ppLib) {
    if (ppLib == nullptr) return 0;
    if (g_factory != nullptr) return g_factory(pszPath, ppLib);
    if (pszPath == nullptr) return 0;
    auto* lib = new CSymbolLibrary(pszPath);
    try {
        if (!lib->Hold().empty()) {
            lib->ReleaseSymbolLib();
            return 0;
        }
    } catch (...) {
        lib->ReleaseSymbolLib();  // removes its temporary file
        throw;
    }
    *ppLib = lib;
    return 1;
}
