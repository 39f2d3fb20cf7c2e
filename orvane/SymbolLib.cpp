// The symbol library component: symbols under construction, the library that
// keeps copies of them, and its save to the library file.
//
// A symbol encodes each item into the bytes the library file will hold as
// the item is appended; the library copies a symbol's head and item bytes
// into a block, and each block that fills goes to the temporary file the
// library holds (on a writer job when one is asked for), with the checksum
// of the bytes after the file head computed on the way. Symbols encoded in
// batches (orvane/SymbolBatch.h) are not copied: the append fills in their
// ids, and the batches go to the file as they are, gathered in groups of
// about a block; a batch sealed by the worker that built it brings its
// checksum along, joined to the rest's. The save writes the last block, the
// file head over the room kept for it, and the checksum, joined from the
// head's and the rest's.
#include "SymbolLib.h"

#include "orvane/Factory.h"
#include "orvane/LibFile.h"
#include "orvane/Library.h"
#include "orvane/OsFile.h"
#include "orvane/SymbolBatch.h"
#include "platform/AtomicFile.h"
#include "platform/Crew.h"
#include "platform/Sync.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

// The library's bytes go to its temporary file in blocks of kBlockBytes: a
// block is filled as symbols are appended and written when it is full, and
// its buffer is used again. With a writer job (SetSaveWriter) up to
// kPoolBlocks buffers take turns: one is filled while the others wait for
// the job or are being written. Batches go out in groups of at least
// kBlockBytes or of kGroupBatches batches; up to kQueued blocks and groups
// wait for the writer. What is written in pieces smaller than kDirectBytes
// (batches, mostly) is gathered into one write of up to kBlockBytes.
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kPoolBlocks = 4;
constexpr size_t kGroupBytes = size_t{256} << 10;
constexpr size_t kGroupBatches = 256;
constexpr size_t kQueued = 6;
constexpr size_t kDirectBytes = size_t{256} << 10;
// Every this many bytes written, their writes to the disk are started.
constexpr uint64_t kFlushStartBytes = uint64_t{8} << 20;

// Where the library's bytes go: the temporary file, behind room for the
// 16-byte file head, with the CRC of every byte after that room. Used by one
// thread at a time: the writer job while it runs, else the library's
// caller.
struct Stream {
    mwfs::AtomicFile file{"the library file"};
    orvane::Crc32Stream crc;  // of the bytes after the file head
    uint64_t rest = 0;        // how many those are
    uint64_t flushFrom = 0;   // the disk writes of the bytes before are started
    bool headRoom = false;    // the room for the file head is gathered or written
    bool broken = false;      // a write failed: nothing more is written
    std::string failure;      // why (empty when even that could not be had)
    std::unique_ptr<uint8_t[]> stage{new uint8_t[kBlockBytes]};  // small pieces, gathered
    size_t staged = 0;

    // Writes the next n bytes; after a failure, drops them.
    void Put(const uint8_t* data, size_t n) noexcept {
        if (broken || !HeadRoom() || n == 0) return;
        crc.Update(data, n);
        Write(data, n);
    }
    // The same for bytes whose CRC-32 is known: `crcN`, with x^(8·n) `shift`.
    void PutChecked(const uint8_t* data, size_t n, uint32_t crcN, uint32_t shift) noexcept {
        if (broken || !HeadRoom() || n == 0) return;
        crc.Append(crcN, shift);
        Write(data, n);
    }
    void Write(const uint8_t* data, size_t n) noexcept {
        rest += n;
        if (n < kDirectBytes) {
            if (staged + n > kBlockBytes) Drain();
            std::memcpy(stage.get() + staged, data, n);
            staged += n;
            return;
        }
        Drain();
        WriteOut(data, n);
    }
    // What was gathered goes to the file.
    void Drain() noexcept {
        if (staged == 0) return;
        const size_t n = staged;
        staged = 0;
        WriteOut(stage.get(), n);
    }
    void WriteOut(const uint8_t* data, size_t n) noexcept {
        if (broken) return;
        try {
            if (Keep(file.Write(data, n)) && file.Written() - flushFrom >= kFlushStartBytes) {
                // The disk writes begin now, as the conversion goes on, so
                // that the save's flush has little left to wait for.
                file.StartFlush();
                flushFrom = file.Written();
            }
        } catch (...) {
            Break("out of memory");  // for the words of a failure
        }
    }
    // The room goes out with the first bytes gathered after it.
    bool HeadRoom() noexcept {
        if (!headRoom && !broken) {
            std::memset(stage.get(), 0, orvane::kFileHeadBytes);
            staged = orvane::kFileHeadBytes;
            headRoom = true;
        }
        return headRoom;
    }
    bool Keep(const mwfs::Status& status) noexcept {
        if (status) return true;
        Break(status.Reason().c_str());
        return false;
    }
    // Ends the stream: the temporary file goes, and `why` is kept.
    void Break(const char* why) noexcept {
        if (broken) return;
        broken = true;
        staged = 0;
        file.Discard();
        try {
            failure = why;
        } catch (...) {
        }
    }
    // Begins again on a new temporary file.
    void Reset() {
        crc = orvane::Crc32Stream();
        rest = 0;
        flushFrom = 0;
        headRoom = false;
        staged = 0;
    }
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
        m_blocks[0].reset(new uint8_t[kBlockBytes]);
        m_blockCount = 1;
        m_fill = m_blocks[0].get();
        // Room for every group's batches from the start: handing a batch on
        // never allocates.
        m_group.reserve(kGroupBatches);
        for (Queued& q : m_queue) q.batches.reserve(kGroupBatches);
    }

    // Creates and holds the temporary file the save will write, for the
    // library's whole life: a second library on the same path is refused
    // while this one lives. Empty on success, else why not.
    std::string Hold() { return m_out.file.Begin(m_path, mwfs::kLibraryTempMarker).Reason(); }

    long AppendSymbol(CMapSymbol* pSymbol) override {
        if (pSymbol == nullptr || m_prepared) return 0;
        const SYMBOLHEAD& head = pSymbol->Head();
        if (m_ids.Contains(head.lID)) return 0;  // ids in a library are unique
        // An item count that the file's 32-bit field cannot hold (64-bit size_t only).
        const uint64_t items = pSymbol->ItemCount();
        if (items > uint64_t{UINT32_MAX} || m_count == UINT32_MAX) return 0;
        m_ids.Reserve();
        uint8_t lead[orvane::kHeadBytes + orvane::kItemCountBytes];
        orvane::EncodeHead(lead, head);
        orvane::Store32(lead + orvane::kHeadBytes, static_cast<uint32_t>(pSymbol->ItemCount()));
        ResumeAfterSave();
        // Whatever the symbol needs is had before any of it is copied: an
        // append that fails leaves the library as it was, and no part of a
        // symbol goes out without the rest.
        TakeBlocksFor(sizeof lead + pSymbol->ItemByteCount());
        EndBatches();  // the batches appended before go first
        Copy(lead, sizeof lead);
        Copy(pSymbol->ItemBytes(), pSymbol->ItemByteCount());
        m_ids.Insert(head.lID);
        ++m_count;
        return 1;
    }

    // Symbol `s.index` of a batch, under `lID` and `pszName12`: refused as
    // AppendSymbol refuses; taken without a copy of its bytes.
    long AppendEncoded(const orvane::EncodedSymbol& s, int32_t lID, const char* pszName12) {
        if (!s || m_prepared) return 0;
        orvane::SymbolBatch& batch = *s.batch;
        if (m_ids.Contains(lID)) return 0;
        if (batch.At(s.index).items > uint64_t{UINT32_MAX} || m_count == UINT32_MAX) return 0;
        m_ids.Reserve();
        ResumeAfterSave();
        const bool fresh = m_current.get() != &batch;
        // A batch not yet seen is the end of the one before: the writer job
        // is had now, if one is wanted (this may throw: nothing changed).
        if (fresh && m_wantWriter && !m_writerStarted) StartWriter();
        if (fresh) {
            if (m_used > 0) SendBlock();  // bytes appended one by one before it
            KeepCurrent();
            m_current = s.batch;
        }
        batch.Fill(s.index, lID, pszName12);
        m_ids.Insert(lID);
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

    // Full blocks and groups of batches go to a writer job of `crew` (or a
    // thread of its own without one; started when the first is handed on) or, with
    // `threaded` false, are written on the caller's thread; turning it off
    // waits for the job to write what it was given and ends it. (The group
    // that is not yet a block's worth waits, as a block that is not full
    // does.) Turning it on may throw for want of memory.
    void SetWriter(bool threaded, mwcrew::Crew* crew) {
        if (threaded) {
            if (!m_jobs) m_jobs = std::make_unique<mwcrew::JobGroup>(crew);
            m_wantWriter = true;
            return;
        }
        KeepCurrent();
        StopWriter();
        m_wantWriter = false;
    }

private:
    ~CSymbolLibrary() { StopWriter(); }  // before the stream and the blocks go

    // ---- Filling blocks ----

    // Before n bytes are copied: the writer thread, if one is wanted and the
    // bytes fill a block, and one more buffer for each block they fill, up to
    // the pool's size. May throw; then nothing has changed.
    void TakeBlocksFor(size_t n) {
        const size_t fills = (m_used + n) / kBlockBytes;
        if (fills == 0 || !m_wantWriter) return;
        if (!m_writerStarted) StartWriter();
        if (!m_writerStarted) return;
        const size_t want = std::min(kPoolBlocks, m_blockCount + fills);
        while (m_blockCount < want) {
            std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockBytes]);
            std::lock_guard<mwsync::Mutex> hold(m_lock);
            m_free[m_freeCount++] = block.get();
            m_blocks[m_blockCount++] = std::move(block);
        }
    }

    // The batch taken last goes into the group, and a group that is large
    // enough goes out. Never fails (the group has room: see kGroupBatches).
    void KeepCurrent() noexcept {
        if (!m_current) return;
        m_groupBytes += m_current->Bytes();
        m_group.push_back(std::move(m_current));
        m_current.reset();
        if (m_groupBytes >= kGroupBytes || m_group.size() >= kGroupBatches) SendGroup();
    }

    // Every batch taken goes out, before bytes appended otherwise.
    void EndBatches() noexcept {
        KeepCurrent();
        SendGroup();
    }

    // The group goes to the writer job, or is written here.
    void SendGroup() noexcept {
        if (m_group.empty()) return;
        m_groupBytes = 0;
        if (!m_writerStarted) {
            for (const std::shared_ptr<orvane::SymbolBatch>& b : m_group) PutBatch(*b);
            m_group.clear();
            return;
        }
        std::unique_lock<mwsync::Mutex> hold(m_lock);
        m_written.wait(hold, [this] { return m_queued < kQueued; });
        Queued& q = m_queue[(m_queueFirst + m_queued) % kQueued];
        q.data = nullptr;
        q.used = 0;
        q.batches.swap(m_group);  // m_group takes the slot's emptied vector, with its room
        ++m_queued;
        m_wake.notify_one();
    }

    // Writes the filled symbols of a batch: the whole batch at once when all
    // are (with its checksum, when sealed, joined from its parts), else each
    // run of them.
    void PutBatch(orvane::SymbolBatch& b) noexcept {
        const size_t count = b.Count();
        size_t filled = 0;
        for (size_t i = 0; i < count; ++i) filled += b.At(i).filled && !b.At(i).sent ? 1 : 0;
        if (filled == count && b.Sealed()) {
            for (size_t i = 0; i < count; ++i) b.At(i).sent = true;
            // What each id and name changed of the batch's checksum: the
            // register of those 16 bytes carried through the bytes after them.
            uint32_t crc = b.BuiltCrc();
            for (size_t i = 0; i < count; ++i) {
                const orvane::SymbolBatch::Entry& e = b.At(i);
                const uint32_t reg = orvane::Crc32Register(b.Data() + e.at + orvane::kFilledAt, orvane::kFilledBytes);
                crc ^= orvane::Crc32Times(e.shift, reg);
            }
            m_out.PutChecked(b.Data(), b.Bytes(), crc, b.Shift());
            return;
        }
        // (A batch handed on a second time, after a save between two of its
        // appends, writes only what was appended since.)
        const auto due = [&b](size_t i) { return b.At(i).filled && !b.At(i).sent; };
        for (size_t i = 0; i < count;) {
            if (!due(i)) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < count && due(j)) ++j;
            for (size_t k = i; k < j; ++k) b.At(k).sent = true;
            const size_t from = b.At(i).at, to = b.At(j - 1).at + b.At(j - 1).bytes;
            m_out.Put(b.Data() + from, to - from);
            i = j;
        }
    }

    // Copies n bytes in; each block that fills goes out. Never fails.
    void Copy(const uint8_t* data, size_t n) noexcept {
        while (n > 0) {
            const size_t take = std::min(n, kBlockBytes - m_used);
            std::memcpy(m_fill + m_used, data, take);
            m_used += take;
            data += take;
            n -= take;
            if (m_used == kBlockBytes) SendBlock();
        }
    }

    // The block being filled goes out; another (or the same) is filled next.
    void SendBlock() noexcept {
        if (!m_writerStarted) {
            m_out.Put(m_fill, m_used);
            m_used = 0;
            return;
        }
        std::unique_lock<mwsync::Mutex> hold(m_lock);
        m_written.wait(hold, [this] { return m_queued < kQueued; });
        Queued& q = m_queue[(m_queueFirst + m_queued) % kQueued];
        q.data = m_fill;
        q.used = m_used;
        ++m_queued;
        m_wake.notify_one();
        m_written.wait(hold, [this] { return m_freeCount > 0; });
        m_fill = m_free[--m_freeCount];
        m_used = 0;
    }

    // ---- The writer job ----

    // Starts the writer job on the crew it was asked on; without a thread
    // to be had, the bytes are written on the caller's. May throw for want
    // of memory; then nothing changed.
    void StartWriter() {
        if (!m_jobs) {
            m_wantWriter = false;
            return;
        }
        if (m_jobs->Start([this] { WriterLoop(); }))
            m_writerStarted = true;
        else
            m_wantWriter = false;
    }

    // Writes the blocks and groups it is given in order, and gives the
    // blocks' buffers back (a group's batches go as they are written); when
    // asked to stop, it writes what it still holds first.
    void WriterLoop() noexcept {
        std::unique_lock<mwsync::Mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [this] { return m_queued > 0 || m_stop; });
            if (m_queued == 0) return;
            Queued& next = m_queue[m_queueFirst];
            hold.unlock();
            if (next.data != nullptr) m_out.Put(next.data, next.used);
            for (const std::shared_ptr<orvane::SymbolBatch>& b : next.batches) PutBatch(*b);
            next.batches.clear();
            hold.lock();
            if (next.data != nullptr) m_free[m_freeCount++] = next.data;
            next.data = nullptr;
            m_queueFirst = (m_queueFirst + 1) % kQueued;
            --m_queued;
            m_written.notify_one();
        }
    }

    // Waits until the job has written what it was given, and ends it:
    // afterwards only the caller's thread touches the stream.
    void StopWriter() noexcept {
        if (m_writerStarted) {
            {
                std::lock_guard<mwsync::Mutex> hold(m_lock);
                m_stop = true;
            }
            m_wake.notify_one();
            try {
                m_jobs->Wait();
            } catch (...) {
                // The loop throws nothing.
            }
            m_writerStarted = false;
            m_stop = false;
        }
        m_jobs.reset();
    }

    // ---- Saving ----

    // The file head over its room, the checksum behind the bytes, then the
    // commit; empty on success, else why the library was not written. A
    // stream that broke stays broken: its bytes are gone, so every later
    // save says why, as the first did.
    std::string Save() {
        if (std::string why = Prepare(); !why.empty()) return why;
        return Place();
    }

public:
    // The first half of the save: the file head and the checksum written,
    // the file flushed and given its permission bits, still held under its
    // temporary name (TempPath). Appends are refused until Place.
    std::string Prepare() {
        if (m_prepared) return {};
        ResumeAfterSave();
        EndBatches();
        StopWriter();
        m_out.Put(m_fill, m_used);
        m_used = 0;
        m_out.HeadRoom();
        m_out.Drain();
        if (!m_out.broken) {
            uint8_t head[orvane::kFileHeadBytes];
            orvane::EncodeFileHead(head, m_count);
            const uint32_t rest = m_out.crc.Value();
            uint8_t trailer[orvane::kChecksumBytes];
            orvane::Store32(trailer, orvane::Crc32Combine(orvane::Crc32(head, sizeof head), rest, m_out.rest));
            const uint64_t size = orvane::kFileHeadBytes + m_out.rest + orvane::kChecksumBytes;
            if (m_out.Keep(m_out.file.WriteAt(0, head, sizeof head)) && m_out.Keep(m_out.file.Write(trailer, sizeof trailer)) &&
                m_out.Keep(m_out.file.Prepare(size))) {
                // What the saved file holds after its head, to check it by
                // when the next save begins from it.
                m_pending = Saved{m_out.file.Target(), m_out.rest, rest};
                m_prepared = true;
                return {};
            }
        }
        return m_out.failure.empty() ? std::string("out of memory") : m_out.failure;
    }

    // The second half: the prepared file renamed over the library file.
    std::string Place() {
        if (!m_prepared) return "the library was not prepared";
        m_prepared = false;
        if (!m_out.Keep(m_out.file.Place())) return m_out.failure.empty() ? std::string("out of memory") : m_out.failure;
        m_saved = std::move(m_pending);
        m_resume = true;
        m_lastError.clear();
        return {};
    }

    // The held temporary file while the library is prepared, else empty.
    std::string TempPath() const { return m_prepared ? m_out.file.TempPath() : std::string(); }

private:
    // After a save, the temporary file is the library file. The next append
    // or save begins a new temporary file from the bytes the saved file
    // holds after its head, checked against what was saved: a library file
    // that someone changed in between is not built on.
    void ResumeAfterSave() noexcept {
        if (!m_resume) return;
        m_resume = false;
        m_out.Reset();
        try {
            if (!m_out.Keep(m_out.file.Begin(m_path, mwfs::kLibraryTempMarker)) || !m_out.HeadRoom()) return;
            const std::string changed = "the library file saved earlier was changed since: ";
            mwfs::Result<mwfs::File> in = mwfs::OpenForReading(m_saved.path);
            if (!in) return m_out.Break((changed + "it cannot be read (" + in.Reason() + ")").c_str());
            const mwfs::Result<uint64_t> size = in->Size();
            if (!size) return m_out.Break((changed + "its size cannot be read (" + size.Reason() + ")").c_str());
            const uint64_t want = orvane::kFileHeadBytes + m_saved.rest + orvane::kChecksumBytes;
            if (*size != want)
                return m_out.Break((changed + "it holds " + std::to_string(*size) + " bytes, " + std::to_string(want) +
                                    " were saved")
                                       .c_str());
            // Its symbols, after its head, block by block.
            for (uint64_t done = 0; !m_out.broken && done < m_saved.rest;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(m_saved.rest - done, kBlockBytes));
                const mwfs::Result<size_t> got = in->ReadFullAt(orvane::kFileHeadBytes + done, m_fill, n);
                if (!got) return m_out.Break((changed + "it cannot be read (" + got.Reason() + ")").c_str());
                if (*got != n) return m_out.Break((changed + "it was cut short while it was read").c_str());
                m_out.Put(m_fill, n);
                done += n;
            }
            if (!m_out.broken && m_out.crc.Value() != m_saved.crc)
                m_out.Break((changed + "its symbols are not the bytes that were saved").c_str());
        } catch (...) {
            m_out.Break("out of memory");
        }
    }

    // A block (data), or a group of batches.
    struct Queued {
        uint8_t* data = nullptr;
        size_t used = 0;
        std::vector<std::shared_ptr<orvane::SymbolBatch>> batches;
    };
    // What the last save put in the library file.
    struct Saved {
        std::string path;  // the file, links followed
        uint64_t rest = 0;  // its bytes after the head, and their CRC
        uint32_t crc = 0;
    };

    std::string m_path;
    Stream m_out;
    uint32_t m_count = 0;
    IdSet m_ids;
    std::string m_lastError;
    Saved m_saved;
    Saved m_pending;          // what the prepared file holds
    bool m_prepared = false;  // the save is prepared and not placed
    bool m_resume = false;  // saved: the next append or save begins from the file

    // The buffers, the one being filled and how much of it is.
    std::unique_ptr<uint8_t[]> m_blocks[kPoolBlocks];
    size_t m_blockCount = 0;
    uint8_t* m_fill = nullptr;
    size_t m_used = 0;

    // The batch whose symbols are being taken, and the group of those taken
    // before it that waits to go out.
    std::shared_ptr<orvane::SymbolBatch> m_current;
    std::vector<std::shared_ptr<orvane::SymbolBatch>> m_group;
    size_t m_groupBytes = 0;

    // The writer job and what it shares with the caller, under m_lock: the
    // blocks and groups given to it in order, and the buffers free to be
    // filled.
    bool m_wantWriter = false;
    std::unique_ptr<mwcrew::JobGroup> m_jobs;  // on the crew SetWriter was given
    bool m_writerStarted = false;
    mwsync::Mutex m_lock;
    mwsync::CondVar m_wake;     // a block or group was given, or stop
    mwsync::CondVar m_written;  // one was written: a buffer or a place is free again
    Queued m_queue[kQueued];
    size_t m_queueFirst = 0;
    size_t m_queued = 0;
    uint8_t* m_free[kPoolBlocks] = {};
    size_t m_freeCount = 0;
    bool m_stop = false;
};

// A library that keeps the count and ids of what it takes, and no bytes
// (CountingLibraries).
class CCountingLibrary final : public MapSymbolLib {
public:
    long AppendSymbol(CMapSymbol* pSymbol) override {
        // The component's own library's refusals, in its order.
        if (pSymbol == nullptr) return 0;
        const SYMBOLHEAD& head = pSymbol->Head();
        if (m_ids.Contains(head.lID)) return 0;
        const uint64_t items = pSymbol->ItemCount();  // past 32 bits only where size_t has 64
        if (items > uint64_t{UINT32_MAX} || m_count == UINT32_MAX) return 0;
        m_ids.Reserve();
        m_ids.Insert(head.lID);
        ++m_count;
        return 1;
    }
    long AppendEncoded(const orvane::EncodedSymbol& s, int32_t lID) {
        if (!s) return 0;
        if (m_ids.Contains(lID)) return 0;
        if (s.batch->At(s.index).items > uint64_t{UINT32_MAX} || m_count == UINT32_MAX) return 0;
        m_ids.Reserve();
        m_ids.Insert(lID);
        ++m_count;
        return 1;
    }
    long GetSymbolCount() override { return static_cast<long>(m_count); }
    long ReleaseSymbolLib() override {
        delete this;
        return 1;
    }
    long SaveSymbolLib() override { return 0; }

private:
    ~CCountingLibrary() = default;
    uint32_t m_count = 0;
    IdSet m_ids;
};

orvane::SymbolLibFactory g_factory = nullptr;
thread_local bool t_counting = false;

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

void SetSaveWriter(MapSymbolLib* pLib, bool threaded, mwcrew::Crew* crew) {
    if (auto* lib = dynamic_cast<CSymbolLibrary*>(pLib)) lib->SetWriter(threaded, crew);
}

long AppendEncoded(MapSymbolLib* pLib, const EncodedSymbol& symbol, int32_t lID, const char* pszName12) {
    if (pLib == nullptr || !symbol) return 0;
    if (auto* lib = dynamic_cast<CSymbolLibrary*>(pLib)) return lib->AppendEncoded(symbol, lID, pszName12);
    if (auto* lib = dynamic_cast<CCountingLibrary*>(pLib)) return lib->AppendEncoded(symbol, lID);
    // Another library (a test's) takes a CMapSymbol, built from the bytes.
    const SymbolBatch& batch = *symbol.batch;
    const SymbolBatch::Entry& e = batch.At(symbol.index);
    CMapSymbol sym(nullptr);
    SYMBOLHEAD head = e.head;
    head.lID = lID;
    std::memcpy(head.szName, pszName12, sizeof head.szName);
    (void)sym.SetSymbolHead(&head);
    const uint8_t* p = const_cast<SymbolBatch&>(batch).Data() + e.at + kHeadBytes + kItemCountBytes;
    for (uint64_t i = 0; i < e.items; ++i) {
        SYMBOLITEM item;
        item.byKind = p[0];
        item.byWidthFlag = p[1];
        item.byColorFlag = p[2];
        item.byPartCount = p[3];
        item.nWidth = static_cast<int16_t>(p[4] | (p[5] << 8));
        item.nPointCount = static_cast<int16_t>(p[6] | (p[7] << 8));
        item.lColor = static_cast<int32_t>(static_cast<uint32_t>(p[8]) | (static_cast<uint32_t>(p[9]) << 8) |
                                           (static_cast<uint32_t>(p[10]) << 16) | (static_cast<uint32_t>(p[11]) << 24));
        item.lReserved = static_cast<uint32_t>(p[12]) | (static_cast<uint32_t>(p[13]) << 8) |
                         (static_cast<uint32_t>(p[14]) << 16) | (static_cast<uint32_t>(p[15]) << 24);
        // The points as the file holds them, which AppendItem copies as they are.
        (void)sym.AppendItem(&item, const_cast<unsigned char*>(p + kItemHeaderBytes));
        p += kItemHeaderBytes + kPointBytes * static_cast<size_t>(item.nPointCount > 0 ? item.nPointCount : 0);
    }
    return pLib->AppendSymbol(&sym);
}

std::string PrepareSave(MapSymbolLib* pLib) {
    auto* lib = dynamic_cast<CSymbolLibrary*>(pLib);
    if (pLib == nullptr) return "there is no library";
    return lib != nullptr ? lib->Prepare() : std::string();  // another library saves whole in PlaceSave
}

std::string PlaceSave(MapSymbolLib* pLib) {
    auto* lib = dynamic_cast<CSymbolLibrary*>(pLib);
    if (pLib == nullptr) return "there is no library";
    if (lib != nullptr) return lib->Place();
    return pLib->SaveSymbolLib() > 0 ? std::string() : std::string("the library could not be written");
}

std::string PreparedTempPath(MapSymbolLib* pLib) {
    const auto* lib = dynamic_cast<const CSymbolLibrary*>(pLib);
    return lib != nullptr ? lib->TempPath() : std::string();
}

CountingLibraries::CountingLibraries() : m_previous(t_counting) { t_counting = true; }
CountingLibraries::~CountingLibraries() { t_counting = m_previous; }
}  // namespace orvane

long CreateSymbolLib(char* pszPath, MapSymbolLib** ppLib) {
    if (ppLib == nullptr) return 0;
    if (t_counting) {
        *ppLib = new CCountingLibrary();
        return 1;
    }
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
